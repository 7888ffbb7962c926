/*
 * Remembers the size and time of the last camera picture, and from these decides when to build a
 * black frame of that size.
 */
#include "output/hub/NoCameraPicture.h"

#include <cstring>

namespace pravelo::output {

void NoCameraPicture::shown(const AVFrame *frame, double nowSeconds)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    width_ = frame->width;
    height_ = frame->height;
    lastShownSeconds_ = nowSeconds;
    // Without this, the repeat interval could delay the next gap's first black picture.
    lastSentSeconds_.reset();
}

media::AVFramePtr NoCameraPicture::due(double nowSeconds)
{
    // With a last picture at 10.0, the first black one is due at 11.5, the next at 12.5.
    if (!lastShownSeconds_ || nowSeconds - *lastShownSeconds_ < kHoldSeconds)
        return {};
    if (lastSentSeconds_ && nowSeconds - *lastSentSeconds_ < kRepeatSeconds)
        return {};
    media::AVFramePtr picture = media::makeFrame();
    if (!picture)
        return {};
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width_;
    picture->height = height_;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return {};
    // Black in limited-range YUV: luma 16, both chroma planes at their middle.
    const int rows[3] = {height_, (height_ + 1) / 2, (height_ + 1) / 2};
    const int values[3] = {16, 128, 128};
    // Fills whole rows by linesize, which can exceed the width.
    for (int plane = 0; plane < 3; ++plane)
        std::memset(picture->data[plane], values[plane], static_cast<size_t>(picture->linesize[plane]) * rows[plane]);
    // Set only on success, so a failed allocation is retried at the next call.
    lastSentSeconds_ = nowSeconds;
    return picture;
}

} // namespace pravelo::output
