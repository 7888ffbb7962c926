/*
 * Holds pictures in arrival order under one lock and reads a frame's time stamp as seconds.
 */
#include "media/push/EncoderPictureQueue.h"

namespace pravelo::media {

std::optional<double> cameraSecondsOf(const AVFrame *frame)
{
    // Tested before av_q2d divides by den. A pts of 45 in a time base of 1/30 gives 1.5 s; an
    // unset pts or time base gives no time at all.
    if (!frame || frame->pts == AV_NOPTS_VALUE || frame->time_base.num <= 0 || frame->time_base.den <= 0)
        return std::nullopt;
    return static_cast<double>(frame->pts) * av_q2d(frame->time_base);
}

void EncoderPictureQueue::push(std::shared_ptr<QVAVFrame> picture, double arrivalSeconds)
{
    std::lock_guard lock(mutex_);
    bool keyMark = false; // a dropped picture's key mark goes to the next one kept
    while (static_cast<int>(queue_.size()) >= kCapacity) {
        keyMark = keyMark || queue_.front().picture->frame->pict_type == AV_PICTURE_TYPE_I;
        queue_.pop_front();
        ++overflowed_;
    }
    // Runs before the move below, while picture can still be written to. With 11 waiting, one drop
    // leaves ten, and the mark lands on the new oldest.
    if (keyMark)
        (queue_.empty() ? picture : queue_.front().picture)->frame->pict_type = AV_PICTURE_TYPE_I;
    queue_.push_back({std::move(picture), arrivalSeconds});
}

void EncoderPictureQueue::letAllGo()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
}

void EncoderPictureQueue::reset()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
    overflowed_ = 0;
}

int EncoderPictureQueue::size() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

int64_t EncoderPictureQueue::overflowed() const
{
    std::lock_guard lock(mutex_);
    return overflowed_;
}

} // namespace pravelo::media
