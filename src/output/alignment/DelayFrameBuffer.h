#pragma once
// The per-run sample windows of the delay estimator, and the channel statistics its
// optional modes keep (reference selection, channel weights and levels, processing region).
//
// Made by the estimator's run for its store and used on the run's thread only.

#include "output/alignment/MultiChannelAudio.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pravelo::alignment {

class DelayEstimatorTestPeer;

class DelayEstimator;

class DelayFrameBuffer : public ChannelSampleBuffer {
public:
    static constexpr int kMaxChannels = 128;

    // Over the store's channels, with the estimator's derived sizes. nullptr (logged) for
    // more than 128 channels or window/scroll sizes below 1.
    static std::unique_ptr<DelayFrameBuffer> create(const MultiChannelAudio &store, const DelayEstimator &estimator);

    int channelCount() const { return channels_; }
    int64_t totalLength() const { return totalLength_; }
    int64_t storeLength() const { return storeLength_; }
    int64_t sampleRate() const { return sampleRate_; }
    int64_t samplesPerMs() const { return samplesPerMs_; }
    int64_t scrollSamples() const { return scrollSamples_; }
    int windowSamples() const { return windowSamples_; }

    // Reads windowSamples() samples of every channel from start into its window. A channel
    // with fewer samples left fills only the front; the rest keeps the previous samples.
    void readWindows(int64_t start);
    // The windowSamples() samples of channel c's window.
    std::span<float> window(int channel)
    {
        return {windows_.data() + static_cast<size_t>(channel) * windowSize(), windowSize()};
    }
    std::span<const float> window(int channel) const
    {
        return {windows_.data() + static_cast<size_t>(channel) * windowSize(), windowSize()};
    }
    int64_t samplesRead(int channel) const { return samplesRead_[static_cast<size_t>(channel)]; }

    // Optional modes (none runs on the mixer's path).
    int SelectReferenceByXcorr();
    float AverageXcorr(int a, int b, int64_t length, int windowLength, int nbest);
    int ComputeDynamicReference();
    int UpdateDynamicReference(int64_t start, std::span<const int32_t> delays);
    void ComputeChannelEnergy();
    void ComputeChannelLevels();
    void ReportProcessingRegion();
    void ResetChannelScores();
    void ComputeWindowXcorr();
    void AdaptChannelWeights(int frame);

    float outputScale() const { return outputScale_; }
    float channelWeight(int c) const { return channelWeights_[static_cast<size_t>(c)]; }
    float channelScore(int c) const { return channelScores_[static_cast<size_t>(c)]; }
    double pairCorrelation(int i, int j) const { return pairCorrelations_[static_cast<size_t>(i * kMaxChannels + j)]; }
    double channelEnergy(int c) const { return channelEnergies_[static_cast<size_t>(c)]; }
    float channelLevel(int c) const { return channelLevels_[static_cast<size_t>(c)]; }
    float regionStart() const { return regionStart_; }
    float regionEndTime() const { return regionEndTime_; }

private:
    friend class DelayEstimatorTestPeer;

    DelayFrameBuffer(const MultiChannelAudio &store, const DelayEstimator &estimator);
    size_t windowSize() const { return static_cast<size_t>(windowSamples_); }
    // Fills destination with the samples of channel c from start on, zeros standing for the
    // samples before the channel's start and after its end; returns the samples placed
    // (leading zeros included).
    int64_t readPadded(int c, std::span<float> destination, int64_t start) const;
    void setPairCorrelation(int i, int j, double value)
    {
        pairCorrelations_[static_cast<size_t>(i * kMaxChannels + j)] = value;
    }

    const DelayEstimator &estimator_;
    int channels_ = 0;
    int64_t scrollSamples_ = 0;
    int windowSamples_ = 0;
    std::vector<float> windows_;      // channels_ x windowSamples_, zero-filled at creation
    std::vector<int64_t> samplesRead_; // per channel

    float outputScale_ = 0.0f;
    std::array<float, kMaxChannels> channelWeights_{};
    std::array<float, kMaxChannels> channelScores_{}; // no defined value before ResetChannelScores
    std::vector<double> pairCorrelations_;            // kMaxChannels x kMaxChannels, row by row
    std::array<double, kMaxChannels> channelEnergies_{};
    int64_t totalLength_ = 0; // may be lowered to the processing region's end
    int64_t storeLength_ = 0; // never lowered
    int64_t sampleRate_ = 0;
    int64_t samplesPerMs_ = 0;
    float regionStart_ = 0.0f;   // samples
    float regionEndTime_ = 0.0f; // seconds; nothing in the system sets it
    std::array<float, kMaxChannels> channelLevels_{};
};

} // namespace pravelo::alignment
