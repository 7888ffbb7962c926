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

    // Cameras do not deliver in step: one whose fifth packet is still on its way would be left
    // out of the batch, and its packets dropped as stale at the next one, so a camera a few
    // milliseconds behind the others would lose a batch in two. The collect step waits this long
    // for sources that hold packets but not yet a full batch.
    static constexpr std::chrono::milliseconds kLaggingGrace{50};

    // True when a slot outside `slots` holds packets: a source that is behind, not gone.
    static bool othersLagging(std::span<SourceQueue *const> queues, const std::vector<int> &slots);

    // One batch over the candidate slots: five passes, each taking one reference packet and, per
    // other slot, the packet within +-30 ms of it (older heads are dropped, a newer head waits and
    // the track gets silence). Null when the reference queue was emptied before a packet was taken.
    static std::shared_ptr<AudioBatch> collect(std::span<SourceQueue *const> queues, const std::vector<int> &slots,
                                               std::atomic<int64_t> &latestReferenceMs);
};

} // namespace pravelo::output
