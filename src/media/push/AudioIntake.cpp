/*
 * Turns audio frames of varying format, rate and channel count into fixed-size S16 chunks that
 * carry their source time. push() checks and converts a frame, appends it to fifo_ and cuts full
 * chunks into queue_, from which pop() takes them. Times are kept apart from the samples:
 * samplesIn_ and samplesOut_ count along one running sample index, and timeMarks_ ties points on
 * it to seconds. inputMutex_ covers the intake side and queueMutex_ the finished chunks, so a
 * reader of the queue does not wait for a conversion.
 */
#include "media/push/AudioIntake.h"

#include "media/ffmpeg/AudioChannels.h"
#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/MediaReports.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace pravelo::media {

// Returns the reason a frame was dropped, or an empty string when it was taken, when the run of
// drops is already reported, or when the converter merely kept its samples. The frame must not be
// null.
std::string AudioIntake::push(const AVFrame *frame)
{
    std::lock_guard lock(inputMutex_);
    AVFramePtr converted;
    std::string why;
    const AVFrame *frameToUse = usable(frame, converted, why);
    if (!frameToUse) {
        // One report per run of unusable frames.
        if (why.empty() || dropReported_)
            return {};
        dropReported_ = true;
        return why;
    }
    dropReported_ = false;
    // The mark has to be set before samplesIn_ advances, so that it names the frame's first
    // sample. It reads the original frame, since the converted one is given no time stamp.
    markTime(frame);
    if (fifo_.push(frameToUse) == 0) {
        samplesIn_ += frameToUse->nb_samples;
        cutChunks();
    }
    return {};
}

void AudioIntake::markTime(const AVFrame *frame)
{
    if (frame->pts == AV_NOPTS_VALUE || frame->time_base.num <= 0 || frame->time_base.den <= 0)
        return;
    const double seconds = static_cast<double>(frame->pts) * av_q2d(frame->time_base);
    // A frame that continues the one before to within a tenth of a millisecond keeps its mark, so
    // that a chunk's time never moves by the rounding of a frame's time stamp.
    const std::optional<double> expected = timeOfSample(samplesIn_);
    // The comparison is with the time counted on from the last mark, not with the previous frame,
    // so small deviations add up and a slow drift does set a new mark in the end.
    if (expected && std::abs(*expected - seconds) < 0.0001)
        return;
    timeMarks_.push_back({samplesIn_, seconds});
}

// Finds the last mark at or before the index and counts on from it at kSampleRate: with a mark of
// 2.0 s at sample 1000, sample 1000 + kSampleRate lies at 3.0 s. Marks are in ascending order, and
// of two at the same sample the later one wins. Empty when no mark precedes the index.
std::optional<double> AudioIntake::timeOfSample(int64_t index) const
{
    const TimeMark *mark = nullptr;
    for (const TimeMark &each : timeMarks_) {
        if (each.sample > index)
            break;
        mark = &each;
    }
    if (!mark)
        return std::nullopt;
    return mark->seconds + static_cast<double>(index - mark->sample) / kSampleRate;
}

void AudioIntake::cutChunks()
{
    // Made on first use and reused for each chunk. If its buffer cannot be allocated, the sound
    // stays in fifo_ and the next push tries again.
    if (!fifoFrame_) {
        fifoFrame_.reset(av_frame_alloc());
        fifoFrame_->sample_rate = kSampleRate;
        fifoFrame_->nb_samples = kFrameSize;
        fifoFrame_->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&fifoFrame_->ch_layout, kChannels);
        if (av_samples_alloc(fifoFrame_->data, fifoFrame_->linesize, kChannels, kFrameSize, AV_SAMPLE_FMT_S16, 1) <
            0) {
            fifoFrame_->data[0] = nullptr;
            fifoFrame_.reset();
        }
    }
    // More than one chunk's worth: the last full chunk waits until more sound arrives.
    while (fifoFrame_ && fifo_.available() > kFrameSize) {
        if (fifo_.read(kFrameSize, fifoFrame_.get()) < 0)
            break;
        auto chunk = std::make_unique<QVPcmChunk>(fifoFrame_->data[0],
                                                  kFrameSize * kChannels * av_get_bytes_per_sample(AV_SAMPLE_FMT_S16));
        // Taken before samplesOut_ advances, so this is the time of the chunk's first sample.
        chunk->sourceSeconds = timeOfSample(samplesOut_);
        samplesOut_ += kFrameSize;
        // Marks before the one that times the next chunk are done with.
        while (timeMarks_.size() > 1 && timeMarks_[1].sample <= samplesOut_)
            timeMarks_.pop_front();
        std::lock_guard queueLock(queueMutex_);
        // A full queue loses its oldest chunks. The times of later chunks are unaffected, as they
        // come from samplesOut_.
        while (static_cast<int>(queue_.size()) >= kMaxQueuedChunks) {
            queue_.pop_front();
            ++overflowed_;
        }
        queue_.push_back(std::move(chunk));
    }
}

