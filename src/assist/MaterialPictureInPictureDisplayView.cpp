#include "assist/MaterialPictureInPictureDisplayView.h"

#include "output/material/QVStreamMaterialPictureInPicture.h"

#include <QResizeEvent>

namespace pravelo::assist {

namespace {
const QRect kFirstPictureFrame(0, 0, 160, 90);
}

MaterialPictureInPictureDisplayView::MaterialPictureInPictureDisplayView(const QRectF &frame, QWidget *parent)
    : MaterialDisplayBaseView(frame, parent), videoView_(new screen::VideoRenderingView(this))
{
    setClassName("MaterialPictureInPictureDisplayView");
    videoView_->setupMetalView(kFirstPictureFrame);
    videoView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (videoView_->metalView())
        videoView_->metalView()->setAttribute(Qt::WA_TransparentForMouseEvents);
    feed_ = std::make_shared<CameraThumbnailFeed>(videoView_->metalView());
    fillWith(videoView_);
}

MaterialPictureInPictureDisplayView::~MaterialPictureInPictureDisplayView()
{
    // Waits for a picture being handed over; the camera's later frames find a detached feed.
    feed_->detach();
    if (device_)
        device_->removeDelegate(feed_);
}

void MaterialPictureInPictureDisplayView::applyMaterial(const MaterialPtr &given)
{
    if (!applyBaseSteps(given))
        return;
    auto *pip = dynamic_cast<output::QVStreamMaterialPictureInPicture *>(given.get());
    if (!pip)
        return;
    if (device_)
        device_->removeDelegate(feed_);
    device_ = pip->deviceEntity();
    if (device_)
        device_->setDelegate(feed_);
}

void MaterialPictureInPictureDisplayView::resizeEvent(QResizeEvent *event)
{
    MaterialDisplayBaseView::resizeEvent(event);
    fillWith(videoView_);
}

} // namespace pravelo::assist
