#pragma once
// The connection state of a media engine (pull decoder, encoder) together with the owner's
// state callable: a change is told once, a repeated state is not told again.
//
// Threads: the engine's threads change the state; any thread reads it and sets or clears the
// callable. The callable runs outside the slot's lock (a copy), on the thread that changed
// the state, so it may clear the callable itself.

#include <atomic>
#include <functional>

#include "media/frames/GuardedCallback.h"
#include "media/stream/QVConnectState.h"

namespace pravelo::media {

class ConnectStateSlot {
public:
    using Callback = std::function<void(QVConnectState)>;

    explicit ConnectStateSlot(QVConnectState initial) : state_(initial) {}

    void setCallback(Callback callback) { callback_.set(std::move(callback)); }
    void clearCallback() { callback_.clear(); }

    QVConnectState state() const { return state_.load(); }

    // Stores the state and tells the callable when it differs from the one before; true when it
    // changed.
    bool change(QVConnectState state)
    {
        if (state_.exchange(state) == state)
            return false;
        callback_.callCopy(state);
        return true;
    }

    // Stores the state without telling anyone (a reset before a new run).
    void reset(QVConnectState state) { state_.store(state); }

private:
    std::atomic<QVConnectState> state_;
    GuardedCallback<void(QVConnectState)> callback_;
};

} // namespace pravelo::media
