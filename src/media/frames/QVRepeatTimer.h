#pragma once
// A timer on a worker thread: after each interval it calls onTick, at most repeatCount times, and
// stops early at the first tick that returns true. When a run ends (count used up, a tick returned
// true, or stop) it calls onFinished once with the last tick's result (false when no tick ran).
//
// Threads: start and stop may come from any thread and are serialised; the callables run on the
// worker ("repeat-timer") without any of the timer's locks held, so they may call fire, stop or isRunning. They
// must not destroy the timer; a start from inside a callable is refused.

#include "media/frames/QVFFThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace pravelo::media {

class QVRepeatTimer {
public:
    using TickCallback = std::function<bool()>;
    using FinishedCallback = std::function<void(bool success)>;

    QVRepeatTimer() = default;
    ~QVRepeatTimer(); // stops the run and joins the worker

    QVRepeatTimer(const QVRepeatTimer &) = delete;
    QVRepeatTimer &operator=(const QVRepeatTimer &) = delete;

    // Starts a run. Ignored (false) while a run is active, or when intervalMs < 1 or
    // repeatCount < 1. A worker left over from a run that ended by itself is joined first.
    bool start(int intervalMs, int repeatCount, TickCallback onTick, FinishedCallback onFinished);
    // Ends the run: the worker wakes from its wait without ticking, reports onFinished and is joined
    // (unless stop is called from the worker itself, whose thread the next start or the destructor
    // joins).
    void stop();
    bool isRunning() const;
    // Calls onTick at once, when one is set, ignoring its result.
    void fire();

private:
    void run();
    bool onWorker() const;

    std::unique_ptr<QVFFThread> worker_; // guarded by controlMutex_; absent when none
    std::condition_variable wakeup_;
    FinishedCallback onFinished_;   // guarded by waitMutex_
    TickCallback onTick_;           // guarded by waitMutex_
    std::atomic<bool> running_{false}; // cleared under waitMutex_ so that the worker's wait sees it
    std::mutex controlMutex_;       // serialises start and stop
    std::mutex waitMutex_;          // worker's wait; guards the callables and the run's settings
    int32_t intervalMs_ = 0;        // guarded by waitMutex_
    int32_t repeatCount_ = 1;       // guarded by waitMutex_; ticks left
};

} // namespace pravelo::media
