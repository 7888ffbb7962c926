#pragma once
// The sample store of the audio delay estimator: a borrowed list of mono float channels to
// read windows from, and an owned work buffer that receives the aligned result.
//
// Used on one thread at a time (the audio mixer's mix thread); nothing is locked.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pravelo::alignment {

struct DelayEstimationParams;

// One channel of samples, borrowed from the caller. samples == nullptr marks a missing
// channel (reads from it fail).
struct ChannelSamples {
    const float *samples = nullptr;
    int64_t count = 0;
};

// What every buffer object of the estimator shares: the flag field and read access to the
// caller's channel list.
class ChannelSampleBuffer {
public:
    // Sets the flag field to 1.
    void resetFlag() { flag_ = 1; }
    int32_t flag() const { return flag_; }

    // Copies min(count, channel length - offset) samples of the channel, from sample offset,
    // into destination and returns that number. -1 when there is no such channel (missing
    // entry or index outside the list), when offset lies beyond the channel's end or is
    // negative, or when count is negative or destination missing.
    int64_t read(int channel, float *destination, int64_t offset, int64_t count) const;

    // Number of entries of the channel list.
    int64_t listSize() const { return static_cast<int64_t>(channels_.size()); }
    // Length of a channel in samples, 0 for a missing one.
    int64_t channelLength(int channel) const;

protected:
    explicit ChannelSampleBuffer(std::span<const ChannelSamples> channels)
        : channels_(channels)
    {
        resetFlag();
    }
    ~ChannelSampleBuffer() = default;
    ChannelSampleBuffer(const ChannelSampleBuffer &) = default;
    ChannelSampleBuffer &operator=(const ChannelSampleBuffer &) = default;

private:
    int32_t flag_ = 0;
    std::span<const ChannelSamples> channels_; // borrowed from the caller
};

class MultiChannelAudio : public ChannelSampleBuffer {
public:
    // The largest work buffer: 2^28 samples (1 GiB), over an hour and a half at 48 kHz. A
    // mixer batch holds 9216; the whole-recording modes are the ones that need length.
    static constexpr int32_t kMaxCapacity = int32_t{1} << 28;

    // channels is borrowed and must outlive the store. nullptr (logged) for a capacity
    // outside 0 .. kMaxCapacity or a sample rate below 1.
    static std::unique_ptr<MultiChannelAudio> create(std::span<const ChannelSamples> channels, int32_t sampleRate,
                                                     int32_t capacity);

    // Attaches the estimator's parameter block (borrowed; nullptr detaches it).
    void setConfig(const DelayEstimationParams *config) { config_ = config; }
    const DelayEstimationParams *config() const { return config_; }

    // channelCount = entries of the channel list; frameLength = samplesPerMs x the block's
    // scroll_size (left unchanged, logged, when no block is attached).
    void updateFrameInfo();

    // Copies count samples into the work buffer at offset and returns count; -1 (nothing
    // copied) when offset + count exceeds the capacity, or offset or count is negative, or
    // source is missing while count > 0.
    int writeSamples(int offset, const float *source, int count);

    float *data() { return work_.data(); }
    const float *data() const { return work_.data(); }

    int32_t capacity() const { return capacity_; }
    // The total length of the store's analysis (the capacity, kept as its own copy).
    int32_t totalLength() const { return capacity2_; }
    int64_t sampleRate() const { return sampleRate_; }
    int64_t samplesPerMs() const { return samplesPerMs_; }
    int64_t channelCount() const { return channelCount_; }
    int64_t frameLength() const { return frameLength_; }

private:
    MultiChannelAudio(std::span<const ChannelSamples> channels, int32_t sampleRate, int32_t capacity);

    const DelayEstimationParams *config_ = nullptr; // borrowed
    int32_t capacity_;
    int32_t capacity2_;
    int64_t sampleRate_;
    int64_t samplesPerMs_;
    int64_t channelCount_;
    int64_t frameLength_ = 0;
    std::vector<float> work_; // capacity_ samples, zero-filled
};

} // namespace pravelo::alignment
