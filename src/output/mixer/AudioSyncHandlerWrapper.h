#pragma once
// Between the mixer's face and its engine: gives every source key a stable slot, converts the
// engine's float mono frames to the output format and remembers the last delivered time stamp.
//
// Slots: a new key takes the lowest free slot (a freed slot goes to the next new key); a key
// while all three slots are taken is refused until one is freed. Removing a key releases its
// slot's queued packets and makes the engine forget the delays it learnt, so no camera ever
// plays another camera's sound.
//
// Thread contract: PushKey and RemoveKey may come from any thread (one mutex orders them); the
// frame callback runs on the engine's output thread. The delivered frame is the converter's own,
// valid during the call only.

#include "output/mixer/AudioSyncHandler.h"
#include "output/mixer/MonoToStereo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace pravelo::output {

class AudioSyncHandlerWrapper {
public:
    // A 16-bit interleaved stereo 44 100 Hz frame, pts in milliseconds, time base 1/1000.
    using FrameCallback = std::function<void(const AVFrame *)>;

    AudioSyncHandlerWrapper();
    ~AudioSyncHandlerWrapper();
    AudioSyncHandlerWrapper(const AudioSyncHandlerWrapper &) = delete;
    AudioSyncHandlerWrapper &operator=(const AudioSyncHandlerWrapper &) = delete;

    // Starts the engine. 0, or -1 when started before or a thread cannot start (logged).
    int StartHandle(FrameCallback callback);
    // Queues the key's frame (16-bit interleaved stereo 44 100 Hz) stamped ptsMs. Another format
    // is refused with one log line per key. 0 when queued, -1 when refused.
    int PushKey(const std::string &key, const AVFrame *frame, int64_t ptsMs);
    // Frees the key's slot. 0, or -1 for a key not known.
    int RemoveKey(const std::string &key);
    // The pts (ms) of the last delivered frame, 0 before the first.
    int64_t Duration() const { return lastPtsMs_.load(); }
    // Stops the engine (also run by destruction).
    void Stop();

    // The engine, for the tests' look at its queues.
    const AudioSyncHandler &handler() const { return handler_; }

private:
    void deliver(const AVFrame *mono);
    int keyCount() const;
    // Logs `what` for key once until the key is removed.
    void warnOnce(const std::string &key, const std::string &what);

    std::mutex mutex_;
    std::array<std::optional<std::string>, AudioSyncHandler::kMaxSources> slots_; // guarded by mutex_
    std::set<std::string> warnedKeys_;                              // guarded by mutex_

    // Used by the output thread only, after StartHandle built it.
    MonoToStereo toOutput_;
    FrameCallback callback_;
    std::atomic<int64_t> lastPtsMs_{0};

    AudioSyncHandler handler_; // last: stopped (threads joined) before the members above die
};

} // namespace pravelo::output
