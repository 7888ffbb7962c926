#pragma once
// The device entity's serial queue: one named worker thread that runs posted work in order.
// Frames are a bounded hand-off: at most videoLimit pictures and audioLimit sound blocks wait;
// beyond that the oldest waiting one of the same kind is dropped and counted, and the first drop
// of a burst is logged. Other work is never dropped.
//
// Threads: post from any thread. stop() (and the destructor) must not be called on the worker;
// it joins the worker and discards what still waits. Posts after stop are ignored.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pravelo::devices {

class EntityQueue {
public:
    enum class Kind { Work, Video, Audio };

    static constexpr std::size_t kVideoLimit = 30;
    static constexpr std::size_t kAudioLimit = 100;

    // Starts the worker, named `threadName` (at most 15 characters).
    explicit EntityQueue(std::string threadName, std::size_t videoLimit = kVideoLimit,
                         std::size_t audioLimit = kAudioLimit);
    ~EntityQueue();

    EntityQueue(const EntityQueue &) = delete;
    EntityQueue &operator=(const EntityQueue &) = delete;

    void post(std::function<void()> work, Kind kind = Kind::Work);
    // Waits until everything posted before has run. Not on the worker; returns at once after stop.
    void flush();
    void stop();

    bool onWorker() const { return std::this_thread::get_id() == worker_.get_id(); }
    std::uint64_t droppedVideo() const;
    std::uint64_t droppedAudio() const;

private:
    struct Task {
        Kind kind;
        std::function<void()> work;
    };

    void run();
    // Under mutex_: drops the oldest waiting task of `kind`.
    void dropOldest(Kind kind);

    const std::string name_;
    const std::size_t videoLimit_;
    const std::size_t audioLimit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::size_t waitingVideo_ = 0;
    std::size_t waitingAudio_ = 0;
    std::uint64_t droppedVideo_ = 0;
    std::uint64_t droppedAudio_ = 0;
    bool dropping_ = false; // inside a burst of drops: logged once
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace pravelo::devices
