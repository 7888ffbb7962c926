#pragma once
// One callable slot that an owner sets and clears from one thread while a worker calls it from
// another. Every media class that hands frames, packets, states or reports to its owner keeps
// its callables in these slots instead of a mutex and a std::function of its own.
//
// Two ways to call, chosen by what the owner's clear() must promise:
// - call(): under the slot's lock. When clear() returns, no call is running and none starts, so
//   the owner may destroy what the callable captured. The callable must not set or clear this
//   slot (it would wait for itself).
// - callCopy(): copies the callable under the lock and calls it outside. The callable may set or
//   clear the slot, but a call that began before clear() may still be running after it returns.
//
// A callable that is replaced or cleared is destroyed after the lock is released, so whatever it
// captured may use the slot from its destructor.
//
// Threads: any thread may set, clear, test and call.

#include <functional>
#include <mutex>
#include <utility>

namespace pravelo::media {

template <typename Signature>
class GuardedCallback;

template <typename R, typename... Args>
class GuardedCallback<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    GuardedCallback() = default;
    GuardedCallback(const GuardedCallback &) = delete;
    GuardedCallback &operator=(const GuardedCallback &) = delete;

    void set(Function function)
    {
        {
            std::lock_guard lock(mutex_);
            function_.swap(function);
        }
        // `function` now holds the old callable; it goes here, outside the lock.
    }

    void clear() { set(nullptr); }

    bool isSet() const
    {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(function_);
    }

    // Calls under the lock; false when no callable is set. The callable's result is dropped.
    template <typename... CallArgs>
    bool call(CallArgs &&...args) const
    {
        std::lock_guard lock(mutex_);
        if (!function_)
            return false;
        function_(std::forward<CallArgs>(args)...);
        return true;
    }

    // Calls a copy outside the lock; false when no callable is set.
    template <typename... CallArgs>
    bool callCopy(CallArgs &&...args) const
    {
        const Function function = get();
        if (!function)
            return false;
        function(std::forward<CallArgs>(args)...);
        return true;
    }

    // A copy of the callable (empty when none is set), for a caller that needs its result.
    Function get() const
    {
        std::lock_guard lock(mutex_);
        return function_;
    }

private:
    mutable std::mutex mutex_;
    Function function_; // guarded by mutex_
};

} // namespace pravelo::media
