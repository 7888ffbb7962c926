#pragma once
// The bounded hand-off between the mixer's threads, and the doorbell its idle threads sleep on.
//
// Thread contract: every operation may be called from any thread; one mutex per queue guards
// its items. Items leave the queue by move, and everything a call removes is handed back to the
// caller, so nothing is released under the queue's lock.
//
// A queue may ring a Doorbell on every change (insert, removal, clear, stop). A thread that waits
// for a condition spanning several queues (the collect thread: a source with enough packets AND
// room downstream) reads the bell's count, tests its condition, and sleeps until the count moves.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pravelo::output {

class Doorbell {
public:
    // The number of rings so far; pass it to waitAfter after testing the condition.
    uint64_t rings() const
    {
        std::lock_guard lock(mutex_);
        return rings_;
    }

    void ring()
    {
        {
            std::lock_guard lock(mutex_);
            ++rings_;
        }
        changed_.notify_all();
    }

    // Sleeps until a ring after `seen`, or until the bell is closed.
    void waitAfter(uint64_t seen)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || rings_ != seen; });
    }

    // As waitAfter, but never past `deadline`.
    void waitAfterUntil(uint64_t seen, std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline, [&] { return closed_ || rings_ != seen; });
    }

    // Wakes every sleeper for good: a closed bell never blocks.
    void close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t rings_ = 0;  // guarded by mutex_
    bool closed_ = false; // guarded by mutex_
};

template <typename T>
class BlockingQueue {
public:
    // What takeHead's chooser decides for the item at the head.
    enum class Head { Take, Drop, Leave };

    // bell (borrowed, may be null) is rung on every change.
    explicit BlockingQueue(int capacity, Doorbell *bell = nullptr)
        : capacity_(capacity)
        , bell_(bell)
    {
    }
    BlockingQueue(const BlockingQueue &) = delete;
    BlockingQueue &operator=(const BlockingQueue &) = delete;

    // Waits while full and running. False (the item is dropped) once the queue is stopped.
    bool Push(T item)
    {
        {
            std::unique_lock lock(mutex_);
            notFull_.wait(lock, [&] { return !running_ || static_cast<int>(items_.size()) < capacity_; });
            if (!running_)
                return false;
            items_.push_back(std::move(item));
        }
        changed(notEmpty_);
        return true;
    }

    // Never waits: a full queue first gives up its oldest items, maxDropped of them (fewer when
    // it empties first),
    // which are appended to `dropped` for the caller to release.
    void PushDropOldest(T item, std::vector<T> &dropped, int maxDropped)
    {
        {
            std::lock_guard lock(mutex_);
            if (static_cast<int>(items_.size()) >= capacity_) {
                // Room for several at once, so a lasting overflow drops in steps, not per packet.
                for (int n = 0; n < maxDropped && !items_.empty(); ++n) {
                    dropped.push_back(std::move(items_.front()));
                    items_.pop_front();
                }
            }
            items_.push_back(std::move(item));
        }
        changed(notEmpty_);
    }

    // Waits while empty and running; nothing once the queue is stopped and empty.
    std::optional<T> Pop()
    {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return !running_ || !items_.empty(); });
        return popLocked(lock);
    }

    // The head item if there is one, without waiting.
    std::optional<T> TryPop()
    {
        std::unique_lock lock(mutex_);
        return popLocked(lock);
    }

    // A copy of the head item (for shared handles), or a default item when empty.
    T Peek() const
    {
        std::lock_guard lock(mutex_);
        return items_.empty() ? T{} : items_.front();
    }

    // Looks at the head with choose(const T &) under the lock: Drop moves it into `dropped` and
    // looks at the next one, Take removes and returns it, Leave (or an empty queue) returns nothing.
    // The look and the removal are one step, so no producer can drop the item in between.
    template <typename Choose>
    std::optional<T> takeHead(Choose &&choose, std::vector<T> &dropped)
    {
        std::optional<T> taken;
        bool removed = false;
        {
            std::lock_guard lock(mutex_);
            while (!items_.empty()) {
                const Head head = choose(static_cast<const T &>(items_.front()));
                if (head == Head::Leave)
                    break;
                removed = true;
                if (head == Head::Take) {
                    taken = std::move(items_.front());
                    items_.pop_front();
                    break;
                }
                dropped.push_back(std::move(items_.front()));
                items_.pop_front();
            }
        }
        if (removed)
            changed(notFull_);
        return taken;
    }

    int Count() const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(items_.size());
    }
    bool Empty() const { return Count() == 0; }
    bool Full() const { return Count() >= capacity_; }
    int capacity() const { return capacity_; }

    // Removes every item (handed back to the caller to release). A stopped queue stays stopped,
    // so a flush racing with shutdown never re-arms a queue a thread is about to wait on.
    std::vector<T> Reset()
    {
        std::vector<T> removed;
        {
            std::lock_guard lock(mutex_);
            removed.reserve(items_.size());
            for (T &item : items_)
                removed.push_back(std::move(item));
            items_.clear();
        }
        changed(notFull_);
        return removed;
    }

    // Wakes every waiter; Push then refuses and Pop returns what is left, then nothing.
    void Stop()
    {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        notFull_.notify_all();
        changed(notEmpty_);
    }

private:
    std::optional<T> popLocked(std::unique_lock<std::mutex> &lock)
    {
        if (items_.empty())
            return std::nullopt;
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        lock.unlock();
        changed(notFull_);
        return item;
    }

    void changed(std::condition_variable &signal)
    {
        signal.notify_all();
        if (bell_)
            bell_->ring();
    }

    const int capacity_;
    Doorbell *const bell_; // borrowed; outlives the queue
    mutable std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<T> items_; // guarded by mutex_
    bool running_ = true; // guarded by mutex_
};

} // namespace pravelo::output
