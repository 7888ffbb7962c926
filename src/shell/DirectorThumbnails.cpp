/*
 * Passes camera frames to small card views at a reduced rate and size. receivedVideoFrame finds
 * the camera's slot, and the slot's offer drops, scales or draws the frame; a camera without a
 * slot is ignored.
 */
#include "shell/DirectorThumbnails.h"

#include "media/frames/QVFFFrameItem.h"
#include "media/picture/QVFFVideoScale.h"
#include "output/render/VideoRenderingView.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace pravelo::shell {

// Defined here, where the scaler's type is complete, because the header only declares it and the
// unique_ptr must be able to delete it.
ThumbnailSlot::ThumbnailSlot() = default;
ThumbnailSlot::~ThumbnailSlot() = default;

void ThumbnailSlot::attach(output::VideoRenderingView *view)
{
    std::lock_guard lock(mutex_);
    view_ = view;
}

void ThumbnailSlot::detach()
{
    std::lock_guard lock(mutex_);
    view_ = nullptr;
}

void ThumbnailSlot::offer(const AVFrame *frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The interval is 1000 / 15 = 66 whole milliseconds: at 25 frames a second, 40 ms apart, every
    // second frame passes, giving 12.5 pictures. A zero time means none was taken yet, so the
    // first frame passes.
    if (lastTaken_ != std::chrono::steady_clock::time_point{} && now - lastTaken_ < minInterval)
        return;
    {
        std::lock_guard lock(mutex_);
        if (!view_)
            return;
    }
    // Stamped before scaling, so a frame that fails to scale still uses up its interval.
    lastTaken_ = now;
    if (!scaler_ || scalerFormat_ != frame->format || scalerWidth_ != frame->width || scalerHeight_ != frame->height) {
        scaler_ = media::QVFFVideoScale::create(frame->format, AV_PIX_FMT_YUV420P, frame->width, frame->height, width,
                                                height);
        scalerFormat_ = frame->format;
        scalerWidth_ = frame->width;
        scalerHeight_ = frame->height;
    }
    AVFrame *out = nullptr;
    if (!scaler_ || !scaler_->rescaleFrame(frame, &out) || !out)
        return;
    // The view copies the picture into its upload buffer before this returns, so the scaler may
    // overwrite it with the next frame.
    const media::QVFFFrameItem small(out);
    // Scaling ran without the lock, so detach may have cleared the view meanwhile; it is tested
    // again and held until the picture is handed over.
    std::lock_guard lock(mutex_);
    if (!view_)
        return;
    view_->renderFrame(&small);
    ++scaled_;
}

int ThumbnailSlot::scaled() const
{
    std::lock_guard lock(mutex_);
    return scaled_;
}

std::shared_ptr<ThumbnailSlot> DirectorThumbnails::slotFor(const devices::QVDeviceEntity *camera)
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<ThumbnailSlot> &slot = slots_[camera];
    if (!slot)
        slot = std::make_shared<ThumbnailSlot>();
    return slot;
}

void DirectorThumbnails::detachAll()
{
    // Emptying the map under the lock and detaching afterwards keeps a slot's wait for a picture
    // from blocking the map for other cameras.
    std::map<const devices::QVDeviceEntity *, std::shared_ptr<ThumbnailSlot>> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(slots_);
    }
    for (auto &[camera, slot] : gone)
        slot->detach();
}

void DirectorThumbnails::receivedVideoFrame(devices::QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item)
{
    std::shared_ptr<ThumbnailSlot> slot;
    {
        std::lock_guard lock(mutex_);
        const auto found = slots_.find(device);
        if (found == slots_.end())
            return; // a camera without a card (yet)
        // The copied pointer keeps the slot alive if detachAll empties the map while this frame is
        // being drawn.
        slot = found->second;
    }
    if (item)
        slot->offer(item->frame());
}

} // namespace pravelo::shell
