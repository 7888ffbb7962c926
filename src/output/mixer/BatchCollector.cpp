/*
 * Cuts time-aligned batches out of the per-source packet queues. The slot lists link the steps:
 * ready slots come first, late ones with some packets are appended, and collect takes its front
 * entry as the clock for the rest. No state is kept between calls, so the order inside those lists
 * carries the choice of reference.
 */
#include "output/mixer/BatchCollector.h"

#include <algorithm>

namespace pravelo::output {

std::vector<int> BatchCollector::candidates(std::span<SourceQueue *const> queues)
{
    std::vector<int> slots;
    for (size_t slot = 0; slot < queues.size(); ++slot)
        if (queues[slot]->Count() >= kPacketsPerBatch)
            slots.push_back(static_cast<int>(slot));
    return slots;
}

std::vector<int> BatchCollector::lagging(const std::vector<int> &slots, std::span<const bool> present)
{
    std::vector<int> behind;
    for (size_t slot = 0; slot < present.size(); ++slot)
        if (present[slot] && std::find(slots.begin(), slots.end(), static_cast<int>(slot)) == slots.end())
            behind.push_back(static_cast<int>(slot));
    return behind;
}

bool BatchCollector::roomToWait(std::span<SourceQueue *const> queues, const std::vector<int> &slots)
{
    for (int slot : slots) {
        const SourceQueue &queue = *queues[static_cast<size_t>(slot)];
        // With a capacity of 20, a queue of 14 may still wait (14 + 5 = 19), while one of 15 may
        // not (20).
        if (queue.Count() + kPacketsPerBatch >= queue.capacity())
            return false;
    }
    return true;
}

std::vector<int> BatchCollector::trackSlots(std::span<SourceQueue *const> queues, const std::vector<int> &slots,
                                            const std::vector<int> &lagging)
{
    std::vector<int> tracks = slots;
    for (int slot : lagging)
        if (queues[static_cast<size_t>(slot)]->Count() > 0)
            tracks.push_back(slot);
    return tracks;
}

std::shared_ptr<AudioBatch> BatchCollector::collect(std::span<SourceQueue *const> queues, const std::vector<int> &slots,
                                                    std::atomic<int64_t> &latestReferenceMs)
{
    if (slots.empty())
        return nullptr;
    auto batch = std::make_shared<AudioBatch>();
    for (int slot : slots)
        batch->tracks.push_back(AlignedTrack{slot, {}});

    SourceQueue &reference = *queues[static_cast<size_t>(slots.front())];
    for (int pass = 0; pass < kPacketsPerBatch; ++pass) {
        // Never wait here: a key removed since the candidates were chosen leaves an empty queue.
        std::optional<AudioPacket> head = reference.TryPop();
        if (!head)
            break;
        // Read before the packet is moved into the first track below; the window test for the
        // other tracks still needs it.
        const int64_t referencePts = head->ptsMs;
        latestReferenceMs.store(referencePts);
        // Tracks grow in step, so the front one's length is the write position in all of them:
        // 2048 in the third pass of 1024-sample packets.
        const size_t offset = batch->tracks.front().samples.size();
        const size_t step = head->samples.size();
        batch->packetPtsMs.push_back(referencePts);
        batch->packetSamples.push_back(static_cast<int>(step));

        for (AlignedTrack &track : batch->tracks) {
            // Zeros go in first, so a track that gets no packet holds silence and keeps the common
            // length.
            track.samples.resize(offset + step, 0);
            std::optional<AudioPacket> packet;
            if (&track == &batch->tracks.front()) {
                packet = std::move(head);
            } else {
                std::vector<AudioPacket> stale; // released outside the queue's lock
                packet = queues[static_cast<size_t>(track.slot)]->takeHead(
                    [referencePts](const AudioPacket &p) {
                        // For a reference at 1000 ms, a head at 969 is dropped, 970 to 1030 is
                        // taken, and 1031 stays queued for a later pass.
                        const int64_t d = p.ptsMs - referencePts;
                        if (d < -kWindowMs)
                            return SourceQueue::Head::Drop;
                        return d > kWindowMs ? SourceQueue::Head::Leave : SourceQueue::Head::Take;
                    },
                    stale);
            }
            if (packet) {
                // A shorter packet leaves zeros behind it; a longer one loses its tail, so it
                // cannot run into the next pass.
                const size_t n = std::min(step, packet->samples.size());
                std::copy_n(packet->samples.begin(), n, track.samples.begin() + static_cast<std::ptrdiff_t>(offset));
            }
        }
    }
    // An early end of the passes still yields a batch, with fewer than five packets.
    if (batch->packetPtsMs.empty())
        return nullptr;
    return batch;
}

} // namespace pravelo::output
