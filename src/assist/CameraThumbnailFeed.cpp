/*
 * Draws frames and counts them under one mutex, which detach also takes to clear the view.
 */
#include "assist/CameraThumbnailFeed.h"

namespace pravelo::assist {

void CameraThumbnailFeed::receivedVideoFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem> item)
{
    // Held through the draw, so detach cannot return while view_ is in use.
    std::lock_guard lock(mutex_);
    if (!view_ || !item)
        return;
    renderingService_.renderFrame(item.get(), view_);
    ++framesDrawn_;
}

void CameraThumbnailFeed::detach()
{
    std::lock_guard lock(mutex_);
    view_ = nullptr;
}

std::uint64_t CameraThumbnailFeed::framesDrawn() const
{
    std::lock_guard lock(mutex_);
    return framesDrawn_;
}

} // namespace pravelo::assist
