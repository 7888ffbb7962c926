// Smoothing of the delay paths over the analysis windows of one batch: which candidate each
// channel follows in each window (Viterbi searches), and the two optional alternatives
// (the simple filter and the overlap report).

#include "output/alignment/DelayPathSmoothing.h"

#include "output/alignment/DelayEstimationParams.h"
#include "output/alignment/MessageSink.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace pravelo::alignment {

namespace {

// Scores at or below this never make a frame's best state.
constexpr double kNoScore = -1e30;
// Emission score of a candidate without a positive value.
constexpr double kEmptyCandidateScore = -1000.0;
// The joint search weighs base^channels states and their pairs; beyond this it is refused.
constexpr int64_t kMaxJointStates = 4096;

// One Viterbi search over `states` states and `frames` frames. A state's score carries the
// start of the segment that reached it, so the back-tracking needs no per-frame pointers.
class ViterbiSearch {
public:
    // Sizes the work buffers once, so one object can run several searches in turn. The transition
    // matrix dominates the memory: 4096 states need 16,777,216 doubles, which is 128 MiB with
    // 8-byte doubles.
    ViterbiSearch(int states, int frames)
        : states_(states)
        , frames_(frames)
        , previous_(static_cast<size_t>(states))
        , current_(static_cast<size_t>(states))
        , previousStart_(static_cast<size_t>(states))
        , currentStart_(static_cast<size_t>(states))
        , best_(static_cast<size_t>(frames))
        , bestStart_(static_cast<size_t>(frames))
        , emission_(static_cast<size_t>(states))
        , transition_(static_cast<size_t>(states) * static_cast<size_t>(states))
    {
    }

    // emission(t, out[states]); transition(t, out[states x states]) with out[i * states + j]
    // the score of moving from state i at t - 1 to state j at t. path (one entry per frame)
    // holds the states before the search and receives the best path; a frame no segment
    // reaches keeps its state. Returns the final frame's best score.
    template <class Emission, class Transition>
    double run(double weight, Emission emission, Transition transition, std::span<int32_t> path,
               const MessageSink &sink)
    {
        // Frame 0 is written unconditionally below, so empty searches and short paths must leave
        // here. The path then stays as the caller filled it, and the 0.0 is not a score.
        if (frames_ == 0 || states_ == 0 || path.size() < static_cast<size_t>(frames_))
            return 0.0;
        const size_t s = static_cast<size_t>(states_);
        emission(0, std::span<double>(emission_));
        for (size_t j = 0; j < s; ++j) {
            previous_[j] = emission_[j];
            previousStart_[j] = 0;
        }
        best_[0] = 0;
        bestStart_[0] = 0;

        for (int t = 1; t < frames_; ++t) {
            emission(t, std::span<double>(emission_));
            transition(t, std::span<double>(transition_));
            // b is the best state of the frame before. A state is entered either from itself or
            // from b, not from every predecessor, so the loop below grows with the number of
            // states, although the callback still fills the whole matrix.
            const size_t b = static_cast<size_t>(best_[static_cast<size_t>(t - 1)]);
            for (size_t j = 0; j < s; ++j) {
                const double stay = previous_[j] + weight * transition_[j * s + j];
                const double move = previous_[b] + weight * transition_[b * s + j];
                // A tie counts as staying. For j equal to b both sums are the same, so the best
                // state extends its segment instead of restarting it at t.
                if (stay >= move) {
                    current_[j] = emission_[j] + stay;
                    currentStart_[j] = previousStart_[j];
                } else {
                    current_[j] = emission_[j] + move;
                    // A move opens a new segment at t. The state it came from needs no record of
                    // its own, because back-tracking finds it as best_[t - 1].
                    currentStart_[j] = t;
                }
            }
            int bestState = -1;
            double bestScore = kNoScore;
            // The comparison is strict, so of several states with equal scores the lowest-numbered
            // one wins.
            for (size_t j = 0; j < s; ++j) {
                if (current_[j] > bestScore) {
                    bestScore = current_[j];
                    bestState = static_cast<int>(j);
                }
            }
            if (bestState < 0) {
                // Only with non-finite input: keep following the previous best state.
                sink.message(10, "ERROR: error finding best class\n");
                bestState = static_cast<int>(b);
            }
            best_[static_cast<size_t>(t)] = bestState;
            // Must be read before the swap below, which puts the starts of an older frame into
            // currentStart_.
            bestStart_[static_cast<size_t>(t)] = currentStart_[static_cast<size_t>(bestState)];
            // The frame just scored becomes the previous one without copying. After the last frame
            // previous_ therefore holds the final scores, which the return statement relies on.
            std::swap(previous_, current_);
            std::swap(previousStart_, currentStart_);
        }

        const size_t last = static_cast<size_t>(frames_ - 1);
        int e = bestStart_[last];
        for (int t = e; t < frames_; ++t)
            path[static_cast<size_t>(t)] = best_[last];
        // Walks the segments backwards; the frame before a segment names the state and start of
        // the one preceding it. With 6 frames, bestStart_[5] = 4 and bestStart_[3] = 1, frames 4
        // and 5 take best_[5], frames 1 to 3 take best_[3], and the walk stops with frame 0 as the
        // caller set it.
        while (e >= 2) {
            const int q = bestStart_[static_cast<size_t>(e - 1)];
            for (int t = q; t < e; ++t)
                path[static_cast<size_t>(t)] = best_[static_cast<size_t>(e - 1)];
            e = q;
        }
        return previous_[static_cast<size_t>(best_[last])];
    }

private:
    int states_;
    int frames_;
    // Per state, the score of the best path ending there, for the last finished frame and for the
    // one being computed.
    std::vector<double> previous_;
    std::vector<double> current_;
    // Per state, the frame at which its current segment began; swapped together with the scores so
    // that both describe the same frame.
    std::vector<int32_t> previousStart_;
    std::vector<int32_t> currentStart_;
    // Per frame, the winning state and the start of its segment. These two are all that
    // back-tracking reads.
    std::vector<int32_t> best_;
    std::vector<int32_t> bestStart_;
    std::vector<double> emission_;
    // Row-major, with the state left as the row and the state entered as the column.
    std::vector<double> transition_;
};

} // namespace