// Returns the frame itself when it already has the target format, a pointer into `converted` when
// it had to be converted, or null. `converted` must therefore outlive the result. Null with an
// empty `why` is no error: the converter has taken the samples but has no output yet.
const AVFrame *AudioIntake::usable(const AVFrame *frame, AVFramePtr &converted, std::string &why)
{
    const int channels = frameChannelCount(frame);
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int bytesPerSample = av_get_bytes_per_sample(format);
    if (frame->nb_samples <= 0 || bytesPerSample <= 0 || channels < 1 || channels > 8 || frame->sample_rate < 8000 ||
        frame->sample_rate > 384000) {
        why = "unusable audio frame: format, channels, rate or samples out of range";
        return nullptr;
    }
    const bool planar = av_sample_fmt_is_planar(format);
    // Bytes in one plane: 1024 stereo S16 samples take 4096 bytes interleaved, or 2048 in each of
    // two planes. The 64-bit product cannot overflow on a large sample count.
    const int64_t planeBytes = static_cast<int64_t>(frame->nb_samples) * bytesPerSample * (planar ? 1 : channels);
    const int planes = planar ? channels : 1;
    bool buffersOk = frame->extended_data && frame->linesize[0] >= planeBytes;
    for (int i = 0; buffersOk && i < planes; ++i)
        buffersOk = frame->extended_data[i] != nullptr;
    if (buffersOk && frame->buf[0] && !planar)
        buffersOk = static_cast<int64_t>(frame->buf[0]->size) >= planeBytes;
    if (!buffersOk) {
        why = "audio frame buffer smaller than its samples";
        return nullptr;
    }
    if (format == AV_SAMPLE_FMT_S16 && channels == kChannels && frame->sample_rate == kSampleRate)
        return frame;

    // The converter is kept between like frames because it holds samples over from one to the
    // next. It is reset before the new one is made, so a failure leaves none and the next frame
    // tries again.
    if (!converter_ || format != converterFormat_ || frame->sample_rate != converterRate_ ||
        channels != converterChannels_) {
        converter_.reset();
        SoundFormat from{channels, format, frame->sample_rate, nullptr};
        if (frame->ch_layout.nb_channels == channels && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            from.layout = &frame->ch_layout;
        MadeResampler made = makeResampler(from, SoundFormat{kChannels, AV_SAMPLE_FMT_S16, kSampleRate, nullptr});
        if (!made) {
            why = "cannot convert the audio frame: " + errorDescription(made.error);
            return nullptr;
        }
        converter_ = std::move(made.resampler);
        converterFormat_ = format;
        converterRate_ = frame->sample_rate;
        converterChannels_ = channels;
    }
    // An upper bound that includes samples held from earlier frames; nb_samples is cut down to the
    // real count after the conversion.
    const int capacity = swr_get_out_samples(converter_.get(), frame->nb_samples);
    if (capacity <= 0)
        return nullptr; // the converter keeps these samples for the next frame
    converted = makeFrame();
    converted->format = AV_SAMPLE_FMT_S16;
    converted->sample_rate = kSampleRate;
    av_channel_layout_default(&converted->ch_layout, kChannels);
    converted->nb_samples = capacity;
    if (av_frame_get_buffer(converted.get(), 0) < 0) {
        why = "out of memory converting an audio frame";
        return nullptr;
    }
    const int samples = swr_convert(converter_.get(), converted->data, capacity,
                                    const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (samples < 0) {
        why = "swr_convert failed: " + errorDescription(samples);
        return nullptr;
    }
    if (samples == 0)
        return nullptr;
    converted->nb_samples = samples;
    return converted.get();
}

std::unique_ptr<QVPcmChunk> AudioIntake::pop()
{
    std::lock_guard lock(queueMutex_);
    if (queue_.empty())
        return nullptr;
    std::unique_ptr<QVPcmChunk> chunk = std::move(queue_.front());
    queue_.pop_front();
    return chunk;
}

// Empty both when nothing is queued and when the first chunk has no known time.
std::optional<double> AudioIntake::headSourceSeconds() const
{
    std::lock_guard lock(queueMutex_);
    return queue_.empty() ? std::nullopt : queue_.front()->sourceSeconds;
}

// Sound still in fifo_, the time marks and the sample counters stay, so chunks cut afterwards keep
// their right times.
void AudioIntake::clear()
{
    std::lock_guard lock(queueMutex_);
    queue_.clear();
    overflowed_ = 0;
}

int64_t AudioIntake::overflowed() const
{
    std::lock_guard lock(queueMutex_);
    return overflowed_;
}

// Drops up to `chunks` of the oldest and returns how many went: 5 asked with 3 queued gives 3, a
// negative number gives 0. These do not count as overflowed.
int AudioIntake::letGo(int chunks)
{
    std::lock_guard lock(queueMutex_);
    const int gone = std::clamp(chunks, 0, static_cast<int>(queue_.size()));
    queue_.erase(queue_.begin(), queue_.begin() + gone);
    return gone;
}

// Counts queued chunks and the uncut rest in fifo_, but not samples held inside the converter.
int64_t AudioIntake::waitingSamples() const
{
    return static_cast<int64_t>(queued()) * kFrameSize + fifo_.available();
}

int AudioIntake::queued() const
{
    std::lock_guard lock(queueMutex_);
    return static_cast<int>(queue_.size());
}

} // namespace pravelo::media
