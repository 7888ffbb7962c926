#pragma once
// Hand-over of demuxed packets from a capture's readers to its decode thread: the producers
// call enQueue (locked, so each input may have a reader of its own), one consumer blocks in
// deQueue/waitItem until a packet or a cancel arrives. The queue does not bound its length; a
// producer checks count() itself.

#include "media/ffmpeg/AVPtr.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pravelo::media {

// One queued packet. The item takes over the packet's buffer references (the producer's
// packet is left blank) and unreferences them when it is destroyed.
class QVFFPacketQueueItem {
public:
    explicit QVFFPacketQueueItem(AVPacket *packet);

    QVFFPacketQueueItem(const QVFFPacketQueueItem &) = delete;
    QVFFPacketQueueItem &operator=(const QVFFPacketQueueItem &) = delete;

    // Null only when the item could not allocate its packet (the source packet is then
    // untouched).
    AVPacket *pktPtr() const { return pkt_.get(); }
    // Takes over the references of `packet` and unreferences the packet held before.
    void setPkt(AVPacket *packet);

private:
    AVPacketPtr pkt_; // owned; read and written by one thread at a time
};

class QVFFPacketQueue {
public:
    QVFFPacketQueue() = default;
    // Packets still queued are unreferenced with their items.
    ~QVFFPacketQueue() = default;

    QVFFPacketQueue(const QVFFPacketQueue &) = delete;
    QVFFPacketQueue &operator=(const QVFFPacketQueue &) = delete;

    // Appends the packet, taking over its references, and wakes a waiting consumer.
    // Returns false when the queue is cancelled (or the packet is null or cannot be held):
    // the packet then stays with the caller, who must unreference it.
    bool enQueue(AVPacket *packet);

    std::size_t count() const;

    // Blocking take of the oldest item: returns it as soon as one is queued, or null once
    // the queue is cancelled (also when items are still queued).
    std::unique_ptr<QVFFPacketQueueItem> waitItem();
    // Non-blocking take: null when cancelled or empty.
    std::unique_ptr<QVFFPacketQueueItem> popItem();
    // waitItem, then calls `block` with the item's packet, or with null when the queue was
    // cancelled; the packet is unreferenced after the call.
    void deQueue(const std::function<void(AVPacket *)> &block);

    // Releases every waiter at once; a cancelled queue refuses packets for good.
    void cancel();
    bool isCanceled() const { return canceled_.load(); }

    // Not used by the queue itself.
    bool eof() const { return eof_.load(); }
    void setEof(bool eof) { eof_.store(eof); }

private:
    std::atomic<bool> eof_{false};
    std::atomic<bool> canceled_{false}; // stored under mutex_ so that no wake-up is lost
    mutable std::mutex mutex_;
    std::condition_variable condition_;                         // signalled by enQueue and cancel
    std::deque<std::unique_ptr<QVFFPacketQueueItem>> queue_; // guarded by mutex_, oldest first
};

} // namespace pravelo::media
