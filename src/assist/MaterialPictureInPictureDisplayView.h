#pragma once
// The view of a picture-in-picture material (type 4): the chosen camera's live picture at the
// material's place on the output pane, so the user sees what the output gets while moving and
// resizing it. It hands nothing to the material, which takes the camera's frames itself.
//
// The camera's frames reach the view through a CameraFeedLink on the camera's delivery thread;
// the picture view's one-slot mailbox keeps the newest and the GUI thread paints it. The link
// leaves the camera when the material changes camera and detaches the feed when the view goes,
// so no frame reaches a view that is gone.
//
// Threads: GUI thread, except the feed (the camera's "device.entity" thread).

#include "assist/CameraFeedLink.h"
#include "assist/MaterialDisplayBaseView.h"
#include "output/render/VideoRenderingView.h"

#include <memory>

namespace pravelo::assist {

class MaterialPictureInPictureDisplayView : public MaterialDisplayBaseView {
    Q_OBJECT
public:
    explicit MaterialPictureInPictureDisplayView(const QRectF &frame, QWidget *parent = nullptr);
    ~MaterialPictureInPictureDisplayView() override;

    // The base steps; for a picture-in-picture material also leaves the camera shown so far and
    // joins the material's camera (none: the picture stays empty).
    void applyMaterial(const MaterialPtr &material) override;

    devices::QVDeviceEntity *device() const { return link_->camera(); }
    output::VideoRenderingView *videoView() const { return videoView_; }
    // How many of the cameras' pictures reached the picture view.
    std::uint64_t framesShown() const { return link_->framesDrawn(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    output::VideoRenderingView *videoView_;
    std::unique_ptr<CameraFeedLink> link_;
};

} // namespace pravelo::assist
