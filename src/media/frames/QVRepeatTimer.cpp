#include "media/frames/QVRepeatTimer.h"

#include "platform/Log.h"

#include <chrono>

namespace pravelo::media {

QVRepeatTimer::~QVRepeatTimer()
{
    stop();
    std::lock_guard lock(waitMutex_);
    onTick_ = nullptr;
    onFinished_ = nullptr;
}

namespace {
// The timer whose worker runs on this thread, so that a callable calling back into its own timer
// is recognised without reading worker_ (which start may be writing at that moment).
thread_local const QVRepeatTimer *tlsWorkerOf = nullptr;
} // namespace

bool QVRepeatTimer::onWorker() const { return tlsWorkerOf == this; }

bool QVRepeatTimer::start(int intervalMs, int repeatCount, TickCallback onTick, FinishedCallback onFinished)
{
    if (onWorker()) {
        // Its own worker cannot be joined from here, and a stop on another thread may be joining it.
        PV_LOG_WARN("QVRepeatTimer::start: refused from the timer's own callable");
        return false;
    }
    std::lock_guard control(controlMutex_);
    if (running_ || intervalMs < 1 || repeatCount < 1)
        return false;
    // A run that ended by itself leaves its worker behind; never replace a thread unjoined.
    if (worker_) {
        worker_->join();
        worker_.reset();
    }
    {
        std::lock_guard lock(waitMutex_);
        intervalMs_ = intervalMs;
        onFinished_ = std::move(onFinished);
        repeatCount_ = repeatCount;
        onTick_ = std::move(onTick);
    }
    // Set before the worker exists, so that a start right after this one sees the run.
    running_ = true;
    worker_ = QVFFThread::startNamed("repeat-timer", [this] { run(); });
    if (!worker_) {
        PV_LOG_ERROR("QVRepeatTimer::start: thread constructor failed: {}", "repeat-timer");
        running_ = false;
        std::lock_guard lock(waitMutex_);
        onTick_ = nullptr;
        onFinished_ = nullptr;
        return false;
    }
    return true;
}

void QVRepeatTimer::stop()
{
    if (onWorker()) {
        // From a callable: end the run; the worker is joined by the next start or the destructor.
        // controlMutex_ is not taken: a stop on another thread may hold it while joining us.
        std::lock_guard lock(waitMutex_);
        running_ = false;
        return;
    }
    std::lock_guard control(controlMutex_);
    {
        // Cleared under waitMutex_ so that the worker cannot miss the wake-up between its test
        // of running_ and its wait.
        std::lock_guard lock(waitMutex_);
        running_ = false;
    }
    wakeup_.notify_all();
    // Joined, not destroyed: a worker that has not begun yet still reports onFinished.
    if (worker_)
        worker_->join();
}

bool QVRepeatTimer::isRunning() const { return running_; }

void QVRepeatTimer::fire()
{
    TickCallback tick;
    {
        std::lock_guard lock(waitMutex_);
        tick = onTick_;
    }
    if (tick)
        tick();
}

void QVRepeatTimer::run()
{
    tlsWorkerOf = this;
    bool success = false;
    std::unique_lock lock(waitMutex_);
    while (running_) {
        if (intervalMs_ >= 1)
            wakeup_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return !running_; });
        if (!running_)
            break;
        TickCallback tick = onTick_;
        lock.unlock();
        const bool done = tick ? tick() : false;
        lock.lock();
        success = done;
        if (done)
            running_ = false;
        if (repeatCount_-- < 2)
            running_ = false;
    }
    FinishedCallback finished = std::move(onFinished_);
    onFinished_ = nullptr;
    onTick_ = nullptr;
    lock.unlock();
    if (finished)
        finished(success);
}

} // namespace pravelo::media
