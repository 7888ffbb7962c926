#pragma once
// Grades a pulled stream's link from the steadiness of its frame rate. The stream observer feeds
// it one (bitrate, fps) sample per one-second report and asks it to evaluate every ten seconds; an
// evaluation compares the window's frame rates with the stream's nominal rate.
//
// Threads: used only by the thread that counts the stream's packets.

#include <cstdint>
#include <vector>

namespace pravelo::media {

class NetworkDetector {
public:
    // Link grading handed to quality callables; only Good and Poor are ever reported.
    enum NetworkState : int32_t { NoChange = 0, Good = 1, Poor = 2 };

    struct Sample {
        double bitrate; // megabits in the one-second window
        int32_t fps;
    };

    // Mean squared deviation from the nominal rate below which a window is graded good; at or
    // above kSevereDeviation one window is enough to report a poor link.
    static constexpr double kUnstableDeviation = 40.0;
    static constexpr double kSevereDeviation = 60.0;
    static constexpr int kGoodToReport = 26;
    static constexpr int kUnstableToReport = 6;

    // Grades the current samples. Good after kGoodToReport good gradings, Poor after one severe or
    // kUnstableToReport unstable gradings, NoChange otherwise or when there are no samples or no
    // nominal rate. The counters survive until a state is reported. Leaves the means of the window
    // in meanBitrate() and meanFps().
    NetworkState evaluate();
    void setExpectedFps(int fps) { expectedFps_ = fps; }
    int expectedFps() const { return expectedFps_; }

    // The evaluation window that the observer fills.
    void addSample(double bitrate, int fps) { samples_.push_back({bitrate, fps}); }
    const std::vector<Sample> &samples() const { return samples_; }
    int64_t evalStart() const { return evalStart_; }
    void setEvalStart(int64_t us) { evalStart_ = us; }
    // Clears the means and the samples and begins a new window at nowUs.
    void restartWindow(int64_t nowUs);

    double meanBitrate() const { return meanBitrate_; }
    int meanFps() const { return meanFps_; }
    int unstableCount() const { return unstableCount_; }
    int goodCount() const { return goodCount_; }

private:
    NetworkState reportState(NetworkState state);

    std::vector<Sample> samples_;
    int64_t evalStart_ = 0; // microseconds; 0 = not started
    int32_t expectedFps_ = 0;
    double meanBitrate_ = 0.0;
    int32_t meanFps_ = 0;
    int32_t unstableCount_ = 0;
    int32_t goodCount_ = 0;
};

} // namespace pravelo::media
