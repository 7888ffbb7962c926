/*
 * Re-cuts queued audio frames of varying length into reads of a requested sample count. push
 * appends a reference to the back; read copies from the front and drops a frame once its last
 * sample is taken. readOffset_ marks the position in the front frame, and totalSamples_ shrinks
 * only when a whole frame leaves, so the readable amount is their difference.
 */
#include "media/frames/QVAudioFrameFifo.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::media {

QVAudioFrameFifo::~QVAudioFrameFifo() = default;

int QVAudioFrameFifo::push(const AVFrame *frame)
{
    if (!frame) {
        PV_LOG_ERROR("QVAudioFrameFifo::push: no frame");
        return AVERROR(EINVAL);
    }
    if (frame->nb_samples < 1)
        return 0;
    // The reference is taken before locking, so a reader does not wait for the clone.
    AVFramePtr copy(av_frame_clone(frame));
    if (!copy) {
        PV_LOG_ERROR("QVAudioFrameFifo::push: av_frame_clone failed");
        return AVERROR(ENOMEM);
    }
    std::lock_guard lock(mutex_);
    totalSamples_ += copy->nb_samples;
    frames_.push_back(std::move(copy));
    return 0;
}

int QVAudioFrameFifo::available() const
{
    std::lock_guard lock(mutex_);
    return totalSamples_ - readOffset_;
}

int QVAudioFrameFifo::readOffset() const
{
    std::lock_guard lock(mutex_);
    return readOffset_;
}

int QVAudioFrameFifo::totalSamples() const
{
    std::lock_guard lock(mutex_);
    return totalSamples_;
}

int QVAudioFrameFifo::frameCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(frames_.size());
}

// Every copy uses dst's sample size for both sides and writes from dst's first plane onwards, so
// dst must hold count interleaved samples and each frame that the read touches must match it.
bool QVAudioFrameFifo::acceptsLocked(int count, const AVFrame *dst) const
{
    if (!dst || !dst->data[0])
        return false;
    const auto format = static_cast<AVSampleFormat>(dst->format);
    const int channels = dst->ch_layout.nb_channels;
    const int bytesPerSample = av_get_bytes_per_sample(format);
    // Planar mono passes because its single plane has the same layout as interleaved mono.
    if (bytesPerSample < 1 || channels < 1 || (channels > 1 && av_sample_fmt_is_planar(format)))
        return false;
    if (dst->nb_samples < count)
        return false;
    // The product is widened to 64 bits so that a large count cannot overflow; a line size of 0 or
    // less skips this test.
    if (dst->linesize[0] > 0 && static_cast<int64_t>(count) * bytesPerSample * channels > dst->linesize[0])
        return false;
    // Starting below zero discounts the samples already taken: with offset 200 and frames of 1024,
    // a read of 1024 covers 824 after the first frame, so the second is checked too.
    int64_t covered = -static_cast<int64_t>(readOffset_);
    for (const auto &frame : frames_) {
        if (covered >= count)
            break;
        if (frame->format != dst->format || frame->ch_layout.nb_channels != channels)
            return false;
        covered += frame->nb_samples;
    }
    return true;
}

int QVAudioFrameFifo::read(int count, AVFrame *dst)
{
    std::lock_guard lock(mutex_);
    // Tested before any copying, so the loop below cannot run out of frames; a zero or negative
    // count passes here and returns 0 next.
    if (totalSamples_ - readOffset_ < count)
        return -1;
    if (count < 1)
        return 0;
    if (!acceptsLocked(count, dst)) {
        PV_LOG_ERROR("QVAudioFrameFifo::read: destination cannot take {} samples of the queued format", count);
        return -1;
    }
    const std::size_t sampleBytes = static_cast<std::size_t>(av_get_bytes_per_sample(static_cast<AVSampleFormat>(dst->format))) *
                                    static_cast<std::size_t>(dst->ch_layout.nb_channels);
    int copied = 0;
    // Reading 1024 from two frames of 1000 takes 1000, drops the first frame, then takes 24,
    // leaving readOffset_ 24, totalSamples_ 1000 and 976 available. Frames without samples are not
    // queued, so each pass makes progress.
    while (copied < count) {
        AVFrame *front = frames_.front().get();
        const int remaining = front->nb_samples - readOffset_;
        const int take = std::min(remaining, count - copied);
        std::memcpy(dst->data[0] + static_cast<std::size_t>(copied) * sampleBytes,
                    front->data[0] + static_cast<std::size_t>(readOffset_) * sampleBytes,
                    static_cast<std::size_t>(take) * sampleBytes);
        copied += take;
        if (take < remaining) {
            readOffset_ += take;
        } else {
            // The count must be subtracted before pop_front, which frees the frame that front
            // points to.
            totalSamples_ -= front->nb_samples;
            readOffset_ = 0;
            frames_.pop_front();
        }
    }
    return 0;
}

} // namespace pravelo::media
