/*
 * Queues decoded frames as shared items, serves audio bytes from them and joins small audio frames
 * in pairs. Each enQueue wraps the frame through makeItem, which scales pts to seconds, sets a
 * duration and hands the item to push. Items leave at the front through popLocked, which keeps the
 * latest one so that a clock still has a time when the queue is empty. The audio queue also tracks
 * how many bytes of its head were read; that offset belongs to the current head and must be reset
 * whenever the head changes.
 */
#include "media/frames/QVFFFrameQueue.h"

#include "platform/Log.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::media {

namespace {

// Bytes of one data plane of an audio frame (all samples for interleaved audio, one channel
// for planar audio); negative when the frame's format or sizes are not valid.
int planeBytes(const AVFrame &frame)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = av_sample_fmt_is_planar(format) ? 1 : frame.ch_layout.nb_channels;
    // Alignment 1 leaves out padding, so the result counts sample bytes only: 1024 samples of
    // 16-bit stereo give 4096, and 1024 planar float samples also give 4096 per plane.
    return av_samples_get_buffer_size(nullptr, channels, frame.nb_samples, format, 1);
}

double audioDurationSeconds(const AVFrame &frame)
{
    // Guards the division; a frame without a valid rate gets duration 0.
    if (frame.sample_rate <= 0)
        return 0.0;
    return static_cast<double>(frame.nb_samples) / frame.sample_rate;
}

} // namespace

// ---- QVFFFrameQueue ----

void QVFFFrameQueue::push(ItemPtr item)
{
    if (!item || isCanceled())
        return;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(item));
}

void QVFFFrameQueue::pop()
{
    if (isCanceled())
        return;
    std::lock_guard lock(mutex_);
    popLocked();
}

// Does not look at the cancel flag, so callers that must respect it test it themselves.
void QVFFFrameQueue::popLocked()
{
    if (queue_.empty())
        return;
    // Replaces the previous last frame, which is freed here unless another holder still has it.
    lastFrame_ = std::move(queue_.front());
    queue_.pop_front();
}

int QVFFFrameQueue::count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

QVFFFrameQueue::ItemPtr QVFFFrameQueue::peek() const
{
    std::lock_guard lock(mutex_);
    return queue_.empty() ? nullptr : queue_.front();
}

QVFFFrameQueue::ItemPtr QVFFFrameQueue::peekNext() const
{
    std::lock_guard lock(mutex_);
    return queue_.size() < 2 ? nullptr : queue_[1];
}

QVFFFrameQueue::ItemPtr QVFFFrameQueue::peekNewest() const
{
    std::lock_guard lock(mutex_);
    return queue_.empty() ? nullptr : queue_.back();
}

QVFFFrameQueue::ItemPtr QVFFFrameQueue::peekLast() const
{
    std::lock_guard lock(mutex_);
    return lastFrame_;
}

void QVFFFrameQueue::clear()
{
    std::lock_guard lock(mutex_);
    // lastFrame_ stays, so a clock read after a clear reports the last popped item's time, not
    // that of a cleared one.
    queue_.clear();
}

QVFFFrameQueue::ItemPtr QVFFFrameQueue::makeItem(const AVFrame *frame) const
{
    if (!frame) {
        PV_LOG_ERROR("QVFFFrameQueue: no frame to queue");
        return nullptr;
    }
    auto item = std::make_shared<QVFFFrameItem>(frame);
    // The item's constructor has already logged a failed clone, so this only turns it into a null
    // result.
    if (!item->frame())
        return nullptr;
    // Without this test the no-timestamp marker would be scaled into a huge negative time. With a
    // time base of 0.001, a pts of 2500 becomes 2.5 s; the time base must be set before frames are
    // queued, as queued items are not rescaled.
    if (frame->pts != AV_NOPTS_VALUE)
        item->setPts(streamTimeBase() * static_cast<double>(frame->pts));
    return item;
}

double QVFFFrameQueue::headOrLastPtsLocked() const
{
    if (!queue_.empty())
        return queue_.front()->pts();
    return lastFrame_ ? lastFrame_->pts() : 0.0;
}

// ---- QVFFVideoFrameQueue ----

void QVFFVideoFrameQueue::enQueue(const AVFrame *frame)
{
    ItemPtr item = makeItem(frame);
    if (!item)
        return;
    // The average is read now, so a later setAverageDuration affects only frames queued
    // afterwards.
    item->setDuration(averageDuration());
    push(std::move(item));
}

double QVFFVideoFrameQueue::clock() const
{
    std::lock_guard lock(mutex_);
    return headOrLastPtsLocked();
}

// ---- QVFFAudioFrameQueue ----

