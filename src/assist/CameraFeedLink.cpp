#include "assist/CameraFeedLink.h"

namespace pravelo::assist {

CameraFeedLink::CameraFeedLink(std::shared_ptr<CameraThumbnailFeed> feed) : feed_(std::move(feed)) {}

CameraFeedLink::~CameraFeedLink()
{
    // The feed may be drawing right now: it lets go of the view first.
    feed_->detach();
    if (camera_)
        camera_->removeDelegate(feed_);
}

void CameraFeedLink::join(devices::QVDeviceEntity *camera)
{
    if (camera_ == camera)
        return;
    if (camera_)
        camera_->removeDelegate(feed_);
    camera_ = camera;
    if (camera_)
        camera_->setDelegate(feed_);
}

} // namespace pravelo::assist
