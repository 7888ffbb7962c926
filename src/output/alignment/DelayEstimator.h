#pragma once
// The audio delay estimator: for one batch of the mixer it measures how many samples each
// channel lags the reference channel (GCC-PHAT over overlapping windows, the best peaks of
// each window as candidates, path smoothing over the windows) and writes the delay-aligned
// average of the channels into the store's work buffer.
//
// A run executes on one thread (the mixer's mix thread) and owns all its objects; only the
// delay histories are shared between runs, under their own lock.
//
// The steps of a run, in order (all private; tests reach them through a test peer):
//   prepare            check the parameters, derive the sizes, make the frame buffer and tables
//   AnalyseFrame       per window: spectra, GCC-PHAT against the reference, PickCandidates
//   ApplyNoiseThreshold   weak windows take their predecessor's candidates
//   path smoothing     DelayPathSmoothing (or its simple filter)
//   SelectFinalDelays  the chosen delay of every channel and window
//   WriteAlignedSum    shift by the history's median and average into the store

#include "output/alignment/DelayCandidates.h"
#include "output/alignment/DelayEstimationParams.h"
#include "output/alignment/DelayHistories.h"
#include "output/alignment/MessageSink.h"
#include "output/alignment/MultiChannelAudio.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pravelo::alignment {

class DelayEstimatorTestPeer;

class DelayFrameBuffer;
class RealFft;

class DelayEstimator {
public:
    // Runs with more channels are refused: the joint path search weighs 2^C states.
    static constexpr int kMaxRunChannels = 8;
    // The bound on the candidates kept per window (the range of nbest_amount).
    static constexpr uint32_t kMaxCandidates = kMaxNbestAmount;
    // The substitute peak of a window without any: delay -1 with this value.
    static constexpr float kSubstitutePeakValue = 0.0001f;
    // The highest sample rate a run analyses: the top rate of studio audio interfaces.
    static constexpr int64_t kMaxSampleRate = 192000;
    // The longest analysis window in samples: the longest window option (one second) at the
    // highest rate fits, and so does the one-second window of the reference selection. Its
    // transform is 2^19 points.
    static constexpr int64_t kMaxWindowSamples = int64_t{1} << 18;

    // H = 2^ceil(log2 L): half the FFT length for windows of L samples.
    static int64_t halfLengthFor(int64_t windowSamples);

    // params defaults to the fixed values every mixer batch runs with.
    explicit DelayEstimator(const DelayEstimationParams &params = {});
    ~DelayEstimator();

    DelayEstimator(const DelayEstimator &) = delete;
    DelayEstimator &operator=(const DelayEstimator &) = delete;

    // The run for one batch: estimates the delays of the store's channels against channel 0
    // and writes their aligned average into the store's work buffer. False (logged, nothing
    // written, nothing allocated for the run) when the store or the parameters cannot be run.
    bool run(MultiChannelAudio &store, DelayHistories &histories);

    // GCC-PHAT of window a against window b (the reference), both of the same length L with
    // L <= 2H: the delays.size() best peaks within +-margin lags into delays and values (of
    // equal size). False (logged) when the sizes do not fit.
    bool CorrelatePair(std::span<int32_t> delays, std::span<float> values, std::span<const float> a,
                       std::span<const float> b, int margin, int64_t halfLength) const;

    const DelayEstimationParams &params() const { return params_; }
    // The run's diagnostic messages; an observer may be attached before the run.
    MessageSink &sink() { return sink_; }
    const MessageSink &sink() const { return sink_; }

    // What the last run measured.
    int channelCount() const { return candidates_.channels(); }
    int frameCount() const { return candidates_.frames(); }
    int32_t chosenDelay(int c, int f) const { return candidates_.chosen(c, f); }
    // 1 when the noise threshold replaced the window's candidates, + 2 when the simple filter
    // reordered them.
    int32_t frameMark(int c, int f) const { return candidates_.mark(c, f); }
    // The shift WriteAlignedSum applied to a channel (after the history's median).
    int32_t appliedShift(int c) const { return appliedShift_[static_cast<size_t>(c)]; }

private:
    friend class DelayEstimatorTestPeer;

    // Checks the options against their ranges and the derived sizes against the buffers,
    // for a store at sampleRate; logs the first value out of range.
    bool checkParams(int64_t sampleRate) const;
    // Derived sizes, frame count, tables and frame buffer for the store (run steps 1 to 3).
    bool prepare(MultiChannelAudio &store);
    // Fresh tables for channels x frames.
    bool allocateTables(int channels, int frames);

    bool AnalyseFrame(int frame, const DelayFrameBuffer &frames);
    // The best delays.size() peaks of the lag values v[0 .. 2m] (entry j is lag j - m - 1)
    // as delays and values. False only when no candidate could be placed at all.
    bool PickCandidates(std::span<int32_t> delays, std::span<float> values, std::span<const float> lagValues,
                        int margin) const;
    void ApplyNoiseThreshold();
    void SelectFinalDelays();
    bool WriteAlignedSum(int frame, MultiChannelAudio &store, DelayHistories &histories);
    bool AnalyseFramePairwise(int frame, const DelayFrameBuffer &frames);

    // GCC-PHAT of one channel against the reference from their spectra (2H values each):
    // candidates into delays/values. cross and correlation hold 2H values, lagValues 2m + 1.
    bool correlateSpectra(std::span<int32_t> delays, std::span<float> values, std::span<const float> channelSpectrum,
                          std::span<const float> referenceSpectrum, int margin, int64_t halfLength, RealFft &fft,
                          std::span<float> cross, std::span<float> correlation, std::span<float> lagValues) const;
    void setReferenceCandidates(int c, int f);

    DelayEstimationParams params_;
    MessageSink sink_;

    int64_t halfLength_ = 0;
    int64_t samplesPerMs_ = 0;
    int64_t totalLength_ = 0;

    DelayCandidates candidates_;
    std::vector<int32_t> appliedShift_;  // per channel
    std::vector<int64_t> summedSamples_; // per channel: samples that went into the aligned sum

    std::unique_ptr<DelayFrameBuffer> frameBuffer_;
    // Scratch of the frame analysis, sized by prepare.
    std::vector<float> hamming_;
    std::vector<float> spectra_; // channels x 2H
    std::vector<float> windowed_;
    std::vector<float> cross_;
    std::vector<float> correlation_;
    std::vector<float> lagValues_;
};

} // namespace pravelo::alignment
