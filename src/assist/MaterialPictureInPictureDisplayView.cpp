/*
 * Shows a camera's live picture by joining a feed, bound to the inner picture widget, to the
 * material's camera. The constructor builds picture view, feed and link in that order;
 * applyMaterial only changes the camera joined.
 */
#include "assist/MaterialPictureInPictureDisplayView.h"

#include "output/material/QVStreamMaterialPictureInPicture.h"

#include <QResizeEvent>

namespace pravelo::assist {

namespace {
const QRect kFirstPictureFrame(0, 0, 160, 90);
}

MaterialPictureInPictureDisplayView::MaterialPictureInPictureDisplayView(const QRectF &frame, QWidget *parent)
    : MaterialDisplayBaseView(frame, parent), videoView_(new output::VideoRenderingView(this))
{
    setClassName("MaterialPictureInPictureDisplayView");
    videoView_->setupMetalView(kFirstPictureFrame);
    // Mouse events pass through to this view, which handles moving and resizing.
    videoView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (videoView_->metalView())
        videoView_->metalView()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The feed takes the inner widget, so setupMetalView has to run first.
    link_ = std::make_unique<CameraFeedLink>(std::make_shared<CameraThumbnailFeed>(videoView_->metalView()));
    fillWith(videoView_);
}

// Members are destroyed before QWidget deletes its children, so the link ends while the picture
// widget still exists.
MaterialPictureInPictureDisplayView::~MaterialPictureInPictureDisplayView() = default; // the link goes first

void MaterialPictureInPictureDisplayView::applyMaterial(const MaterialPtr &given)
{
    if (!applyBaseSteps(given))
        return;
    auto *pip = dynamic_cast<output::QVStreamMaterialPictureInPicture *>(given.get());
    if (!pip)
        return;
    link_->join(pip->deviceEntity());
}

void MaterialPictureInPictureDisplayView::resizeEvent(QResizeEvent *event)
{
    MaterialDisplayBaseView::resizeEvent(event);
    fillWith(videoView_);
}

} // namespace pravelo::assist