DelayPathSmoothing::DelayPathSmoothing(DelayCandidates &candidates, const DelayEstimationParams &params,
                                       const MessageSink &sink)
    : candidates_(candidates)
    , params_(params)
    , sink_(sink)
{
}

// Largest jump between any of the first `positions` candidates of window t - 1 and those of window
// t. Needs t >= 1 and no more positions than there are candidates. The difference is taken in 64
// bits because two int32_t delays can lie further apart than an int32_t holds.
int64_t DelayPathSmoothing::maxCandidateDistance(int c, int t, int positions) const
{
    const std::span<const int32_t> now = std::as_const(candidates_).delays(c, t);
    const std::span<const int32_t> before = std::as_const(candidates_).delays(c, t - 1);
    int64_t dmax = 0;
    for (size_t i = 0; i < static_cast<size_t>(positions); ++i)
        for (size_t j = 0; j < static_cast<size_t>(positions); ++j)
            dmax = std::max<int64_t>(dmax, std::llabs(static_cast<int64_t>(now[j]) - before[i]));
    return dmax;
}

// Fills a positions x positions matrix, rows for window t - 1 and columns for window t, in the
// layout ViterbiSearch::run() expects. dmax must be at least the largest distance among these
// candidates, or the logarithm's argument can reach zero or below.
void DelayPathSmoothing::candidateTransitions(int c, int t, int positions, double dmax, std::span<double> out) const
{
    const std::span<const int32_t> now = std::as_const(candidates_).delays(c, t);
    const std::span<const int32_t> before = std::as_const(candidates_).delays(c, t - 1);
    const size_t p = static_cast<size_t>(positions);
    for (size_t i = 0; i < p; ++i) {
        for (size_t j = 0; j < p; ++j) {
            const double d = static_cast<double>(std::llabs(static_cast<int64_t>(now[j]) - before[i]));
            // Near moves cost little and far ones more. With dmax = 9, distance 0 gives
            // log10(10/11), about -0.04, and distance 9 gives log10(1/11), about -1.04. The added
            // 1 keeps the farthest move finite, and the added 2 keeps the divisor above zero when
            // dmax is 0.
            out[i * p + j] = std::log10((dmax + 1.0 - d) / (dmax + 2.0));
        }
    }
}

