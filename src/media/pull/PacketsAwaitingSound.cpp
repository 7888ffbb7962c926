/*
 * Queues compressed video packets in decoding order and hands out the front one when the sound,
 * the supply of decoded pictures, the queue's length or a stall allows it.
 */
#include "media/pull/PacketsAwaitingSound.h"

#include <algorithm>

namespace pravelo::media {

void PacketsAwaitingSound::hold(AVPacketPtr packet, std::optional<int64_t> timeMs)
{
    if (packet)
        held_.push_back({std::move(packet), timeMs});
}

bool PacketsAwaitingSound::soundStalled(int64_t soundReachedMs, std::optional<int64_t> newestDecodedMs) const
{
    std::optional<int64_t> newest = newestDecodedMs;
    // Packets without a time are skipped. With sound at 1000, a newest time of 1500 counts as
    // stalled and 1499 does not; without any time the answer is false.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
        if (it->timeMs) {
            newest = newest ? std::max(*newest, *it->timeMs) : *it->timeMs;
            break;
        }
    return newest && *newest - soundReachedMs >= kSoundStallMs;
}

AVPacketPtr PacketsAwaitingSound::next(std::optional<int64_t> soundReachedMs, std::size_t decodedWaiting,
                                       std::optional<int64_t> newestDecodedMs)
{
    if (held_.empty())
        return nullptr;
    const Held &head = held_.front();
    // The order matters: the first test guards the later uses of soundReachedMs.
    const bool goes = !soundReachedMs || !head.timeMs || *head.timeMs <= *soundReachedMs ||
                      decodedWaiting < kDecodedAhead || held_.size() > kMaxHeld ||
                      soundStalled(*soundReachedMs, newestDecodedMs);
    if (!goes)
        return nullptr;
    AVPacketPtr packet = std::move(held_.front().packet);
    held_.pop_front();
    return packet;
}

} // namespace pravelo::media
