#pragma once
// The composed programme's way to the running jobs: the live and the record stream handler, each
// held as an atomically replaced shared pointer. The media threads take their own reference
// before testing isRunning, so a job may swap or drop its handler at any moment, and a handler is
// destroyed only after the last frame handed to it. A hand-over holds a shared lock, so that
// after an exchange the caller can wait until no frame is still on its way to the old handler
// (settle) before stopping it: a file cut then loses no frame.

#include "media/push/QVStreamHandler.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

struct AVFrame;

namespace pravelo::devices {

class OutputFanOut {
public:
    using Handler = std::shared_ptr<media::QVStreamHandler>;

    // Any thread.
    Handler live() const { return live_.load(); }
    Handler record() const { return record_.load(); }
    // Puts `handler` in and returns the one it replaces.
    Handler exchangeLive(Handler handler) { return live_.exchange(std::move(handler)); }
    Handler exchangeRecord(Handler handler) { return record_.exchange(std::move(handler)); }
    // Drops `handler` only when it is still the live one (a newer start may have replaced it).
    void dropLive(const Handler &handler)
    {
        Handler expected = handler;
        live_.compare_exchange_strong(expected, nullptr);
    }

    // Returns once every hand-over that may still have seen a replaced handler has finished.
    void settle() const { std::unique_lock lock(handing_); }

    // Media threads: to the live handler, then to the record handler, each only while it runs.
    void videoFrame(const AVFrame *frame) const;
    void audioFrame(const AVFrame *frame) const;
    // Opens or closes the picture / sound input of the record handler, then of the live handler.
    void setVideoEnable(bool open) const;
    void setAudioEnable(bool open) const;

private:
    std::atomic<Handler> live_;
    std::atomic<Handler> record_;
    mutable std::shared_mutex handing_; // shared by the hand-overs, taken alone by settle()
};

} // namespace pravelo::devices
