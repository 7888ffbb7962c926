#pragma once
// A camera's live picture in a rounded frame, for the material page's picture-in-picture row and
// the camera rows of the picture-in-picture editor: the camera's frames are drawn on its delivery
// thread through a CameraThumbnailFeed into an MRMetalView that fills the frame. An optional tap
// sees every drawn frame on that thread (the material row keeps it as the material's last frame).
//
// Threads: GUI thread, except the feed and the tap (the camera's "device.entity" thread). The
// thumbnail's CameraFeedLink leaves its camera and detaches the feed when it goes, so no frame
// reaches it after.

#include "assist/CameraFeedLink.h"
#include "uikit/LayerView.h"

#include <functional>
#include <memory>

namespace pravelo::output {
class MRMetalView;
}

namespace pravelo::assist {

class CameraLiveThumbnail : public uikit::LayerView {
    Q_OBJECT
public:
    using FrameTap = std::function<void(const std::shared_ptr<media::QVFFFrameItem> &frame)>;

    // `tap` runs after each drawn frame, on the camera's thread.
    explicit CameraLiveThumbnail(const QRect &frame, QWidget *parent = nullptr, FrameTap tap = {});
    ~CameraLiveThumbnail() override;

    // Leaves the camera shown so far and joins `camera` (none: the picture stays as it is).
    void showCamera(devices::QVDeviceEntity *camera);
    // Draws one frame at once, on the calling thread (a frame kept from before).
    void drawFrame(const std::shared_ptr<media::QVFFFrameItem> &frame);

    devices::QVDeviceEntity *camera() const { return link_->camera(); }
    std::uint64_t framesDrawn() const { return link_->framesDrawn(); }
    output::MRMetalView *metalView() const { return metalView_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    output::MRMetalView *metalView_;
    std::unique_ptr<CameraFeedLink> link_;
};

} // namespace pravelo::assist
