#pragma once
// The live preview of one chooser card: the frame consumer that the card registers with its
// camera. It draws only frames of the camera it is bound to, at most 15 a second, each scaled to
// the card's preview size before it reaches the preview's renderer, on the thread the camera
// delivers on. A card that is re-bound or goes detaches first: detach() waits for a frame being
// drawn, so no frame reaches a preview that is gone.
//
// Threads: bind() and detach() on the GUI thread; receivedVideoFrame on the cameras' delivery
// threads ("device.entity"; two cameras' threads may call at once while a card is re-bound).
// Everything below is guarded by mutex_, held while a frame is drawn.

#include "devices/QVDeviceEntity.h"
#include "media/picture/QVFFVideoScale.h"

#include <QSize>

#include <chrono>
#include <memory>
#include <mutex>

namespace pravelo::output {
class VideoRenderingView;
}
namespace pravelo::screen {


class SdCardPreviewFeed : public devices::QVDeviceEntityDelegate {
public:
    static constexpr std::chrono::milliseconds kMinInterval{1000 / 15};

    // Draws `camera`'s frames into `view` at `pictureSize` from now on.
    void bind(const devices::QVDeviceEntity *camera, output::VideoRenderingView *view, QSize pictureSize);
    // Draws nothing any more; returns once no frame is being drawn.
    void detach();

    void receivedVideoFrame(devices::QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item) override;
    void receivedAudioFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override {}

    int framesDrawn() const;

private:
    mutable std::mutex mutex_;
    const devices::QVDeviceEntity *camera_ = nullptr;
    output::VideoRenderingView *view_ = nullptr;
    QSize pictureSize_;
    std::unique_ptr<media::QVFFVideoScale> scaler_;
    int scalerFormat_ = -1;
    QSize scalerSource_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    int framesDrawn_ = 0;
};

} // namespace pravelo::screen
