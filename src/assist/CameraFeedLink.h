#pragma once
// One picture view joined to one camera at a time through its CameraThumbnailFeed: the camera
// hands each frame to the feed on its delivery thread, the feed leaves it in the view's one-slot
// mailbox and the view paints it on the GUI thread. Joining another camera leaves the one before;
// when the link goes it detaches the feed (waiting for a picture being drawn) and leaves its
// camera, so no frame reaches a view that is gone. The owner of the view holds the link and
// destroys it before the view.
//
// Threads: GUI thread; the feed runs on the camera's "device.entity" thread.

#include "assist/CameraThumbnailFeed.h"
#include "devices/QVDeviceEntity.h"

#include <QPointer>

#include <memory>

namespace pravelo::assist {

class CameraFeedLink {
public:
    explicit CameraFeedLink(std::shared_ptr<CameraThumbnailFeed> feed);
    ~CameraFeedLink();
    CameraFeedLink(const CameraFeedLink &) = delete;
    CameraFeedLink &operator=(const CameraFeedLink &) = delete;

    // Leaves the camera joined so far and joins `camera` (none: no more pictures come).
    void join(devices::QVDeviceEntity *camera);

    devices::QVDeviceEntity *camera() const { return camera_.data(); }
    CameraThumbnailFeed &feed() const { return *feed_; }
    std::uint64_t framesDrawn() const { return feed_->framesDrawn(); }

private:
    const std::shared_ptr<CameraThumbnailFeed> feed_;
    QPointer<devices::QVDeviceEntity> camera_;
};

} // namespace pravelo::assist
