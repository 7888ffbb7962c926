// Smoothing of the delay paths over the analysis windows of one batch: which candidate each
// channel follows in each window (Viterbi searches), and the two optional alternatives
// (the simple filter and the overlap report).

#include "output/alignment/DelayEstimator.h"

#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qv::alignment {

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
    // the score of moving from state i at t - 1 to state j at t. path holds the states
    // before the search and receives the best path; a frame no segment reaches keeps its
    // state. Returns the final frame's best score.
    template <class Emission, class Transition>
    double run(double weight, Emission emission, Transition transition, int32_t *path, const MessageSink &sink)
    {
        if (frames_ == 0 || states_ == 0)
            return 0.0;
        const size_t s = static_cast<size_t>(states_);
        emission(0, emission_.data());
        for (size_t j = 0; j < s; ++j) {
            previous_[j] = emission_[j];
            previousStart_[j] = 0;
        }
        best_[0] = 0;
        bestStart_[0] = 0;

        for (int t = 1; t < frames_; ++t) {
            emission(t, emission_.data());
            transition(t, transition_.data());
            const size_t b = static_cast<size_t>(best_[static_cast<size_t>(t - 1)]);
            for (size_t j = 0; j < s; ++j) {
                const double stay = previous_[j] + weight * transition_[j * s + j];
                const double move = previous_[b] + weight * transition_[b * s + j];
                if (stay >= move) {
                    current_[j] = emission_[j] + stay;
                    currentStart_[j] = previousStart_[j];
                } else {
                    current_[j] = emission_[j] + move;
                    currentStart_[j] = t;
                }
            }
            int bestState = -1;
            double bestScore = kNoScore;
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
            bestStart_[static_cast<size_t>(t)] = currentStart_[static_cast<size_t>(bestState)];
            std::swap(previous_, current_);
            std::swap(previousStart_, currentStart_);
        }

        const size_t last = static_cast<size_t>(frames_ - 1);
        int e = bestStart_[last];
        for (int t = e; t < frames_; ++t)
            path[t] = best_[last];
        while (e >= 2) {
            const int q = bestStart_[static_cast<size_t>(e - 1)];
            for (int t = q; t < e; ++t)
                path[t] = best_[static_cast<size_t>(e - 1)];
            e = q;
        }
        return previous_[static_cast<size_t>(best_[last])];
    }

private:
    int states_;
    int frames_;
    std::vector<double> previous_;
    std::vector<double> current_;
    std::vector<int32_t> previousStart_;
    std::vector<int32_t> currentStart_;
    std::vector<int32_t> best_;
    std::vector<int32_t> bestStart_;
    std::vector<double> emission_;
    std::vector<double> transition_;
};

} // namespace

int64_t DelayEstimator::maxCandidateDistance(int c, int t, int positions) const
{
    const int32_t *now = candidateDelays(c, t);
    const int32_t *before = candidateDelays(c, t - 1);
    int64_t dmax = 0;
    for (int i = 0; i < positions; ++i)
        for (int j = 0; j < positions; ++j)
            dmax = std::max<int64_t>(dmax, std::llabs(static_cast<int64_t>(now[j]) - before[i]));
    return dmax;
}

void DelayEstimator::candidateTransitions(int c, int t, int positions, double dmax, double *out) const
{
    const int32_t *now = candidateDelays(c, t);
    const int32_t *before = candidateDelays(c, t - 1);
    for (int i = 0; i < positions; ++i) {
        for (int j = 0; j < positions; ++j) {
            const double d = static_cast<double>(std::llabs(static_cast<int64_t>(now[j]) - before[i]));
            out[i * positions + j] = std::log10((dmax + 1.0 - d) / (dmax + 2.0));
        }
    }
}

void DelayEstimator::ViterbiPerChannel()
{
    const double weight = params_.trans_weight_nbest;
    sink_.message(1, "\nTrans_weight selected to %f\n", weight);
    sink_.message(1, "Starting Viterbi with %d channels and %d N-best values per channel\n", channels_, nbest_);
    if (frames_ == 0)
        return;

    ViterbiSearch search(nbest_, frames_);
    for (int c = 0; c < channels_; ++c) {
        sink_.message(1, "Computing Viterbi for channel %d\n", c);
        auto emission = [this, c](int t, double *out) {
            const float *values = candidateValues(c, t);
            double sum = 0.0;
            for (int k = 0; k < nbest_; ++k)
                sum += values[k];
            for (int k = 0; k < nbest_; ++k)
                out[k] = values[k] > 0.0f ? std::log10(values[k] / sum) : kEmptyCandidateScore;
        };
        auto transition = [this, c](int t, double *out) {
            candidateTransitions(c, t, nbest_, static_cast<double>(maxCandidateDistance(c, t, nbest_)), out);
        };
        const double score = search.run(weight, emission, transition, &firstPath_[index(c, 0)], sink_);
        sink_.message(1, "   Segmentation Over with Viterbi score = %f\n", score);
    }
}