// Searches each channel on its own over all its candidates and overwrites the first path with the
// result. A caller that needs the earlier path has to save it before calling again.
void DelayPathSmoothing::ViterbiPerChannel()
{
    const int channels = candidates_.channels();
    const int frames = candidates_.frames();
    const int nbest = candidates_.nbest();
    const double weight = params_.trans_weight_nbest;
    sink_.message(1, "\nTrans_weight selected to %f\n", weight);
    sink_.message(1, "Starting Viterbi with %d channels and %d N-best values per channel\n", channels, nbest);
    if (frames == 0)
        return;

    ViterbiSearch search(nbest, frames);
    for (int c = 0; c < channels; ++c) {
        sink_.message(1, "Computing Viterbi for channel %d\n", c);
        auto emission = [this, c](int t, std::span<double> out) {
            const std::span<const float> values = std::as_const(candidates_).values(c, t);
            double sum = 0.0;
            for (float value : values)
                sum += value;
            // Scores a candidate by its share of the window's sum: values 0.6, 0.2 and 0 give
            // log10(0.75), log10(0.25) and the empty score. A window of zeros is not divided by
            // its zero sum, since the positive test comes first.
            for (size_t k = 0; k < values.size(); ++k)
                out[k] = values[k] > 0.0f ? std::log10(values[k] / sum) : kEmptyCandidateScore;
        };
        auto transition = [this, c, nbest](int t, std::span<double> out) {
            candidateTransitions(c, t, nbest, static_cast<double>(maxCandidateDistance(c, t, nbest)), out);
        };
        const double score = search.run(weight, emission, transition, candidates_.firstPathOf(c), sink_);
        sink_.message(1, "   Segmentation Over with Viterbi score = %f\n", score);
    }
}

// Finds two paths per channel with the same search, the second with the first path's candidates
// hidden, then reorders each window so that the two chosen candidates come first. The joint search
// over positions 0 and 1 depends on that order.
void DelayPathSmoothing::ComputeBestPaths()
{
    const int channels = candidates_.channels();
    const int frames = candidates_.frames();
    const int nbest = candidates_.nbest();

    std::fflush(stdout);
    sink_.message(1, "Computing the 1st best delay\n");
    std::fflush(stdout);
    ViterbiPerChannel();

    // Hide each frame's first-path candidate and search again for the second path.
    const size_t cells = static_cast<size_t>(channels) * static_cast<size_t>(frames);
    // Both arrays are indexed by channel * frames + window. They carry the hidden values and the
    // first path across the second search, which overwrites the first path.
    std::vector<float> hidden(cells);
    std::vector<int32_t> first(cells);
    for (int c = 0; c < channels; ++c) {
        for (int t = 0; t < frames; ++t) {
            const size_t cell = static_cast<size_t>(c) * static_cast<size_t>(frames) + static_cast<size_t>(t);
            first[cell] = candidates_.firstPath(c, t);
            float &value = candidates_.values(c, t)[static_cast<size_t>(first[cell])];
            hidden[cell] = value;
            // A zero value gets the empty-candidate score in the emission, so the second search is
            // steered away from this candidate. It is not forbidden: with a single candidate it is
            // chosen again.
            value = 0.0f;
        }
    }

    std::fflush(stdout);
    sink_.message(1, "Computing the 2nd best delay\n");
    std::fflush(stdout);
    ViterbiPerChannel();
    sink_.message(1, "Done computing the 2nd best delay\n");

    // The second search left its result in the first path, so it is moved to the second path
    // before the saved one returns. The values are restored before the reordering below, while the
    // saved positions still point at the right candidates.
    for (int c = 0; c < channels; ++c) {
        for (int t = 0; t < frames; ++t) {
            const size_t cell = static_cast<size_t>(c) * static_cast<size_t>(frames) + static_cast<size_t>(t);
            candidates_.secondPath(c, t) = candidates_.firstPath(c, t);
            candidates_.firstPath(c, t) = first[cell];
            candidates_.values(c, t)[static_cast<size_t>(first[cell])] = hidden[cell];
        }
    }

    // Position 0 takes the first path's candidate, position 1 the second's, the others
    // follow in their order while positions remain.
    std::vector<int32_t> delays(static_cast<size_t>(nbest));
    std::vector<float> values(static_cast<size_t>(nbest));
    for (int c = 0; c < channels; ++c) {
        for (int t = 0; t < frames; ++t) {
            const std::span<int32_t> d = candidates_.delays(c, t);
            const std::span<float> v = candidates_.values(c, t);
            const size_t p1 = static_cast<size_t>(candidates_.firstPath(c, t));
            const size_t p2 = static_cast<size_t>(candidates_.secondPath(c, t));
            size_t placed = 0;
            delays[placed] = d[p1];
            values[placed++] = v[p1];
            // With one candidate per window there is no position 1 to fill. Otherwise, delays {10,
            // 20, 30, 40} with p1 = 2 and p2 = 0 become {30, 10, 20, 40}. If both paths chose the
            // same candidate it takes both positions, and the last of the others no longer fits.
            if (placed < d.size()) {
                delays[placed] = d[p2];
                values[placed++] = v[p2];
            }
            for (size_t k = 0; k < d.size() && placed < d.size(); ++k) {
                if (k == p1 || k == p2)
                    continue;
                delays[placed] = d[k];
                values[placed++] = v[k];
            }
            std::copy_n(delays.begin(), placed, d.begin());
            std::copy_n(values.begin(), placed, v.begin());
            // The first path's candidate now sits at position 0 in every window, so the path must
            // say so.
            candidates_.firstPath(c, t) = 0;
        }
    }
}

