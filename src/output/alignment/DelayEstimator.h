#pragma once
// The audio delay estimator: for one batch of the mixer it measures how many samples each
// channel lags the reference channel (GCC-PHAT over overlapping windows, the best peaks of
// each window as candidates, path smoothing over the windows) and writes the delay-aligned
// average of the channels into the store's work buffer.
//
// A run executes on one thread (the mixer's mix thread) and owns all its objects; only the
// delay histories are shared between runs, under their own lock.

#include "output/alignment/DelayEstimationParams.h"
#include "output/alignment/MessageSink.h"
#include "output/alignment/MultiChannelAudio.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace qv::alignment {

class DelayEstimator;
class RealFft;

// The recent large delays of channel positions 1 and 2. The shift applied to such a channel
// is the median of its history, so one stray estimate does not move the mix.
class DelayHistories {
public:
    static constexpr size_t kCapacity = 10;
    // Delays below this size (in samples) are not recorded.
    static constexpr int32_t kMinRecordedDelay = 6;

    // The process-wide histories the mixer's runs share.
    static DelayHistories &shared();

    // For position 1 or 2: records delay when |delay| >= 6 (dropping the oldest beyond ten)
    // and returns the history's median (the upper one for an even count), or 0 while the
    // history is empty. Any other position returns delay unchanged.
    int32_t apply(int position, int32_t delay);

    std::vector<int32_t> history(int position) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::array<std::deque<int32_t>, 2> histories_; // guarded by mutex_; positions 1 and 2
};

// The per-run sample windows of the estimator, and the channel statistics its optional
// modes keep (reference selection, channel weights and levels, processing region).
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
    float *window(int channel) { return windows_.data() + static_cast<size_t>(channel) * windowSamples_; }
    const float *window(int channel) const
    {
        return windows_.data() + static_cast<size_t>(channel) * windowSamples_;
    }
    int64_t samplesRead(int channel) const { return samplesRead_[static_cast<size_t>(channel)]; }
    void setSamplesRead(int channel, int64_t count) { samplesRead_[static_cast<size_t>(channel)] = count; }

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
    void setChannelScore(int c, float score) { channelScores_[static_cast<size_t>(c)] = score; }
    double pairCorrelation(int i, int j) const { return pairCorrelations_[static_cast<size_t>(i * kMaxChannels + j)]; }
    void setPairCorrelation(int i, int j, double value)
    {
        pairCorrelations_[static_cast<size_t>(i * kMaxChannels + j)] = value;
    }
    double channelEnergy(int c) const { return channelEnergies_[static_cast<size_t>(c)]; }
    float channelLevel(int c) const { return channelLevels_[static_cast<size_t>(c)]; }
    void setChannelLevel(int c, float level) { channelLevels_[static_cast<size_t>(c)] = level; }
    float regionStart() const { return regionStart_; }
    float regionEndTime() const { return regionEndTime_; }
    void setRegionEndTime(float seconds) { regionEndTime_ = seconds; }

private:
    DelayFrameBuffer(const MultiChannelAudio &store, const DelayEstimator &estimator);
    // Reads count samples of channel c from start into destination, zeros standing for the
    // samples before the channel's start and after its end; returns the samples placed
    // (leading zeros included).
    int64_t readPadded(int c, float *destination, int64_t start, int64_t count) const;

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
    float regionEndTime_ = 0.0f; // seconds
    std::array<float, kMaxChannels> channelLevels_{};
};

class DelayEstimator {
public:
    // Runs with more channels are refused: the joint path search weighs 2^C states.
    static constexpr int kMaxRunChannels = 8;
    // The bound on the candidates kept per window.
    static constexpr uint32_t kMaxCandidates = 64;
    // The substitute peak of a window without any: delay -1 with this value.
    static constexpr float kSubstitutePeakValue = 0.0001f;

    // H = 2^ceil(log2 L): half the FFT length for windows of L samples.
    static int64_t halfLengthFor(int64_t windowSamples);

    // params defaults to the fixed values every mixer batch runs with.
    explicit DelayEstimator(const DelayEstimationParams &params = {});
    ~DelayEstimator();

    DelayEstimator(const DelayEstimator &) = delete;
    DelayEstimator &operator=(const DelayEstimator &) = delete;

    // The run for one batch: estimates the delays of the store's channels against channel 0
    // and writes their aligned average into the store's work buffer. False (logged, nothing
    // written) when the store or the parameters cannot be run.
    bool run(MultiChannelAudio &store, DelayHistories &histories);

    // Derived sizes, frame count, tables and frame buffer for the store (run steps 1 to 3).
    bool prepare(MultiChannelAudio &store);
    // Fresh tables for channels x frames (used by prepare; tests fill them by hand).
    bool allocateTables(int channels, int frames);

