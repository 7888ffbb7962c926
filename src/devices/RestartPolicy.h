#pragma once
// How often a lost camera stream is started again: every lost state (any non-zero connection
// state) allows one restart while fewer than kMaxRestarts ran in a row; a connected state or an
// accepted stream request (reset) allows kMaxRestarts more. A stream that keeps failing is thus
// started kMaxRestarts times and then left stopped.
//
// Threads: any; the count is atomic (readers on other threads see it as connectTimes).

#include <atomic>

namespace pravelo::devices {

class RestartPolicy {
public:
    static constexpr int kMaxRestarts = 6;

    // True when the stream should be started again for this state; counts that restart.
    bool onState(int state)
    {
        if (state == 0) {
            reset();
            return false;
        }
        int count = restarts_.load();
        while (count < kMaxRestarts) {
            if (restarts_.compare_exchange_weak(count, count + 1))
                return true;
        }
        return false;
    }
    void reset() { restarts_.store(0); }
    // Restarts since the stream was last good.
    int restarts() const { return restarts_.load(); }

private:
    std::atomic<int> restarts_{0};
};

} // namespace pravelo::devices
