#pragma once
// The collect step of the mixer: lines the sources' packets up on the reference source by their
// time stamps and cuts one batch of five reference packets.
//
// Thread contract: collect() runs on the mixer's collect thread; producers keep pushing into the
// same queues meanwhile. The latest reference time stamp is written here and read by producers.

#include "output/mixer/AudioBatch.h"
#include "output/mixer/BlockingQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace pravelo::output {

using SourceQueue = BlockingQueue<AudioPacket>;

class BatchCollector {
public:
    static constexpr int kPacketsPerBatch = 5;
    // A non-reference packet joins a reference packet's pass when its time stamp lies within
    // this many milliseconds of it.
    static constexpr int64_t kWindowMs = 30;
    // The latest reference time stamp before any batch (and after a flush).
    static constexpr int64_t kNoReference = std::numeric_limits<int64_t>::min();

    // The slots whose queues hold a full batch of packets, in slot order; the first is the
    // reference.
    static std::vector<int> candidates(std::span<SourceQueue *const> queues);

    // Cameras do not deliver in step. Each camera's sound comes out of its own network receiver
    // and decoder, and a camera's stream carries its sound in bursts of several packets (a
    // transport-stream packet of sound holds about 200 ms), so one camera's next packets can
    // reach the mixer a few hundred milliseconds after the other's. A camera left out of a
    // batch for that loses it for good: its packets are stale (older than the reference) by the
    // time they come. So the collect step waits for every present source that is not yet ready,
    // as long as the ready queues have room for another batch's packets (waiting never costs
    // them a packet). A source is present while it has sent a frame within this long (one too late
    // to be taken counts: waiting is what lets a late camera catch up); a
    // camera that stops sending therefore holds the mix back once, by at most this long (or the
    // ready queues' room, if that is less), and is not waited for again until it sends.
    static constexpr std::chrono::milliseconds kSourceSilence{1000};

    // The present slots outside `slots` (`present` is indexed by slot): sources that are behind,
    // not gone, in slot order.
    static std::vector<int> lagging(const std::vector<int> &slots, std::span<const bool> present);
    // True while every queue of `slots` can take another batch's packets without losing one.
    static bool roomToWait(std::span<SourceQueue *const> queues, const std::vector<int> &slots);
    // The tracks of a batch: `slots` (the first is the reference), then those of `lagging` that
    // hold packets, which join with what they have.
    static std::vector<int> trackSlots(std::span<SourceQueue *const> queues, const std::vector<int> &slots,
                                       const std::vector<int> &lagging);

    // One batch over `slots` (the first is the reference): five passes, each taking one reference packet and, per
    // other slot, the packet within +-30 ms of it (older heads are dropped, a newer head waits and
    // the track gets silence). Null when the reference queue was emptied before a packet was taken.
    static std::shared_ptr<AudioBatch> collect(std::span<SourceQueue *const> queues, const std::vector<int> &slots,
                                               std::atomic<int64_t> &latestReferenceMs);
};

} // namespace pravelo::output
