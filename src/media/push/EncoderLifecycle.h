#pragma once
// The encoder's life cycle: one phase, and every move between phases checked against one table
// (allowed()), so the legal sequences can be read in one place:
//
//   Idle --init--> Ready --start--> Opening --header written--> Running
//   Ready --init again / failed init--> Idle
//   Opening --destination not opened--> Ready      Opening --header failed or aborted--> Idle
//   Running --stop--> Stopping --worker finished--> Ended --joined--> Idle
//   Running / Stopping --fatal write--> Failed --worker finished--> Ended
//   Running --worker could not be started--> Idle
//
// The connection state that the owner sees (connected, lost, disconnected) is reported apart from
// this; the phase is the encoder's own bookkeeping.
//
// Threads: any thread reads the phase; moves come from the owner's thread (init, start, stop) and
// from the worker (fatal write, finished). A move names the phase it expects, so two threads that
// race for one move cannot both make it.

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>

namespace pravelo::media {

class EncoderLifecycle {
public:
    enum class Phase {
        Idle,     // nothing built, or what the last run built has been released
        Ready,    // init succeeded: output, encoders and converters wait for start
        Opening,  // start is opening the destination and writing its header
        Running,  // the worker takes input, encodes and writes
        Stopping, // stop asked the worker to drain the queues and finish the stream
        Failed,   // a write failure ended the push: the worker finishes without draining
        Ended,    // the worker released everything and returned; it waits to be joined
    };

    static bool allowed(Phase from, Phase to);
    static const char *name(Phase phase);

    Phase phase() const;
    bool is(Phase phase) const { return this->phase() == phase; }
    bool isAnyOf(std::initializer_list<Phase> phases) const;

    // Makes the move when the phase is `from` and the table allows it; false otherwise.
    bool move(Phase from, Phase to);
    // Makes the move from whichever phase it is in, when the table allows it. The phase it left is
    // stored in left (also when the move is refused).
    bool moveTo(Phase to, Phase *left = nullptr);

    // Waits until the phase is not one of `phases`, or the time is over; true when it left them.
    bool waitWhileIn(std::initializer_list<Phase> phases, std::chrono::microseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_; // told on every move
    Phase phase_ = Phase::Idle;       // guarded by mutex_
};

} // namespace pravelo::media
