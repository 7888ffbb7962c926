#pragma once
// A named media thread that runs one body once. Cancelling does not stop the body: the body
// polls isCanceled() (or its owner's own abort flag) and returns. The normal stop sequence is
// cancel (or set the abort flag), then join; the destructor does both.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pravelo::media {

class QVFFThread {
public:
    using Body = std::function<void()>;

    // `body` is the block, or the target's method bound to its argument.
    explicit QVFFThread(Body body);
    // A thread named `name` (at most 15 characters) that runs `body`, already started; null
    // (logged by start) when it cannot be started.
    static std::unique_ptr<QVFFThread> startNamed(const std::string &name, Body body);
    // Cancels and joins (a thread destroyed from its own body is detached instead).
    ~QVFFThread();

    QVFFThread(const QVFFThread &) = delete;
    QVFFThread &operator=(const QVFFThread &) = delete;

    // The system thread's name, at most 15 characters (longer names are cut). Set it before start.
    void setName(const std::string &name);
    std::string name() const;

    // Starts the thread. False when it was started before or cannot be created.
    bool start();
    // Marks the thread cancelled; a body that has not begun yet is skipped.
    void cancel() { state_->canceled.store(true); }
    bool isCanceled() const { return state_->canceled.load(); }
    // True once the body has returned (or was skipped).
    bool isFinished() const { return state_->finished.load(); }
    // Waits until the body has returned. Returns at once for a thread that was never started
    // and when called from the thread itself.
    void join();

private:
    // Flags the running thread shares with this object: the thread keeps them alive even when
    // its body releases the object.
    struct State {
        std::atomic<bool> canceled{false};
        std::atomic<bool> finished{false};
    };

    bool isThisThread() const { return threadId_.load() == std::this_thread::get_id(); }

    const Body body_; // set once; the thread runs its own copy
    const std::shared_ptr<State> state_ = std::make_shared<State>();
    std::atomic<std::thread::id> threadId_{}; // the started thread, so that it never waits for itself
    mutable std::mutex nameMutex_;
    std::string name_; // guarded by nameMutex_
    // Held while starting and joining; the body never takes it, so it may use every other call.
    std::mutex threadMutex_;
    std::thread thread_; // guarded by threadMutex_
};

} // namespace pravelo::media
