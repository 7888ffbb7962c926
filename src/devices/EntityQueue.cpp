/*
 * Runs posted tasks one at a time, in order, on a worker thread of its own. Picture and sound
 * tasks each have a limit on how many may wait, and the oldest of that kind makes room for a new
 * one; plain work is never dropped to make room. One mutex guards the task list, the waiting
 * counts and the drop counts, and tasks run outside it.
 */
#include "devices/EntityQueue.h"

#include "platform/Log.h"

#include <pthread.h>

#include <algorithm>
#include <future>

namespace pravelo::devices {

EntityQueue::EntityQueue(std::string threadName, std::size_t videoLimit, std::size_t audioLimit)
    : name_(std::move(threadName)), videoLimit_(videoLimit), audioLimit_(audioLimit)
{
    worker_ = std::thread([this] {
        // Linux allows thread names of 15 characters plus the terminator and rejects longer ones,
        // hence the cut.
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
        run();
    });
}

EntityQueue::~EntityQueue() { stop(); }

void EntityQueue::post(std::function<void()> work, Kind kind)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        if (kind == Kind::Video && waitingVideo_ >= videoLimit_)
            dropOldest(Kind::Video);
        else if (kind == Kind::Audio && waitingAudio_ >= audioLimit_)
            dropOldest(Kind::Audio);
        else if (kind != Kind::Work)
            dropping_ = false;
        tasks_.push_back({kind, std::move(work)});
        // The counts must change with the list under the same lock: run takes away what is added
        // here.
        waitingVideo_ += kind == Kind::Video;
        waitingAudio_ += kind == Kind::Audio;
    }
    wake_.notify_one();
}

void EntityQueue::dropOldest(Kind kind)
{
    const auto oldest = std::find_if(tasks_.begin(), tasks_.end(), [kind](const Task &t) { return t.kind == kind; });
    // Reached with a limit of 0 and nothing waiting; the new task is still queued, so 0 acts like
    // 1.
    if (oldest == tasks_.end())
        return;
    tasks_.erase(oldest);
    if (kind == Kind::Video) {
        --waitingVideo_;
        ++droppedVideo_;
    } else {
        --waitingAudio_;
        ++droppedAudio_;
    }
    if (!dropping_) {
        dropping_ = true;
        PV_LOG_WARN("{}: the consumers fall behind; dropping the oldest waiting {} (dropped so far: {} pictures, {} "
                    "sound blocks)",
                    name_, kind == Kind::Video ? "picture" : "sound block", droppedVideo_, droppedAudio_);
    }
}

void EntityQueue::flush()
{
    // The worker would otherwise wait for a task that only it can run.
    if (onWorker())
        return;
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        tasks_.push_back({Kind::Work, [done] { done->set_value(); }});
    }
    wake_.notify_one();
    // A stop discards the task, and the promise breaks: that ends the wait too.
    try {
        ran.get();
    } catch (const std::future_error &) {
    }
}

void EntityQueue::stop()
{
    std::deque<Task> discarded;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !worker_.joinable())
            return;
        stopping_ = true;
    }
    wake_.notify_all();
    // A task may call stop, but a thread cannot join itself; a later call from another thread,
    // such as the destructor's, does the join.
    if (worker_.joinable() && !onWorker())
        worker_.join();
    std::lock_guard lock(mutex_);
    discarded.swap(tasks_);
    waitingVideo_ = waitingAudio_ = 0;
    // `discarded` goes out of scope after the lock: its captures may take locks of their own.
}

void EntityQueue::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Checked before taking a task, so a stop leaves waiting tasks unrun; one already
            // running finishes first.
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            waitingVideo_ -= task.kind == Kind::Video;
            waitingAudio_ -= task.kind == Kind::Audio;
        }
        // Run without the lock, so the task itself can post more work.
        task.work();
    }
}

std::uint64_t EntityQueue::droppedVideo() const
{
    std::lock_guard lock(mutex_);
    return droppedVideo_;
}

std::uint64_t EntityQueue::droppedAudio() const
{
    std::lock_guard lock(mutex_);
    return droppedAudio_;
}

} // namespace pravelo::devices
