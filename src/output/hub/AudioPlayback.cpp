#include "output/hub/AudioPlayback.h"

#include "platform/Log.h"

namespace pravelo::output {

void AudioPlayback::enQueue(const AVFrame *frame, double secondsPerTick)
{
    if (!frame)
        return;
    std::lock_guard lock(mutex_);
    queue_.setStreamTimeBase(secondsPerTick);
    queue_.enQueue(frame);
    const int gone = queue_.dropOldest(kMaxFrames);
    if (gone > 0) {
        if (!dropping_)
            PV_LOG_WARN("audio playback: more than {} frames wait to be played; the oldest are dropped", kMaxFrames);
        dropping_ = true;
        dropped_ += gone;
    } else {
        dropping_ = false;
    }
}

uint32_t AudioPlayback::fill(uint8_t *buffers[2], uint32_t byteSize)
{
    // Under the lock only for the copy, so that a clear cannot slip between the copy and the clock.
    std::lock_guard lock(mutex_);
    const int copied = queue_.fillBuffers(buffers, static_cast<int>(byteSize));
    if (copied > 0 || clock_) {
        // Played dry, the next sample is the one after the last frame, not that frame's first.
        const auto last = queue_.count() == 0 ? queue_.peekLast() : nullptr;
        clock_ = last ? last->pts() + last->duration() : queue_.clock();
    }
    return static_cast<uint32_t>(copied);
}

void AudioPlayback::clear()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
    clock_.reset();
    dropping_ = false;
}

std::optional<double> AudioPlayback::clock() const
{
    std::lock_guard lock(mutex_);
    return clock_;
}

int64_t AudioPlayback::dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace pravelo::output