// Searches several channels together, a state being one candidate position per channel, so that
// their choices are scored as a whole. Reads the first `base` positions of each channel and
// rewrites its first path; when the search is refused, the paths stay as they were.
void DelayPathSmoothing::ViterbiJoint(int base, int channelCount, int firstChannel)
{
    const int frames = candidates_.frames();
    if (frames == 0 || channelCount < 1)
        return;
    // The loop stops once the limit is passed, so the product cannot overflow 64 bits. With base
    // 2, 12 channels give exactly 4096 states and are accepted, while 13 give 8192 and are
    // refused.
    int64_t states = 1;
    for (int c = 0; c < channelCount && states <= kMaxJointStates; ++c)
        states *= base;
    if (base < 1 || base > candidates_.nbest() || firstChannel < 0 || firstChannel + channelCount > candidates_.channels() ||
        states > kMaxJointStates) {
        PV_LOG_ERROR("DelayEstimator::ViterbiJoint: base {} over {} channels from {} cannot be searched", base,
                     channelCount, firstChannel);
        return;
    }
    const int s = static_cast<int>(states);
    // digits[state * channelCount + k]: the position of channel firstChannel + k, the first
    // channel being the most significant digit.
    std::vector<int> digits(static_cast<size_t>(s) * static_cast<size_t>(channelCount));
    // Splits each state number into base digits, last channel first. With base 2 and three
    // channels, state 6 becomes 1, 1, 0.
    for (int n = 0; n < s; ++n) {
        int rest = n;
        for (int k = channelCount - 1; k >= 0; --k) {
            digits[static_cast<size_t>(n * channelCount + k)] = rest % base;
            rest /= base;
        }
    }
    auto digit = [&](int state, int k) { return digits[static_cast<size_t>(state * channelCount + k)]; };

    auto emission = [&](int t, std::span<double> out) {
        for (int n = 0; n < s; ++n) {
            float score = 0.0f;
            for (int k = 0; k < channelCount; ++k) {
                const float value = std::as_const(candidates_).values(firstChannel + k, t)[static_cast<size_t>(digit(n, k))];
                if (value > 0.0f)
                    score += std::log10(value);
            }
            out[static_cast<size_t>(n)] = score;
        }
    };

    // Every channel's moves between its two paths count. (Leaving the last channel out, as
    // a count of channelCount - 1 would, lets that channel flip between its paths on the
    // correlation values alone, undoing the smoothing of its own search.)
    const size_t matrixSize = static_cast<size_t>(base) * static_cast<size_t>(base);
    std::vector<double> matrices(static_cast<size_t>(channelCount) * matrixSize);
    auto transition = [&](int t, std::span<double> out) {
        if (channelCount < 2) {
            std::fill(out.begin(), out.end(), 0.0);
            return;
        }
        // One dmax is shared by all channels, so a jump of a given length costs the same in each
        // of them.
        int64_t dmax = 0;
        for (int k = 0; k < channelCount; ++k)
            dmax = std::max(dmax, maxCandidateDistance(firstChannel + k, t, base));
        for (int k = 0; k < channelCount; ++k)
            candidateTransitions(firstChannel + k, t, base, static_cast<double>(dmax),
                                 std::span<double>(matrices).subspan(static_cast<size_t>(k) * matrixSize, matrixSize));
        // The logarithms were taken once per channel above, so each pair of joint states needs
        // only additions.
        for (int from = 0; from < s; ++from) {
            for (int to = 0; to < s; ++to) {
                double score = 0.0;
                for (int k = 0; k < channelCount; ++k)
                    score += matrices[static_cast<size_t>(k * base * base + digit(from, k) * base + digit(to, k))];
                out[static_cast<size_t>(from) * static_cast<size_t>(s) + static_cast<size_t>(to)] = score;
            }
        }
    };

    // The joint path starts from the positions the channels hold now.
    std::vector<int32_t> path(static_cast<size_t>(frames), 0);
    // Packs the positions into a state number, the reverse of the digit table: positions 1, 0, 1
    // with base 2 give 5. The clamp keeps a position outside the searched range from producing a
    // state that does not exist.
    for (int t = 0; t < frames; ++t) {
        int state = 0;
        for (int k = 0; k < channelCount; ++k)
            state = state * base + std::clamp(candidates_.firstPath(firstChannel + k, t), 0, base - 1);
        path[static_cast<size_t>(t)] = state;
    }
    ViterbiSearch search(s, frames);
    search.run(params_.trans_weight_multi, emission, transition, path, sink_);
    for (int t = 0; t < frames; ++t)
        for (int k = 0; k < channelCount; ++k)
            candidates_.firstPath(firstChannel + k, t) = digit(path[static_cast<size_t>(t)], k);
}