void QVFFAudioFrameQueue::enQueue(const AVFrame *frame)
{
    ItemPtr item = makeItem(frame);
    if (!item)
        return;
    item->setDuration(audioDurationSeconds(*item->frame()));
    push(std::move(item));
}

double QVFFAudioFrameQueue::clock() const
{
    std::lock_guard lock(mutex_);
    // With no head there is no read offset to add, so the last popped item's start time is used.
    if (queue_.empty())
        return headOrLastPtsLocked();
    const QVFFFrameItem &item = *queue_.front();
    const AVFrame *frame = item.frame();
    if (!frame || frame->sample_rate <= 0)
        return item.pts();
    const int bytes = planeBytes(*frame);
    if (bytes <= 0)
        return item.pts();
    // For a head at 2.0 s with 1024 samples at 48000 Hz and 1024 of its 4096 bytes read, the
    // fraction is 0.25 and the clock is 2.0 + 256 / 48000, about 2.0053 s.
    const float readFraction = static_cast<float>(audioFrameReadBytes_) / static_cast<float>(bytes);
    return item.pts() + readFraction * frame->nb_samples / static_cast<double>(frame->sample_rate);
}

int QVFFAudioFrameQueue::doFillAudioBuffers(uint8_t *buffers[2], int byteSize)
{
    if (!buffers || byteSize < 1)
        return 0;
    std::lock_guard lock(mutex_);
    // A cancelled queue cannot pop, so handing out its head would replay the same samples.
    if (isCanceled() || queue_.empty())
        return 0;
    const AVFrame *frame = queue_.front()->frame();
    // A missing or invalid frame gives a count that is not positive, which skips the copy and
    // falls through to the pop, so it cannot block the queue.
    const int bytes = frame ? planeBytes(*frame) : -1;
    const int available = bytes - audioFrameReadBytes_;
    int copied = 0;
    if (available >= 1) {
        copied = std::min(available, byteSize);
        // Both planes are read at the same offset, which advances once per step, not once per
        // plane.
        for (int plane = 0; plane < 2 && frame->data[plane] && buffers[plane]; ++plane)
            std::memcpy(buffers[plane], frame->data[plane] + audioFrameReadBytes_, copied);
        audioFrameReadBytes_ += copied;
        // A partly read frame stays at the head, and the next step resumes at the saved offset.
        if (audioFrameReadBytes_ < bytes)
            return copied;
    }
    // The frame is used up (or had nothing to give).
    audioFrameReadBytes_ = 0;
    popLocked();
    return copied;
}

int QVFFAudioFrameQueue::fillBuffers(uint8_t *buffers[2], int byteSize)
{
    if (!buffers || byteSize < 1)
        return 0;
    // Local copies are advanced, so the caller's array keeps its start addresses.
    uint8_t *destinations[2] = {buffers[0], buffers[1]};
    int total = 0;
    int remaining = byteSize;
    for (;;) {
        // The lock is held per step, not for the whole fill. For 6000 bytes and frames of 4096 per
        // plane, the first step copies 4096 and pops, the second copies 1904 and leaves the next
        // frame partly read.
        const int copied = doFillAudioBuffers(destinations, remaining);
        if (copied == 0)
            break;
        // A null second destination must stay null, because the copy step uses that to skip the
        // plane.
        for (uint8_t *&destination : destinations) {
            if (destination)
                destination += copied;
        }
        total += copied;
        if (remaining <= copied)
            break;
        remaining -= copied;
    }
    return total;
}

int QVFFAudioFrameQueue::dropOldest(int keep)
{
    std::lock_guard lock(mutex_);
    int dropped = 0;
    // A negative keep counts as 0 and empties the queue.
    while (static_cast<int>(queue_.size()) > std::max(keep, 0)) {
        // The offset belonged to the frame being dropped; left in place, it would skip the start
        // of the next one.
        audioFrameReadBytes_ = 0;
        popLocked();
        ++dropped;
    }
    return dropped;
}

void QVFFAudioFrameQueue::clear()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
    // The partly read frame is gone: the next frame is read from its start.
    audioFrameReadBytes_ = 0;
}

// ---- QVFFAudioMerge ----

QVFFAudioMerge::QVFFAudioMerge() : frame_(makeFrame())
{
    if (!frame_)
        PV_LOG_ERROR("QVFFAudioMerge: could not allocate the output frame");
}

void QVFFAudioMerge::enQueue(const AVFrame *frame)
{
    if (!frame || frame->nb_samples > kMaxMergeSamples)
        return;
    // When no item could be made, push receives null and ignores it.
    push(createFrameItem(frame));
}

