#pragma once
// Signals and channel lists shared by the alignment tests.

#include "output/alignment/MultiChannelAudio.h"

#include <cstdint>
#include <deque>
#include <random>
#include <span>
#include <vector>

using namespace pravelo::alignment;

namespace alignment_test {

// One mixer batch: five 1024-sample packets with 2048 samples of history and look-ahead.
inline constexpr int kBatch = 9216;
// The mixer's sample rate.
inline constexpr int kRate = 44100;

// Owns channel samples and the list a store borrows.
class Channels {
public:
    Channels &add(std::vector<float> samples)
    {
        samples_.push_back(std::move(samples));
        rebuild();
        return *this;
    }
    Channels &addMissing()
    {
        samples_.emplace_back();
        missing_.push_back(samples_.size() - 1);
        rebuild();
        return *this;
    }
    std::span<const pravelo::alignment::ChannelSamples> list() const { return list_; }
    const std::vector<float> &operator[](size_t i) const { return samples_[i]; }
    size_t size() const { return samples_.size(); }

private:
    void rebuild()
    {
        list_.clear();
        for (size_t i = 0; i < samples_.size(); ++i) {
            bool missing = false;
            for (size_t m : missing_)
                missing = missing || m == i;
            list_.push_back({missing ? nullptr : samples_[i].data(), static_cast<int64_t>(samples_[i].size())});
        }
    }
    std::deque<std::vector<float>> samples_; // deque: adding keeps earlier channels in place
    std::vector<size_t> missing_;
    std::vector<pravelo::alignment::ChannelSamples> list_;
};

inline std::vector<float> whiteNoise(size_t n, unsigned seed, float deviation = 0.3f)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, deviation);
    std::vector<float> x(n);
    for (float &v : x)
        v = normal(rng);
    return x;
}

// out[n] = source[n + offset - lag] for n < length: the source lagging by `lag` samples,
// read from `offset` on (zeros outside the source).
inline std::vector<float> lagged(const std::vector<float> &source, int64_t lag, int64_t offset, size_t length)
{
    std::vector<float> out(length, 0.0f);
    for (size_t n = 0; n < length; ++n) {
        const int64_t i = static_cast<int64_t>(n) + offset - lag;
        if (i >= 0 && i < static_cast<int64_t>(source.size()))
            out[n] = source[static_cast<size_t>(i)];
    }
    return out;
}

} // namespace alignment_test
