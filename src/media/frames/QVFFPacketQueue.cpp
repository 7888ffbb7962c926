/*
 * Passes AVPacket references from producers to a consumer through a mutex-guarded deque of owning
 * items; the payload is handed over by reference, not copied. Taking an item moves its ownership
 * out of the queue, so the packet is used after the lock is released. Cancelling sets a flag that
 * both sides test and wakes the waiters; it removes no queued item itself.
 */
#include "media/frames/QVFFPacketQueue.h"

#include "platform/Log.h"

#include <chrono>

extern "C" {
#include <libavcodec/packet.h>
}

namespace pravelo::media {

namespace {
// A wait also ends after this long, so a consumer re-checks the queue even if a
// notification were ever missed.
constexpr std::chrono::milliseconds kWaitBackstopMs{10};
} // namespace

QVFFPacketQueueItem::QVFFPacketQueueItem(AVPacket *packet) : pkt_(makePacket())
{
    if (!pkt_) {
        PV_LOG_ERROR("QVFFPacketQueueItem: could not allocate a packet");
        return;
    }
    if (packet)
        av_packet_move_ref(pkt_.get(), packet);
}

void QVFFPacketQueueItem::setPkt(AVPacket *packet)
{
    if (!pkt_)
        return;
    // av_packet_move_ref overwrites its destination without releasing it, so the old references
    // must go first or they would leak.
    av_packet_unref(pkt_.get());
    if (packet)
        av_packet_move_ref(pkt_.get(), packet);
}

bool QVFFPacketQueue::enQueue(AVPacket *packet)
{
    if (!packet) {
        PV_LOG_ERROR("QVFFPacketQueue::enQueue: no packet");
        return false;
    }
    if (canceled_.load())
        return false;
    // Built before the lock is taken, so allocating the packet does not hold up other threads.
    auto item = std::make_unique<QVFFPacketQueueItem>(packet);
    if (!item->pktPtr())
        return false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(item));
    }
    condition_.notify_one();
    return true;
}

std::size_t QVFFPacketQueue::count() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::unique_ptr<QVFFPacketQueueItem> QVFFPacketQueue::waitItem()
{
    if (canceled_.load())
        return nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            auto item = std::move(queue_.front());
            queue_.pop_front();
            return item;
        }
        if (canceled_.load())
            return nullptr;
        condition_.wait_for(lock, kWaitBackstopMs);
        // After a wait the flag is tested before the queue, so a cancel wins over a packet that
        // arrived meanwhile.
        if (canceled_.load())
            return nullptr;
    }
}

std::unique_ptr<QVFFPacketQueueItem> QVFFPacketQueue::popItem()
{
    if (canceled_.load())
        return nullptr;
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return nullptr;
    auto item = std::move(queue_.front());
    queue_.pop_front();
    return item;
}

void QVFFPacketQueue::deQueue(const std::function<void(AVPacket *)> &block)
{
    const std::unique_ptr<QVFFPacketQueueItem> item = waitItem();
    // Runs with the mutex released, so a slow block does not stall producers; without a block the
    // taken packet is dropped.
    if (block)
        block(item ? item->pktPtr() : nullptr);
    // The item unreferences its packet as it goes.
}

void QVFFPacketQueue::cancel()
{
    {
        std::lock_guard lock(mutex_);
        canceled_.store(true);
    }
    condition_.notify_all();
}

} // namespace pravelo::media
