#pragma once
// A delegate that its owner sets and replaces from one thread while a worker asks for it from
// another. The slot holds it weakly: the worker gets a strong reference for the length of one
// call, so the delegate is never destroyed under a call, and a delegate that is gone is not called.
//
// Threads: any thread may set and get.

#include <memory>
#include <mutex>
#include <utility>

namespace pravelo::media {

template <typename Delegate>
class WeakDelegate {
public:
    WeakDelegate() = default;
    explicit WeakDelegate(std::weak_ptr<Delegate> delegate) : delegate_(std::move(delegate)) {}
    WeakDelegate(const WeakDelegate &) = delete;
    WeakDelegate &operator=(const WeakDelegate &) = delete;

    void set(std::weak_ptr<Delegate> delegate)
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
    }

    // The delegate, held for the caller; null when none is set or it is gone.
    std::shared_ptr<Delegate> get() const
    {
        std::lock_guard lock(mutex_);
        return delegate_.lock();
    }

private:
    mutable std::mutex mutex_;
    std::weak_ptr<Delegate> delegate_; // guarded by mutex_
};

} // namespace pravelo::media
