/*
 * Bounds-checked copies into and out of the estimator's sample memory: windows are read from the
 * borrowed channels, results go into a work buffer sized once at creation. A refused copy returns
 * -1 and moves nothing. The frame length stays 0 until updateFrameInfo runs with a parameter block
 * attached, and it must run again after scroll_size changes.
 */
#include "output/alignment/MultiChannelAudio.h"

#include "output/alignment/DelayEstimationParams.h"
#include "platform/Log.h"

#include <algorithm>
#include <cstring>

namespace pravelo::alignment {

int64_t ChannelSampleBuffer::read(int channel, float *destination, int64_t offset, int64_t count) const
{
    if (channel < 0 || channel >= listSize())
        return -1;
    const ChannelSamples &samples = channels_[static_cast<size_t>(channel)];
    if (samples.samples == nullptr || offset < 0 || offset > samples.count || count < 0)
        return -1;
    // A window running past the end is cut short: with 1000 samples, offset 900 and count 200 give
    // 100. Offset 1000 gives 0 rather than -1, and destination may then be null.
    const int64_t copied = std::min(samples.count - offset, count);
    if (copied > 0) {
        if (destination == nullptr)
            return -1;
        std::memcpy(destination, samples.samples + offset, static_cast<size_t>(copied) * sizeof(float));
    }
    return copied;
}

int64_t ChannelSampleBuffer::channelLength(int channel) const
{
    if (channel < 0 || channel >= listSize())
        return 0;
    const ChannelSamples &samples = channels_[static_cast<size_t>(channel)];
    return samples.samples == nullptr ? 0 : samples.count;
}

std::unique_ptr<MultiChannelAudio> MultiChannelAudio::create(std::span<const ChannelSamples> channels,
                                                             int32_t sampleRate, int32_t capacity)
{
    if (capacity < 0 || capacity > kMaxCapacity || sampleRate < 1) {
        PV_LOG_ERROR("MultiChannelAudio::create: invalid capacity {} or sample rate {}", capacity, sampleRate);
        return nullptr;
    }
    return std::unique_ptr<MultiChannelAudio>(new MultiChannelAudio(channels, sampleRate, capacity));
}

// samplesPerMs_ is a whole number: 44100 Hz gives 44, and a rate below 1000 gives 0, which makes
// the frame length 0 too.
MultiChannelAudio::MultiChannelAudio(std::span<const ChannelSamples> channels, int32_t sampleRate, int32_t capacity)
    : ChannelSampleBuffer(channels)
    , capacity_(capacity)
    , capacity2_(capacity)
    , sampleRate_(sampleRate)
    , samplesPerMs_(sampleRate / 1000)
    , channelCount_(static_cast<int64_t>(channels.size()))
    , work_(static_cast<size_t>(capacity), 0.0f)
{
}

void MultiChannelAudio::updateFrameInfo()
{
    channelCount_ = listSize();
    if (config_ == nullptr) {
        PV_LOG_WARN("MultiChannelAudio::updateFrameInfo: no parameter block attached");
        return;
    }
    frameLength_ = samplesPerMs_ * config_->scroll_size;
}

int MultiChannelAudio::writeSamples(int offset, const float *source, int count)
{
    // The sum is taken in 64 bits, since two large int values could overflow before the
    // comparison.
    if (offset < 0 || count < 0 || int64_t{offset} + count > capacity_ || (count > 0 && source == nullptr))
        return -1;
    if (count > 0)
        std::memcpy(work_.data() + offset, source, static_cast<size_t>(count) * sizeof(float));
    return count;
}

} // namespace pravelo::alignment
