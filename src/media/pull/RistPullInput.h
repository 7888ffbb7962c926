#pragma once
// The live pull's RIST input: a librist listener (profile main) whose blocks arrive through
// librist's data callback into a bounded queue, which FFmpeg reads through a custom I/O context.
//
// Why not FFmpeg's own rist protocol: it takes blocks from librist's output queue with
// rist_receiver_data_read2 while librist, on its own thread, frees a flow's queue once the sender
// has been quiet for a while. A read that meets the freeing aborts the whole studio on librist's
// assertion or reads freed memory, exactly when a camera goes away. The data callback runs on
// the flow's own output thread, which librist ends before it frees the flow, so nothing here ever
// touches librist's memory outside a callback.
//
// Threads: start, ioContext and stop on the owner's thread; librist's thread queues blocks; the
// reading thread (FFmpeg's, through the I/O context) waits for them. A waiting read looks at its
// interrupt every few tens of milliseconds and fails once that says so, or once stop has run.
//
// Each block keeps the time it arrived, so the reader can tell two things apart: nothing arriving
// (quietMs: the camera is gone) and bytes waiting unread (behindMs: the studio is slow to read).
// Times come from the steady clock; arrival figures are safe to read from any thread.

#include "media/ffmpeg/AVPtr.h"
#include "media/pull/QVRistReceiver.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct AVIOContext;

namespace pravelo::media {

class RistPullInput {
public:
    // True when the read in progress must give up (a watchdog, a stop).
    using Interrupt = std::function<bool()>;

    // More than this many bytes waiting means the reader is stuck: newer blocks are dropped.
    static constexpr std::size_t kQueueLimitBytes = 16u << 20;
    static constexpr int kIoBufferBytes = 65536;

    explicit RistPullInput(Interrupt interrupt);
    ~RistPullInput(); // stop

    RistPullInput(const RistPullInput &) = delete;
    RistPullInput &operator=(const RistPullInput &) = delete;

    // The librist address for an FFmpeg-style listener URL and a recovery buffer in milliseconds
    // (0 for librist's default): the buffer goes into the address's query.
    static std::string ristAddress(const std::string &url, int bufferMs);

    // Listens on address (librist's form, see ristAddress). 0, or librist's negative result.
    int start(const std::string &address);
    // The I/O context FFmpeg reads the queue through; made on first use, null when out of memory.
    // Owned here: free the format context that uses it first.
    AVIOContext *ioContext();
    // Ends librist's threads, then wakes a waiting read, which fails; later reads fail at once.
    void stop();

    // Shown every byte FFmpeg reads through the I/O context, in order, on the reading thread.
    // Set before the context is first read.
    void watchReads(std::function<void(const uint8_t *data, std::size_t size)> watcher) { watcher_ = std::move(watcher); }

    // Blocks until bytes are queued; copies up to size of them. AVERROR_EXIT when interrupted
    // or stopped.
    int read(uint8_t *buffer, int size);
    std::size_t queuedBytes() const;
    // Milliseconds since the last block arrived, or since start while none has.
    int64_t quietMs() const;
    // How long the oldest unread block has waited, in milliseconds; 0 when nothing waits.
    int64_t behindMs() const;
    // Bytes dropped because the queue was full.
    uint64_t droppedBytes() const { return droppedBytes_.load(); }

private:
    struct Block {
        std::vector<uint8_t> bytes;
        int64_t arrivedMs = 0;
    };

    void queue(const uint8_t *data, int length);
    static int readThunk(void *opaque, uint8_t *buffer, int size);
    static int64_t nowMs();

    const Interrupt interrupt_;
    QVRistReceiver receiver_;
    IOContextPtr ioContext_; // owner's thread
    std::function<void(const uint8_t *, std::size_t)> watcher_; // reading thread once read

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Block> blocks_;                // guarded by mutex_
    std::size_t frontOffset_ = 0;             // bytes of the front block already read; mutex_
    std::size_t queuedBytes_ = 0;             // guarded by mutex_
    bool stopped_ = false;                    // guarded by mutex_
    std::atomic<uint64_t> droppedBytes_{0};
    std::atomic<int64_t> lastArrivalMs_{0}; // the last block's arrival, or the start
};

} // namespace pravelo::media
