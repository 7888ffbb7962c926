#pragma once
// Writes a live job's packets on a thread of its own ("push-writer"), so that a push that stalls
// holds up neither the encoder nor the other users of a shared encoder (the recording above all):
// the encoder's worker only queues a copy of each packet.
//
// The queue is bounded. When a destination cannot keep up and the queue is full, what is queued
// is let go and the writes resume at the next key picture, where a viewer can decode again.
//
// Threads: start and finish from the owner's thread; push from the encoder's worker; the write
// callable runs on the writer's thread only.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVFFThread.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pravelo::media {

class PacketWriter {
public:
    using Write = std::function<void(const AVPacket *packet)>;
    // About six seconds of a 30 fps programme with its sound.
    static constexpr std::size_t kMaxQueued = 450;

    explicit PacketWriter(Write write);
    ~PacketWriter(); // finish(0)

    PacketWriter(const PacketWriter &) = delete;
    PacketWriter &operator=(const PacketWriter &) = delete;

    bool start();
    void push(const AVPacket *packet);
    // Writes what is still queued for at most graceUs, lets the rest go and ends the thread; later
    // pushes are dropped.
    void finish(int64_t graceUs);
    // Packets let go because the queue was full or the grace was over.
    std::size_t dropped() const;

private:
    void run();

    const Write write_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<AVPacketPtr> queue_; // guarded by mutex_
    bool finishing_ = false;        // guarded by mutex_
    bool awaitingKey_ = false;      // guarded by mutex_: resume at the next key picture
    std::size_t dropped_ = 0;       // guarded by mutex_
    std::unique_ptr<QVFFThread> thread_;
};

} // namespace pravelo::media