    bool AnalyseFrame(int frame, const DelayFrameBuffer &frames);
    // The best K peaks of the lag values v[0 .. 2m] (entry j is lag j - m - 1) as delays
    // and values. False only when no candidate could be placed at all.
    bool PickCandidates(int32_t *delays, float *values, int nbest, const float *lagValues, int margin) const;
    void ApplyNoiseThreshold();
    void ComputeOptimumDelays();
    void ComputeBestPaths();
    void ViterbiPerChannel();
    void ViterbiJoint(int base, int channelCount, int firstChannel);
    void SelectFinalDelays();
    bool WriteAlignedSum(int frame, MultiChannelAudio &store, DelayHistories &histories);

    // Optional modes.
    void ApplySimpleFilter();
    void ComputeOverlap();
    bool CorrelatePair(int32_t *delays, float *values, int nbest, const float *a, const float *b, int margin,
                       int windowLength, int64_t halfLength) const;
    bool AnalyseFramePairwise(int frame, const DelayFrameBuffer &frames);

    const DelayEstimationParams &params() const { return params_; }
    DelayEstimationParams &params() { return params_; }
    MessageSink &sink() { return sink_; }
    const MessageSink &sink() const { return sink_; }
    DelayFrameBuffer *frameBuffer() { return frameBuffer_.get(); }

    int channelCount() const { return channels_; }
    int frameCount() const { return frames_; }
    int64_t fftHalfLength() const { return halfLength_; }
    int nbest() const { return nbest_; }
    int64_t samplesPerMs() const { return samplesPerMs_; }

    int32_t *candidateDelays(int c, int f) { return &delays_[index(c, f) * static_cast<size_t>(nbest_)]; }
    const int32_t *candidateDelays(int c, int f) const { return &delays_[index(c, f) * static_cast<size_t>(nbest_)]; }
    float *candidateValues(int c, int f) { return &values_[index(c, f) * static_cast<size_t>(nbest_)]; }
    const float *candidateValues(int c, int f) const { return &values_[index(c, f) * static_cast<size_t>(nbest_)]; }
    int32_t &firstPath(int c, int f) { return firstPath_[index(c, f)]; }
    int32_t &secondPath(int c, int f) { return secondPath_[index(c, f)]; }
    int32_t &chosenDelay(int c, int f) { return chosen_[index(c, f)]; }
    int32_t &frameMark(int c, int f) { return marks_[index(c, f)]; }
    int32_t frameMark(int c, int f) const { return marks_[index(c, f)]; }
    // The shift WriteAlignedSum applied to a channel (after the history's median).
    int32_t appliedShift(int c) const { return appliedShift_[static_cast<size_t>(c)]; }
    // Samples of a channel that went into the aligned sum.
    int64_t summedSamples(int c) const { return summedSamples_[static_cast<size_t>(c)]; }

private:
    size_t index(int c, int f) const { return static_cast<size_t>(c) * static_cast<size_t>(frames_) + static_cast<size_t>(f); }
    bool checkParams() const;
    // GCC-PHAT of one channel against the reference from their spectra (2H values each):
    // candidates into delays/values.
    bool correlateSpectra(int32_t *delays, float *values, int nbest, const float *channelSpectrum,
                          const float *referenceSpectrum, int margin, int64_t halfLength, RealFft &fft,
                          float *cross, float *correlation, float *lagValues) const;
    void setReferenceCandidates(int c, int f);
    // The transition scores between the candidate positions of frames t - 1 and t of
    // channel c, positions below `positions` (log10((dmax + 1 - d) / (dmax + 2))).
    void candidateTransitions(int c, int t, int positions, double dmax, double *out) const;
    int64_t maxCandidateDistance(int c, int t, int positions) const;

    DelayEstimationParams params_;
    MessageSink sink_;
    std::vector<int32_t> marks_; // per channel and frame

    int channels_ = 0;
    int frames_ = 0;
    int64_t halfLength_ = 0;
    int nbest_ = 0;
    int64_t samplesPerMs_ = 0;
    int64_t totalLength_ = 0;

    std::vector<int32_t> delays_;     // channels x frames x nbest
    std::vector<float> values_;       // channels x frames x nbest
    std::vector<int32_t> firstPath_;  // channels x frames
    std::vector<int32_t> secondPath_; // channels x frames
    std::vector<int32_t> chosen_;     // channels x frames
    std::vector<int32_t> appliedShift_;
    std::vector<int64_t> summedSamples_;

    std::unique_ptr<DelayFrameBuffer> frameBuffer_;
    // Scratch of the frame analysis, sized by prepare.
    std::vector<float> hamming_;
    std::vector<float> spectra_; // channels x 2H
    std::vector<float> windowed_;
    std::vector<float> cross_;
    std::vector<float> correlation_;
    std::vector<float> lagValues_;
};

// The mixer's run for one batch: the fixed parameter values, the process-wide histories.
bool EstimateDelays(MultiChannelAudio &store);

} // namespace qv::alignment
