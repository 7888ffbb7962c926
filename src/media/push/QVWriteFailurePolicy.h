#pragma once
// Decides when failed writes end a push: at once for the codes of a dead connection (FFmpeg's exit,
// which the watchdog causes, end of stream, broken pipe, reset, ...), and after transient failures
// that last longer than kTransientLimitUs in a row. A success ends the run of failures.
//
// Threads: one instance belongs to the thread that writes.

#include <cstdint>

namespace pravelo::media {

class QVWriteFailurePolicy {
public:
    static constexpr int64_t kTransientLimitUs = 2'000'000;

    static bool isFatalCode(int errorCode);
    // True when this failure ends the push.
    bool onFailure(int errorCode, int64_t nowUs);
    void onSuccess() { firstFailureUs_ = -1; }

private:
    int64_t firstFailureUs_ = -1; // start of the current run of transient failures
};

} // namespace pravelo::media
