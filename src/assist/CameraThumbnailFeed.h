#pragma once
// A camera row's thumbnail feed: the camera's frame consumer that draws every picture into the
// row's video view through the rendering service, on the camera's delivery thread. The view keeps
// only the newest picture and posts at most one repaint to the GUI thread, so a slow GUI never
// queues pictures. Sound blocks are ignored.
//
// Threads: receivedVideoFrame runs on the camera's "device.entity" thread; detach() on the GUI
// thread, before the view goes, waits for a picture being drawn and stops the feed.

#include "devices/QVDeviceEntity.h"
#include "output/render/VideoRenderingService.h"

#include <mutex>

namespace pravelo::output {
class MRVideoRenderingV2Protocol;
}

namespace pravelo::assist {

class CameraThumbnailFeed : public devices::QVDeviceEntityDelegate {
public:
    explicit CameraThumbnailFeed(output::MRVideoRenderingV2Protocol *view) : view_(view) {}

    void receivedVideoFrame(devices::QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item) override;
    void receivedAudioFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override {}

    void detach();
    std::uint64_t framesDrawn() const;

private:
    mutable std::mutex mutex_;
    output::MRVideoRenderingV2Protocol *view_; // guarded by mutex_; null once detached
    output::VideoRenderingService renderingService_; // guarded by mutex_
    std::uint64_t framesDrawn_ = 0; // guarded by mutex_
};

} // namespace pravelo::assist
