#pragma once
// Watchdog for blocking FFmpeg calls. The owner installs QVIOInterrupt::interruptCallback as the
// AVIOInterruptCB of its format context (with itself as opaque pointer), arms the watchdog with
// start() before a blocking open or read and disarms it with stop() afterwards; while armed, FFmpeg
// abandons the call once the timeout has passed or abort() was requested.
//
// Threads: start, stop and setTimeout run on the owner's worker around the call; check runs on
// whatever thread is inside the call; abort may come from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace pravelo::media {

class QVIOInterrupt {
public:
    QVIOInterrupt() = default;
    virtual ~QVIOInterrupt();

    QVIOInterrupt(const QVIOInterrupt &) = delete;
    QVIOInterrupt &operator=(const QVIOInterrupt &) = delete;

    // Arms the watchdog: the guarded call started at nowUs (FFmpeg's wall clock, av_gettime).
    // Clears timedOut and any earlier abort.
    virtual void start(int64_t nowUs);
    // Disarms the watchdog; timedOut keeps telling whether a check fired.
    virtual void stop();
    virtual int64_t startTime() const;
    virtual void setTimeout(int64_t us);
    virtual int64_t timeout() const;

    // Asks the guarded call to give up at its next check. Has no effect while disarmed, and the
    // next start clears it.
    void abort();
    // 1 to make FFmpeg abandon the blocking call (armed, and timed out or aborted), else 0.
    int check();
    bool isTimedOut() const;

    // AVIOInterruptCB function; opaque is the QVIOInterrupt. A null opaque never interrupts.
    static int interruptCallback(void *opaque);

    // Runs one blocking FFmpeg call with the watchdog armed around it (start, call, stop) and
    // returns the call's result. Runs on the owner's worker, like start and stop.
    template <typename Call>
    auto guarded(Call &&call)
    {
        start(checkClockUs());
        auto result = call();
        stop();
        return result;
    }

protected:
    // Clock of the check, microseconds (av_gettime); tests substitute a fake clock.
    virtual int64_t checkClockUs() const;

private:
    mutable std::mutex mutex_;      // guards startTime_, timeout_, armed_
    int64_t startTime_ = 0;         // guarded by mutex_
    int64_t timeout_ = 0;           // guarded by mutex_
    bool armed_ = false;            // guarded by mutex_
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> aborted_{false}; // set without the lock from any thread
};

} // namespace pravelo::media