// The order matters: the per-channel searches put their two paths at positions 0 and 1, the joint
// search picks between those, and the overlap report reads that final choice.
void DelayPathSmoothing::ComputeOptimumDelays()
{
    ComputeBestPaths();
    ViterbiJoint(2, candidates_.channels(), 0);
    if (params_.do_output_overlap != 0)
        ComputeOverlap();
    sink_.message(1, "Finished computing optimum delays\n");
}

// Works forward from window 0, which is left as it is. Each window is compared with position 0 of
// the one before, already filtered, so a replacement influences the windows after it.
void DelayPathSmoothing::ApplySimpleFilter()
{
    const int32_t variance = params_.delay_variance;
    const int nbest = candidates_.nbest();
    for (int c = 0; c < candidates_.channels(); ++c) {
        for (int f = 1; f < candidates_.frames(); ++f) {
            const std::span<int32_t> delays = candidates_.delays(c, f);
            const std::span<float> values = candidates_.values(c, f);
            if (values[0] == 1.0f)
                continue;
            // Held in 64 bits so that adding or subtracting the variance cannot overflow.
            const int64_t previous = candidates_.delays(c, f - 1)[0];
            if ((delays[0] >= previous - variance && delays[0] <= previous + variance) || nbest < 2)
                continue;
            for (size_t k = 1; k < delays.size(); ++k) {
                // The first candidate in order that fits is taken, not the nearest. The bounds are
                // exclusive here but inclusive above: with previous = 100 and variance = 5, a
                // leading delay of 95 is kept, while a replacement must lie between 96 and 104.
                if (delays[k] > previous - variance && delays[k] < previous + variance) {
                    // Brings candidate k to the front and shifts the earlier ones back by one,
                    // keeping their order: {200, 300, 102, 400} with k = 2 becomes {102, 200, 300,
                    // 400}. The values get the same rotation so that each stays with its delay.
                    std::rotate(delays.begin(), delays.begin() + static_cast<ptrdiff_t>(k),
                                delays.begin() + static_cast<ptrdiff_t>(k) + 1);
                    std::rotate(values.begin(), values.begin() + static_cast<ptrdiff_t>(k),
                                values.begin() + static_cast<ptrdiff_t>(k) + 1);
                    candidates_.mark(c, f) += 2;
                    break;
                }
            }
        }
    }
}

