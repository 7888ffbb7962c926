#pragma once
// The composed programme's way to the running jobs: the live and the record stream handler, each
// a shared pointer replaced in one step under a small lock (held only to copy or swap the pointer).
// The media threads take their own reference before testing isRunning, so a job may swap or drop
// its handler at any moment, and a handler is destroyed only after the last frame handed to it. A hand-over holds a shared lock, so that
// after an exchange the caller can wait until no frame is still on its way to the old handler
// (settle) before stopping it: a file cut then loses no frame.
//
// It also holds the studio's encoder pool: the live and the record handler made with it share one
// encoder when their parameters are the same, and a frame then goes to that encoder once.

#include "media/push/QVStreamHandler.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

struct AVFrame;

namespace pravelo::output {

class OutputFanOut {
public:
    using Handler = std::shared_ptr<media::QVStreamHandler>;

    // The pool the jobs make their handlers with.
    const std::shared_ptr<media::EncoderPool> &encoders() const { return encoders_; }

    // Any thread.
    Handler live() const
    {
        std::lock_guard lock(slots_);
        return live_;
    }
    Handler record() const
    {
        std::lock_guard lock(slots_);
        return record_;
    }
    // Puts `handler` in and returns the one it replaces.
    Handler exchangeLive(Handler handler) { return swap(live_, std::move(handler)); }
    Handler exchangeRecord(Handler handler) { return swap(record_, std::move(handler)); }
    // Drops `handler` only when it is still the live one (a newer start may have replaced it).
    void dropLive(const Handler &handler)
    {
        Handler dropped; // released outside the lock
        std::lock_guard lock(slots_);
        if (live_ == handler)
            dropped = std::exchange(live_, nullptr);
    }

    // Returns once every hand-over that may still have seen a replaced handler has finished.
    void settle() const { std::unique_lock lock(handing_); }

    // Media threads: to the live handler, then to the record handler, each only while it runs, and
    // once to an encoder the two share.
    void videoFrame(const AVFrame *frame) const;
    void audioFrame(const AVFrame *frame) const;
    // Opens or closes the picture / sound input of the record handler, then of the live handler.
    void setVideoEnable(bool open) const;
    void setAudioEnable(bool open) const;

private:
    Handler swap(Handler &slot, Handler handler)
    {
        std::lock_guard lock(slots_);
        return std::exchange(slot, std::move(handler));
    }

    mutable std::mutex slots_; // guards the two pointers only, never a call into a handler
    Handler live_;             // guarded by slots_
    Handler record_;           // guarded by slots_
    mutable std::shared_mutex handing_; // shared by the hand-overs, taken alone by settle()
    const std::shared_ptr<media::EncoderPool> encoders_ = std::make_shared<media::EncoderPool>();
};

} // namespace pravelo::output