void DelayEstimator::ComputeBestPaths()
{
    std::fflush(stdout);
    sink_.message(1, "Computing the 1st best delay\n");
    std::fflush(stdout);
    ViterbiPerChannel();

    // Hide each frame's first-path candidate and search again for the second path.
    std::vector<float> hidden(firstPath_.size());
    for (int c = 0; c < channels_; ++c) {
        for (int t = 0; t < frames_; ++t) {
            float &value = candidateValues(c, t)[firstPath(c, t)];
            hidden[index(c, t)] = value;
            value = 0.0f;
        }
    }
    const std::vector<int32_t> first = firstPath_;

    std::fflush(stdout);
    sink_.message(1, "Computing the 2nd best delay\n");
    std::fflush(stdout);
    ViterbiPerChannel();
    sink_.message(1, "Done computing the 2nd best delay\n");

    secondPath_ = firstPath_;
    firstPath_ = first;
    for (int c = 0; c < channels_; ++c)
        for (int t = 0; t < frames_; ++t)
            candidateValues(c, t)[firstPath(c, t)] = hidden[index(c, t)];

    // Position 0 takes the first path's candidate, position 1 the second's, the others
    // follow in their order while positions remain.
    std::vector<int32_t> delays(static_cast<size_t>(nbest_));
    std::vector<float> values(static_cast<size_t>(nbest_));
    for (int c = 0; c < channels_; ++c) {
        for (int t = 0; t < frames_; ++t) {
            int32_t *d = candidateDelays(c, t);
            float *v = candidateValues(c, t);
            const int p1 = firstPath(c, t);
            const int p2 = secondPath(c, t);
            int placed = 0;
            delays[placed] = d[p1];
            values[placed++] = v[p1];
            if (placed < nbest_) {
                delays[static_cast<size_t>(placed)] = d[p2];
                values[static_cast<size_t>(placed++)] = v[p2];
            }
            for (int k = 0; k < nbest_ && placed < nbest_; ++k) {
                if (k == p1 || k == p2)
                    continue;
                delays[static_cast<size_t>(placed)] = d[k];
                values[static_cast<size_t>(placed++)] = v[k];
            }
            std::copy(delays.begin(), delays.begin() + placed, d);
            std::copy(values.begin(), values.begin() + placed, v);
            firstPath(c, t) = 0;
        }
    }
}