// Reports stretches where the candidates that were not chosen score high across the channels. The
// outcome goes to the message sink; the candidates and their paths are only read.
void DelayPathSmoothing::ComputeOverlap()
{
    const int reference = params_.reference_channel;
    const int channels = candidates_.channels();
    const int frames = candidates_.frames();
    if (frames < 1 || channels < 2 || reference < 0 || reference >= channels) {
        PV_LOG_DEBUG("DelayEstimator::ComputeOverlap: needs a frame and a channel besides the reference");
        return;
    }
    std::vector<float> scores(static_cast<size_t>(frames), 0.0f);
    for (int f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            if (c == reference)
                continue;
            // The value of the candidate the joint search did not choose.
            const int other = candidates_.firstPath(c, f) != 0 ? 0 : std::min(1, candidates_.nbest() - 1);
            // With one candidate per window the index falls back to 0, so the chosen candidate
            // itself is averaged.
            sum += std::as_const(candidates_).values(c, f)[static_cast<size_t>(other)];
        }
        scores[static_cast<size_t>(f)] = sum / static_cast<float>(channels - 1);
    }
    std::vector<float> sorted = scores;
    std::sort(sorted.begin(), sorted.end());
    // Picks the score at 90 percent of the sorted list: index 90 of 100 windows. The upper bound
    // keeps the index inside the list.
    const float threshold = sorted[static_cast<size_t>(std::min(static_cast<int>(0.9 * frames), frames - 1))];
    sink_.message(1, "Xcorr at 90 percent : %f\n", static_cast<double>(threshold));

    // Windows on either side for averaging, rounded down: a scroll_size of 200 gives 2. The range
    // excludes its upper end, so with reach 2 and 10 windows, window 5 covers 3 to 6 and window 0
    // covers 0 and 1.
    const int reach = params_.scroll_size > 0 ? static_cast<int>(500.0 / params_.scroll_size) : 0;
    auto range = [&](int f) { return std::pair{std::max(f - reach, 0), std::min(f + reach, frames)}; };
    std::vector<int> flags(static_cast<size_t>(frames), 0);
    for (int f = 0; f < frames; ++f) {
        const auto [lo, hi] = range(f);
        // A reach of 0 makes the range empty; the flag then stays 0 and the division by its length
        // is avoided.
        if (hi > lo) {
            double sum = 0.0;
            for (int k = lo; k < hi; ++k)
                sum += scores[static_cast<size_t>(k)];
            flags[static_cast<size_t>(f)] = sum / (hi - lo) > threshold ? 1 : 0;
        }
        sink_.message(0, " %d", flags[static_cast<size_t>(f)]);
    }

    std::vector<int> marks(static_cast<size_t>(frames), 0);
    for (int f = 0; f < frames; ++f) {
        if (!flags[static_cast<size_t>(f)])
            continue;
        // A lone flagged window is dropped; one with a flagged neighbour marks its whole range.
        // With reach 1 and flags 0 1 0 0 1 1 0, windows 3, 4 and 5 are marked and window 1 is not.
        const bool neighbour = (f > 0 && flags[static_cast<size_t>(f - 1)]) ||
                               (f < frames - 1 && flags[static_cast<size_t>(f + 1)]);
        if (!neighbour)
            continue;
        const auto [lo, hi] = range(f);
        for (int k = lo; k < hi; ++k)
            marks[static_cast<size_t>(k)] = 1;
    }
    sink_.message(0, "============\n");
    for (int f = 1; f < frames; ++f)
        sink_.message(0, " %d", marks[static_cast<size_t>(f)]);
}

} // namespace pravelo::alignment
