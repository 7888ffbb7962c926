#pragma once
// Smoothing of the delay paths over the analysis windows of one batch: which candidate each
// channel follows in each window. A Viterbi search per channel finds its best and second
// best candidate paths, then a joint search over the channels decides, window by window,
// whether each channel follows its best or its second best path. Two optional alternatives
// sit beside it: the simple filter and the overlap report.
//
// Works in place on the run's candidate tables, on the run's thread.

#include "output/alignment/DelayCandidates.h"

#include <cstdint>
#include <span>

namespace pravelo::alignment {

struct DelayEstimationParams;
class MessageSink;

class DelayPathSmoothing {
public:
    // Borrows all three for its life. Reads trans_weight_nbest, trans_weight_multi,
    // delay_variance, do_output_overlap, reference_channel and scroll_size.
    DelayPathSmoothing(DelayCandidates &candidates, const DelayEstimationParams &params,
                       const MessageSink &sink);

    // The whole step: both per-channel paths, then the joint search, then (when
    // do_output_overlap is set) the overlap report.
    void ComputeOptimumDelays();
    // The first and second path of every channel, the candidate lists reordered so that
    // position 0 holds the first path's candidate and position 1 the second's.
    void ComputeBestPaths();
    // One search per channel; its path goes into the first-path positions.
    void ViterbiPerChannel();
    // The joint search over channelCount channels from firstChannel, each choosing one of its
    // first `base` positions; refused (logged) beyond 4096 joint states.
    void ViterbiJoint(int base, int channelCount, int firstChannel);

    // Optional: in place of the Viterbi steps, pull a candidate near the previous window's
    // delay to the front (frame mark + 2).
    void ApplySimpleFilter();
    // Optional: the overlap report, sent through the sink only.
    void ComputeOverlap();

private:
    // The transition scores between the candidate positions of frames t - 1 and t of
    // channel c, positions below `positions` (log10((dmax + 1 - d) / (dmax + 2))), row by
    // row into out (positions x positions).
    void candidateTransitions(int c, int t, int positions, double dmax, std::span<double> out) const;
    int64_t maxCandidateDistance(int c, int t, int positions) const;

    DelayCandidates &candidates_;
    const DelayEstimationParams &params_;
    const MessageSink &sink_;
};

} // namespace pravelo::alignment
