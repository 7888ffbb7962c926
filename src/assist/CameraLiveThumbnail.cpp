/*
 * Draws a camera's frames into a child metal view, with the drawing, the camera and the frame
 * count held by the link's feed. Live frames and those passed to drawFrame take the same path
 * through that feed, and so reach the tap too when there is one.
 */
#include "assist/CameraLiveThumbnail.h"

#include "output/render/MRMetalView.h"

#include <QResizeEvent>

namespace pravelo::assist {

namespace {
// The feed that also hands each drawn frame to the tap.
class TappedFeed : public CameraThumbnailFeed {
public:
    TappedFeed(output::MRVideoRenderingV2Protocol *view, CameraLiveThumbnail::FrameTap tap)
        : CameraThumbnailFeed(view), tap_(std::move(tap))
    {
    }
    void receivedVideoFrame(devices::QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item) override
    {
        // The base call releases its lock before returning, so the tap runs after the draw and
        // outside that lock.
        CameraThumbnailFeed::receivedVideoFrame(device, item);
        if (item)
            tap_(item);
    }

private:
    const CameraLiveThumbnail::FrameTap tap_;
};
} // namespace

CameraLiveThumbnail::CameraLiveThumbnail(const QRect &frame, QWidget *parent, FrameTap tap)
    : LayerView(parent), metalView_(new output::MRMetalView(this))
{
    setGeometry(frame);
    setBackground(Qt::black);
    setCornerRadius(8);
    metalView_->setGeometry(rect());
    std::shared_ptr<CameraThumbnailFeed> feed;
    // An empty std::function throws when called, so TappedFeed is used only with a real tap.
    if (tap)
        feed = std::make_shared<TappedFeed>(metalView_, std::move(tap));
    else
        feed = std::make_shared<CameraThumbnailFeed>(metalView_);
    link_ = std::make_unique<CameraFeedLink>(std::move(feed));
}

CameraLiveThumbnail::~CameraLiveThumbnail() = default; // the link goes before the metal view

void CameraLiveThumbnail::showCamera(devices::QVDeviceEntity *camera)
{
    link_->join(camera);
}

void CameraLiveThumbnail::drawFrame(const std::shared_ptr<media::QVFFFrameItem> &frame)
{
    if (frame)
        link_->feed().receivedVideoFrame(link_->camera(), frame);
}

void CameraLiveThumbnail::resizeEvent(QResizeEvent *event)
{
    LayerView::resizeEvent(event);
    // The view has no layout, so each resize must refit it by hand.
    metalView_->setGeometry(rect());
}

} // namespace pravelo::assist
