#pragma once
// Another camera's live picture over the output (type 4). The material registers itself as one of
// the chosen camera's frame consumers; each frame goes into its video context and on to the
// listener (the material service, which refreshes the compositor) in the same call, on the
// camera's delivery thread. Its place and visibility reach the compositor with the next frame.
//
// Threads: setDeviceEntity and deviceEntity on the main thread; receivedVideoFrame on the camera's
// thread. The camera holds the material weakly and keeps it alive for the length of a call, so a
// frame arriving while the material goes away is dropped, never delivered to freed memory.
// lastAvFrame is guarded: the editor sets it from the camera's thread and reads it on the main thread.

#include "devices/QVDeviceEntity.h"
#include "media/frames/QVFFFrameItem.h"
#include "output/material/QVStreamMaterialOverlay.h"

#include <QPointer>

#include <memory>
#include <mutex>

namespace pravelo::output {

class QVStreamMaterialPictureInPicture : public QVStreamMaterialOverlay, public devices::QVDeviceEntityDelegate {
public:
    explicit QVStreamMaterialPictureInPicture(std::uint64_t type = kPictureInPicture) : QVStreamMaterialOverlay(type) {}

    // Leaves the camera set before (if it is still there) and joins this one's consumers. The
    // material must be held by a std::shared_ptr (the camera keeps a weak one); false otherwise.
    bool setDeviceEntity(devices::QVDeviceEntity *device);
    devices::QVDeviceEntity *deviceEntity() const { return device_.data(); }

    // A new reference of the camera's frame goes into the video context and the listener is told
    // at once; without a listener the frame is dropped.
    void receivedVideoFrame(devices::QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item) override;
    // The camera's sound is not used.
    void receivedAudioFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override {}

    int32_t selectedRow = 0; // the chosen row of the editor's camera list (main thread)

    // A reference to the camera's last frame, kept for the editor; never a deep copy.
    std::shared_ptr<media::QVFFFrameItem> lastAvFrame() const;
    void setLastAvFrame(std::shared_ptr<media::QVFFFrameItem> item);

private:
    std::shared_ptr<devices::QVDeviceEntityDelegate> asConsumer();

    QPointer<devices::QVDeviceEntity> device_; // main thread
    mutable std::mutex lastFrameMutex_;
    std::shared_ptr<media::QVFFFrameItem> lastAvFrame_; // guarded by lastFrameMutex_
};

} // namespace pravelo::output
