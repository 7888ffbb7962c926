/*
 * Keeps the recent packets in arrival order and sums them only when asked: add() appends and
 * trims, figures() walks what is left, and reset() goes back to the state before the first packet.
 */
#include "output/jobs/PushRateMeter.h"

#include <algorithm>

namespace pravelo::output {

void PushRateMeter::add(bool video, std::int64_t timeUs, int bytes)
{
    std::lock_guard lock(mutex_);
    if (earliestUs_ < 0)
        earliestUs_ = timeUs;
    latestUs_ = std::max(latestUs_, timeUs);
    entries_.push_back({video, timeUs, bytes});
    // Keep a little more than the window: sound and pictures interleave slightly out of order.
    while (!entries_.empty() && entries_.front().timeUs <= latestUs_ - 2 * kWindowUs)
        entries_.pop_front();
}

PushRateMeter::Figures PushRateMeter::figures() const
{
    std::lock_guard lock(mutex_);
    Figures out;
    if (earliestUs_ < 0 || latestUs_ - earliestUs_ < kWindowUs)
        return out;
    std::int64_t bytes = 0;
    for (const Entry &entry : entries_) {
        // The window is open at its old end: with the latest packet at 2500000, one at 1500000 is
        // left out and one at 1500001 counts.
        if (entry.timeUs <= latestUs_ - kWindowUs)
            continue;
        bytes += entry.bytes;
        out.fps += entry.video ? 1 : 0;
    }
    out.bitMbps = static_cast<double>(bytes) * 8.0 / 1'000'000.0;
    return out;
}

void PushRateMeter::reset()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    latestUs_ = 0;
    earliestUs_ = -1;
}

} // namespace pravelo::output
