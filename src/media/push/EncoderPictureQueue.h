#pragma once
// The composed pictures waiting for the encoder's worker, each with the moment it arrived (which
// fixes its slot). Bounded: when full, the oldest is let go and counted, and a key mark it carried
// goes to the next picture kept, so a key picture asked for is never lost with it.
//
// Threads: push from the compositor's thread, the rest from the worker and the owner; one lock.
// The decision given to takeFrontIf runs under it.

#include "media/frames/QVAVFrame.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

// The camera's time of a frame in seconds, when it carries one.
std::optional<double> cameraSecondsOf(const AVFrame *frame);

class EncoderPictureQueue {
public:
    static constexpr int kCapacity = 11;

    struct Queued {
        std::shared_ptr<QVAVFrame> picture;
        double arrivalSeconds = 0.0; // EncoderPacing::steadySeconds
    };

    void push(std::shared_ptr<QVAVFrame> picture, double arrivalSeconds);

    // decide(arrival, camera time, waiting) sees the oldest picture (nullopt for both when none
    // waits) and how many wait; the oldest is taken out and returned when it says so (and there
    // is one).
    template <typename Decide>
    std::optional<Queued> takeFrontIf(Decide &&decide)
    {
        std::lock_guard lock(mutex_);
        std::optional<double> arrival;
        std::optional<double> camera;
        if (!queue_.empty()) {
            arrival = queue_.front().arrivalSeconds;
            camera = cameraSecondsOf(queue_.front().picture->frame);
        }
        if (!decide(arrival, camera, static_cast<int>(queue_.size())) || queue_.empty())
            return std::nullopt;
        std::optional<Queued> taken = std::move(queue_.front());
        queue_.pop_front();
        return taken;
    }

    // Lets every waiting picture go; the count of those let go from a full queue stays.
    void letAllGo();
    // Empty, and nothing counted: for a new run.
    void reset();
    int size() const;
    // Pictures let go from a full queue since the last reset.
    int64_t overflowed() const;

private:
    mutable std::mutex mutex_;
    std::deque<Queued> queue_; // guarded by mutex_
    int64_t overflowed_ = 0;   // guarded by mutex_
};

} // namespace pravelo::media
