/*
 * Grades a window of samples by the mean squared distance of their frame rates from the nominal
 * rate. evaluate adds to a good or an unstable tally, and reportState clears both once a grade
 * goes out. restartWindow leaves the tallies alone, so they build up over many windows.
 */
#include "media/stream/NetworkDetector.h"

namespace pravelo::media {

NetworkDetector::NetworkState NetworkDetector::reportState(NetworkState state)
{
    unstableCount_ = 0;
    goodCount_ = 0;
    return state;
}

NetworkDetector::NetworkState NetworkDetector::evaluate()
{
    if (samples_.empty() || expectedFps_ < 1)
        return NoChange;
    const auto n = static_cast<int64_t>(samples_.size());
    double bitrateSum = 0.0;
    int64_t fpsSum = 0;
    double squares = 0.0;
    for (const Sample &sample : samples_) {
        bitrateSum += sample.bitrate;
        fpsSum += sample.fps;
        // Against the nominal rate, not the window's mean: a steady but low rate is a poor link too.
        const double delta = static_cast<double>(sample.fps) - static_cast<double>(expectedFps_);
        squares += delta * delta;
    }
    meanBitrate_ = bitrateSum / static_cast<double>(n);
    meanFps_ = static_cast<int32_t>(fpsSum / n);
    const double deviation = squares / static_cast<double>(n);

    // With a nominal rate of 30, a steady 24 fps gives 36 and counts as good, 23 gives 49 and
    // counts as unstable, and 22 gives 64 and is reported poor at once.
    if (deviation < kUnstableDeviation) {
        if (++goodCount_ >= kGoodToReport)
            return reportState(Good);
        return NoChange;
    }
    ++unstableCount_;
    if (deviation >= kSevereDeviation || unstableCount_ >= kUnstableToReport)
        return reportState(Poor);
    return NoChange;
}

void NetworkDetector::restartWindow(int64_t nowUs)
{
    meanBitrate_ = 0.0;
    meanFps_ = 0;
    samples_.clear();
    evalStart_ = nowUs;
}

} // namespace pravelo::media