QVFFFrameQueue::ItemPtr QVFFAudioMerge::createFrameItem(const AVFrame *frame) const
{
    ItemPtr item = makeItem(frame);
    if (item)
        item->setDuration(audioDurationSeconds(*item->frame()));
    return item;
}

QVFFFrameQueue::ItemPtr QVFFAudioMerge::getMerge()
{
    ItemPtr first;
    ItemPtr second;
    {
        // The lock covers only taking the pair. The two local references keep the frames alive
        // during the merge, so other threads can use the queue meanwhile.
        std::lock_guard lock(mutex_);
        // A cancelled queue cannot pop: merging its head again would repeat the same audio.
        if (isCanceled() || queue_.size() < 2)
            return nullptr;
        first = queue_[0];
        second = queue_[1];
        popLocked();
        popLocked();
    }
    // The result is the shared output frame, so it is wrapped in an item with its own reference
    // before the next merge reuses it.
    AVFrame *merged = mergeFrame(first->frame(), second->frame());
    return merged ? createFrameItem(merged) : nullptr;
}

// Validates both inputs first, then rebuilds the output frame with new buffers and copies a's
// samples followed by b's in each plane.
AVFrame *QVFFAudioMerge::mergeFrame(const AVFrame *a, const AVFrame *b)
{
    if (!a || !b || !frame_) {
        PV_LOG_ERROR("QVFFAudioMerge::mergeFrame: missing frame");
        return nullptr;
    }
    const int channels = a->ch_layout.nb_channels;
    if (a->sample_rate != b->sample_rate || channels != b->ch_layout.nb_channels || a->format != b->format) {
        av_log(nullptr, AV_LOG_ERROR, "Frame parameters do not match.\n");
        return nullptr;
    }
    const auto format = static_cast<AVSampleFormat>(a->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int bytesPerSample = av_get_bytes_per_sample(format);
    const int planes = planar ? channels : 1;
    // The last test is written as a subtraction so that the sum of the sample counts cannot
    // overflow while being checked.
    if (bytesPerSample <= 0 || channels <= 0 || a->nb_samples < 0 || b->nb_samples < 0 ||
        a->nb_samples > INT_MAX - b->nb_samples) {
        PV_LOG_ERROR("QVFFAudioMerge::mergeFrame: frames without a valid audio format");
        return nullptr;
    }
    // Bytes of one plane: a plane of a planar frame holds one channel.
    const std::size_t sampleBytes = static_cast<std::size_t>(bytesPerSample) * (planar ? 1 : channels);
    // For 16-bit stereo, 256 interleaved samples take 4 * 256 = 1024 bytes in one plane; planar
    // takes 512 bytes in each of two.
    const std::size_t aBytes = sampleBytes * a->nb_samples;
    const std::size_t bBytes = sampleBytes * b->nb_samples;
    for (int plane = 0; plane < planes; ++plane) {
        // A frame without samples may lack data pointers, as nothing is copied from it.
        if ((aBytes && (!a->extended_data || !a->extended_data[plane])) ||
            (bBytes && (!b->extended_data || !b->extended_data[plane]))) {
            PV_LOG_ERROR("QVFFAudioMerge::mergeFrame: frame without samples");
            return nullptr;
        }
    }

    AVFrame *out = frame_.get();
    // Drops only this frame's reference to the previous result; an item made from that result
    // keeps its buffer, and the new merge writes to another one.
    av_frame_unref(out);
    if (av_frame_copy_props(out, a) < 0 || av_channel_layout_copy(&out->ch_layout, &a->ch_layout) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Could not allocate memory for output frame.\n");
        return nullptr;
    }
    // Format, sample count and channel layout must be set before av_frame_get_buffer, which sizes
    // the planes from them.
    out->sample_rate = a->sample_rate;
    out->format = a->format;
    out->nb_samples = a->nb_samples + b->nb_samples;
    out->pkt_duration = a->pkt_duration + b->pkt_duration;
    // The joined audio starts where a starts, so b's own pts is not used.
    out->pts = a->pts;
    out->time_base = a->time_base;
    // The allocator sets the line size of the joined buffer; the sum of the inputs' padded
    // line sizes could claim more bytes than the buffer has.
    if (av_frame_get_buffer(out, 0) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Could not allocate memory for output frame.\n");
        return nullptr;
    }
    for (int plane = 0; plane < planes; ++plane) {
        if (aBytes)
            std::memcpy(out->extended_data[plane], a->extended_data[plane], aBytes);
        // b starts right after a's last sample byte, so the joined plane has no gap.
        if (bBytes)
            std::memcpy(out->extended_data[plane] + aBytes, b->extended_data[plane], bBytes);
    }
    return out;
}

} // namespace pravelo::media
