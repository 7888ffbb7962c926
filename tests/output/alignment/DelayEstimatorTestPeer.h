/*
 * Holds a reference to one estimator and passes calls straight through, so a test and the
 * estimator share the same tables, parameters and sink. Accessors that return references or spans
 * let a test write state which the next step then reads. A test can allocate the tables, fill in
 * candidates by hand and run the smoothing and the final selection on them, with no audio
 * involved.
 */
#pragma once
// The tests' way into the delay estimator's private steps and tables, and into the frame
// buffer's hand-set statistics. Only tests include this.

#include "output/alignment/DelayCandidates.h"
#include "output/alignment/DelayEstimator.h"
#include "output/alignment/DelayFrameBuffer.h"
#include "output/alignment/DelayPathSmoothing.h"

#include <cstdint>
#include <span>

using namespace pravelo::alignment;

namespace pravelo::alignment {

class DelayEstimatorTestPeer {
public:
    using DelayEstimator = pravelo::alignment::DelayEstimator;
    using DelayFrameBuffer = pravelo::alignment::DelayFrameBuffer;

    // Keeps a reference and no copy, so the estimator has to outlive the peer. A fixture that
    // holds both as members declares the estimator first, as PathSmoothingTest does.
    explicit DelayEstimatorTestPeer(DelayEstimator &estimator)
        : estimator_(estimator)
    {
    }

    bool prepare(pravelo::alignment::MultiChannelAudio &store) { return estimator_.prepare(store); }
    bool allocateTables(int channels, int frames) { return estimator_.allocateTables(channels, frames); }
    pravelo::alignment::DelayEstimationParams &params() { return estimator_.params_; }
    // The estimator keeps ownership; the pointer is null while it holds no buffer.
    DelayFrameBuffer *frameBuffer() { return estimator_.frameBuffer_.get(); }
    int64_t fftHalfLength() const { return estimator_.halfLength_; }
    int nbest() const { return estimator_.candidates_.nbest(); }
    int64_t summedSamples(int c) const { return estimator_.summedSamples_[static_cast<size_t>(c)]; }

    DelayCandidates &candidates() { return estimator_.candidates_; }
    // Delays and values are parallel lists for channel c and frame f: entry n of one belongs to
    // entry n of the other, so a test has to fill both in the same order.
    std::span<int32_t> candidateDelays(int c, int f) { return estimator_.candidates_.delays(c, f); }
    std::span<float> candidateValues(int c, int f) { return estimator_.candidates_.values(c, f); }
    int32_t &frameMark(int c, int f) { return estimator_.candidates_.mark(c, f); }

    bool AnalyseFrame(int frame, const DelayFrameBuffer &frames) { return estimator_.AnalyseFrame(frame, frames); }
    bool AnalyseFramePairwise(int frame, const DelayFrameBuffer &frames)
    {
        return estimator_.AnalyseFramePairwise(frame, frames);
    }
    bool PickCandidates(std::span<int32_t> delays, std::span<float> values, std::span<const float> lagValues,
                        int margin) const
    {
        return estimator_.PickCandidates(delays, values, lagValues, margin);
    }
    void ApplyNoiseThreshold() { estimator_.ApplyNoiseThreshold(); }
    void SelectFinalDelays() { estimator_.SelectFinalDelays(); }
    // The path smoothing over the estimator's tables, parameters and sink.
    DelayPathSmoothing smoothing() { return {estimator_.candidates_, estimator_.params_, estimator_.sink_}; }

    // Statistics a test sets by hand.
    static void setPairCorrelation(DelayFrameBuffer &frames, int i, int j, double value)
    {
        frames.setPairCorrelation(i, j, value);
    }
    // Static, as it changes the buffer passed in, which need not be the one an estimator holds.
    static void setRegionEndTime(DelayFrameBuffer &frames, float seconds) { frames.regionEndTime_ = seconds; }

private:
    DelayEstimator &estimator_;
};

} // namespace pravelo::alignment
