/*
 * Filters, paces and scales one camera's frames on their way to a renderer. A frame needs a
 * picture, then the bound camera, then enough time since the last drawn one, and only then reaches
 * the scaler, which is kept from frame to frame.
 */
#include "screen/SdCardPreviewFeed.h"

#include "output/render/VideoRenderingView.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace pravelo::screen {

void SdCardPreviewFeed::bind(const devices::QVDeviceEntity *camera, output::VideoRenderingView *view, QSize pictureSize)
{
    std::lock_guard lock(mutex_);
    camera_ = camera;
    view_ = view;
    pictureSize_ = pictureSize;
    // Dropping the scaler here is what lets receivedVideoFrame() leave the target size out of its
    // rebuild test.
    scaler_.reset();
    lastDrawn_ = {};
}

void SdCardPreviewFeed::detach()
{
    std::lock_guard lock(mutex_);
    camera_ = nullptr;
    view_ = nullptr;
}

void SdCardPreviewFeed::receivedVideoFrame(devices::QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item)
{
    const AVFrame *frame = item ? item->frame() : nullptr;
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    std::lock_guard lock(mutex_);
    if (!view_ || device != camera_ || pictureSize_.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now();
    // A zero time means nothing drawn since bind(), so that frame passes at once. Later, with 1000
    // / 15 = 66 ms, a frame 50 ms after the last is dropped.
    if (lastDrawn_ != std::chrono::steady_clock::time_point{} && now - lastDrawn_ < kMinInterval)
        return;
    const QSize source(frame->width, frame->height);
    if (!scaler_ || scalerFormat_ != frame->format || scalerSource_ != source) {
        scaler_ = media::QVFFVideoScale::create(frame->format, AV_PIX_FMT_YUV420P, frame->width, frame->height,
                                                pictureSize_.width(), pictureSize_.height());
        scalerFormat_ = frame->format;
        scalerSource_ = source;
    }
    AVFrame *scaled = nullptr;
    if (!scaler_ || !scaler_->rescaleFrame(frame, &scaled) || !scaled)
        return;
    // Set only after scaling worked, so a failed frame does not use up the interval.
    lastDrawn_ = now;
    const media::QVFFFrameItem small(scaled);
    view_->renderFrame(&small);
    ++framesDrawn_;
}

int SdCardPreviewFeed::framesDrawn() const
{
    std::lock_guard lock(mutex_);
    return framesDrawn_;
}

} // namespace pravelo::screen
