#pragma once
// The sound waiting to be played on the computer: a bounded queue of gained output frames and the
// audio clock the playback fetch moves. Frames come with the seconds per tick of their own pts (a
// camera's audio time base, or 1/1000 for the mixer's frames), so the clock is right on both roads.
//
// Nothing ever waits here: beyond kMaxFrames the oldest frames go (nothing plays, or playback lags),
// counted and logged once per run of drops. The clock is the time of the next sample to be played,
// known from the first fetch after a clear; none before.
//
// Threads: enQueue on the feeding threads (a camera's, the mixer's), fill on the renderer's thread,
// clear and clock on any; a small lock of its own and the queue's.

#include "media/frames/QVFFFrameQueue.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace pravelo::output {

class AudioPlayback {
public:
    static constexpr int kMaxFrames = 50;

    // Queues a reference to the frame, its pts in seconds = pts x secondsPerTick.
    void enQueue(const AVFrame *frame, double secondsPerTick);
    // The playback fetch: up to byteSize bytes per plane; the rest is the caller's silence.
    uint32_t fill(uint8_t *buffers[2], uint32_t byteSize);
    void clear();

    std::optional<double> clock() const;
    int count() const { return queue_.count(); }
    // Frames dropped since this object was made.
    int64_t dropped() const;

private:
    media::QVFFAudioFrameQueue queue_;
    mutable std::mutex mutex_;
    bool dropping_ = false;             // guarded by mutex_
    int64_t dropped_ = 0;               // guarded by mutex_
    std::optional<double> clock_;       // guarded by mutex_
};

} // namespace pravelo::output