void DelayEstimator::ViterbiJoint(int base, int channelCount, int firstChannel)
{
    if (frames_ == 0 || channelCount < 1)
        return;
    int64_t states = 1;
    for (int c = 0; c < channelCount && states <= kMaxJointStates; ++c)
        states *= base;
    if (base < 1 || base > nbest_ || firstChannel < 0 || firstChannel + channelCount > channels_ ||
        states > kMaxJointStates) {
        PV_LOG_ERROR("DelayEstimator::ViterbiJoint: base {} over {} channels from {} cannot be searched", base,
                     channelCount, firstChannel);
        return;
    }
    const int s = static_cast<int>(states);
    // digits[state * channelCount + k]: the position of channel firstChannel + k, the first
    // channel being the most significant digit.
    std::vector<int> digits(static_cast<size_t>(s) * static_cast<size_t>(channelCount));
    for (int n = 0; n < s; ++n) {
        int rest = n;
        for (int k = channelCount - 1; k >= 0; --k) {
            digits[static_cast<size_t>(n * channelCount + k)] = rest % base;
            rest /= base;
        }
    }
    auto digit = [&](int state, int k) { return digits[static_cast<size_t>(state * channelCount + k)]; };

    auto emission = [&](int t, double *out) {
        for (int n = 0; n < s; ++n) {
            float score = 0.0f;
            for (int k = 0; k < channelCount; ++k) {
                const float value = candidateValues(firstChannel + k, t)[digit(n, k)];
                if (value > 0.0f)
                    score += std::log10(value);
            }
            out[n] = score;
        }
    };

    // Every channel's moves between its two paths count. (Leaving the last channel out, as
    // a count of channelCount - 1 would, lets that channel flip between its paths on the
    // correlation values alone, undoing the smoothing of its own search.)
    std::vector<double> matrices(static_cast<size_t>(channelCount) * static_cast<size_t>(base * base));
    auto transition = [&](int t, double *out) {
        if (channelCount < 2) {
            std::fill_n(out, static_cast<size_t>(s) * static_cast<size_t>(s), 0.0);
            return;
        }
        int64_t dmax = 0;
        for (int k = 0; k < channelCount; ++k)
            dmax = std::max(dmax, maxCandidateDistance(firstChannel + k, t, base));
        for (int k = 0; k < channelCount; ++k)
            candidateTransitions(firstChannel + k, t, base, static_cast<double>(dmax),
                                 &matrices[static_cast<size_t>(k * base * base)]);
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
    std::vector<int32_t> path(static_cast<size_t>(frames_), 0);
    for (int t = 0; t < frames_; ++t) {
        int state = 0;
        for (int k = 0; k < channelCount; ++k)
            state = state * base + std::clamp(firstPath(firstChannel + k, t), 0, base - 1);
        path[static_cast<size_t>(t)] = state;
    }
    ViterbiSearch search(s, frames_);
    search.run(params_.trans_weight_multi, emission, transition, path.data(), sink_);
    for (int t = 0; t < frames_; ++t)
        for (int k = 0; k < channelCount; ++k)
            firstPath(firstChannel + k, t) = digit(path[static_cast<size_t>(t)], k);
}

void DelayEstimator::ComputeOptimumDelays()
{
    ComputeBestPaths();
    ViterbiJoint(2, channels_, 0);
    if (params_.do_output_overlap != 0)
        ComputeOverlap();
    sink_.message(1, "Finished computing optimum delays\n");
}

void DelayEstimator::ApplySimpleFilter()
{
    const int32_t variance = params_.delay_variance;
    for (int c = 0; c < channels_; ++c) {
        for (int f = 1; f < frames_; ++f) {
            int32_t *delays = candidateDelays(c, f);
            float *values = candidateValues(c, f);
            if (values[0] == 1.0f)
                continue;
            const int64_t previous = candidateDelays(c, f - 1)[0];
            if ((delays[0] >= previous - variance && delays[0] <= previous + variance) || nbest_ < 2)
                continue;
            for (int k = 1; k < nbest_; ++k) {
                if (delays[k] > previous - variance && delays[k] < previous + variance) {
                    std::rotate(delays, delays + k, delays + k + 1);
                    std::rotate(values, values + k, values + k + 1);
                    frameMark(c, f) += 2;
                    break;
                }
            }
        }
    }
}

void DelayEstimator::ComputeOverlap()
{
    const int reference = params_.reference_channel;
    if (frames_ < 1 || channels_ < 2 || reference < 0 || reference >= channels_) {
        PV_LOG_DEBUG("DelayEstimator::ComputeOverlap: needs a frame and a channel besides the reference");
        return;
    }
    std::vector<float> scores(static_cast<size_t>(frames_), 0.0f);
    for (int f = 0; f < frames_; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels_; ++c) {
            if (c == reference)
                continue;
            // The value of the candidate the joint search did not choose.
            const int other = firstPath(c, f) != 0 ? 0 : std::min(1, nbest_ - 1);
            sum += candidateValues(c, f)[other];
        }
        scores[static_cast<size_t>(f)] = sum / static_cast<float>(channels_ - 1);
    }
    std::vector<float> sorted = scores;
    std::sort(sorted.begin(), sorted.end());
    const float threshold =
        sorted[static_cast<size_t>(std::min(static_cast<int>(0.9 * frames_), frames_ - 1))];
    sink_.message(1, "Xcorr at 90 percent : %f\n", static_cast<double>(threshold));

    const int reach = params_.scroll_size > 0 ? static_cast<int>(500.0 / params_.scroll_size) : 0;
    auto range = [&](int f) { return std::pair{std::max(f - reach, 0), std::min(f + reach, frames_)}; };
    std::vector<int> flags(static_cast<size_t>(frames_), 0);
    for (int f = 0; f < frames_; ++f) {
        const auto [lo, hi] = range(f);
        if (hi > lo) {
            double sum = 0.0;
            for (int k = lo; k < hi; ++k)
                sum += scores[static_cast<size_t>(k)];
            flags[static_cast<size_t>(f)] = sum / (hi - lo) > threshold ? 1 : 0;
        }
        sink_.message(0, " %d", flags[static_cast<size_t>(f)]);
    }

    std::vector<int> marks(static_cast<size_t>(frames_), 0);
    for (int f = 0; f < frames_; ++f) {
        if (!flags[static_cast<size_t>(f)])
            continue;
        const bool neighbour = (f > 0 && flags[static_cast<size_t>(f - 1)]) ||
                               (f < frames_ - 1 && flags[static_cast<size_t>(f + 1)]);
        if (!neighbour)
            continue;
        const auto [lo, hi] = range(f);
        for (int k = lo; k < hi; ++k)
            marks[static_cast<size_t>(k)] = 1;
    }
    sink_.message(0, "============\n");
    for (int f = 1; f < frames_; ++f)
        sink_.message(0, " %d", marks[static_cast<size_t>(f)]);
}

} // namespace qv::alignment
