/*
 * Exercises a packet queue between one producer and one consumer, first on a single thread and
 * then across two. Ownership is traced through FFmpeg's buffer reference counts: a buffer moves
 * from the producer's packet into the queue, then to the popped item or the dequeue block, and is
 * released after that. A consumer blocked on an empty queue gets out through a new packet or
 * through cancel, which gives it null.
 */
#include "media/frames/QVFFPacketQueue.h"

#include <gtest/gtest.h>

#include "support/Wait.h"

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
}

using namespace pravelo::media;

using pravelo::media::AVPacketPtr;
using pravelo::media::makePacket;

namespace {

// A packet with its own buffer of `size` bytes, every byte `value`, and pts `pts`.
AVPacketPtr makeDataPacket(int size, uint8_t value, int64_t pts = 0)
{
    AVPacketPtr packet = makePacket();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so need
    // a void function.
    EXPECT_EQ(av_new_packet(packet.get(), size), 0);
    std::memset(packet->data, value, size);
    packet->pts = pts;
    return packet;
}

// A second reference to the packet's buffer, to watch when the queue lets go of it.
struct BufferWatch {
    // The watch's own reference is part of the count, so holders() is 2 while one other owner
    // remains and 1 once only the watch is left. Build it before enQueue, which blanks the packet
    // and its buf.
    explicit BufferWatch(const AVPacket &packet) : ref(av_buffer_ref(packet.buf)) {}
    ~BufferWatch() { av_buffer_unref(&ref); }
    int holders() const { return av_buffer_get_ref_count(ref); }
    AVBufferRef *ref;
};

} // namespace

TEST(QVFFPacketQueue, TakesOverThePacketAndReleasesWhatIsLeftWhenDestroyed)
{
    AVPacketPtr first = makeDataPacket(64, 0x11, 1);
    AVPacketPtr second = makeDataPacket(64, 0x22, 2);
    const BufferWatch firstWatch(*first);
    const BufferWatch secondWatch(*second);
    {
        QVFFPacketQueue queue;
        ASSERT_TRUE(queue.enQueue(first.get()));
        ASSERT_TRUE(queue.enQueue(second.get()));
        // The producer's packets are blank now; the queue holds the only other reference.
        EXPECT_EQ(first->data, nullptr);
        EXPECT_EQ(first->buf, nullptr);
        EXPECT_EQ(firstWatch.holders(), 2);
        EXPECT_EQ(queue.count(), 2u);

        auto item = queue.popItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->pktPtr()->pts, 1);
        EXPECT_EQ(item->pktPtr()->data[0], 0x11);
        // The item still owns the packet after the reads above, so it has to go before the count
        // can drop to 1.
        item.reset();
        EXPECT_EQ(firstWatch.holders(), 1); // a dropped item unreferences its packet
        EXPECT_EQ(secondWatch.holders(), 2);
    }
    EXPECT_EQ(secondWatch.holders(), 1); // still queued when the queue went away
}

TEST(QVFFPacketQueue, ItemSetPktReleasesThePacketItReplaces)
{
    AVPacketPtr first = makeDataPacket(16, 1);
    AVPacketPtr second = makeDataPacket(16, 2);
    const BufferWatch firstWatch(*first);
    QVFFPacketQueueItem item(first.get());
    item.setPkt(second.get());
    // Taking in the second packet dropped the first one's buffer, leaving the watch as sole
    // holder, while the item itself lives on.
    EXPECT_EQ(firstWatch.holders(), 1);
    EXPECT_EQ(item.pktPtr()->data[0], 2);
    EXPECT_EQ(second->data, nullptr);
}

TEST(QVFFPacketQueue, CancelledQueueRefusesPacketsAndHandsOutNothing)
{
    QVFFPacketQueue queue;
    AVPacketPtr queued = makeDataPacket(8, 7);
    ASSERT_TRUE(queue.enQueue(queued.get()));
    queue.cancel();
    EXPECT_TRUE(queue.isCanceled());

    AVPacketPtr refused = makeDataPacket(8, 9);
    EXPECT_FALSE(queue.enQueue(refused.get()));
    ASSERT_NE(refused->data, nullptr); // still the caller's, unreferenced by its owner
    EXPECT_EQ(refused->data[0], 9);

    EXPECT_EQ(queue.count(), 1u); // count still answers
    // One packet is still queued, yet a cancelled queue gives null, so count() above zero doesn't
    // promise an item.
    EXPECT_EQ(queue.popItem(), nullptr);
    EXPECT_EQ(queue.waitItem(), nullptr);
    bool called = false;
    // The block runs even when there is no packet, so a deQueue caller must test the pointer for
    // null.
    queue.deQueue([&](AVPacket *packet) {
        called = true;
        EXPECT_EQ(packet, nullptr);
    });
    EXPECT_TRUE(called);
    EXPECT_FALSE(queue.enQueue(nullptr));
}

TEST(QVFFPacketQueue, DeQueueHandsThePacketToTheBlockThenUnreferencesIt)
{
    QVFFPacketQueue queue;
    AVPacketPtr packet = makeDataPacket(32, 0x5a, 42);
    const BufferWatch watch(*packet);
    ASSERT_TRUE(queue.enQueue(packet.get()));
    queue.deQueue([&](AVPacket *received) {
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(received->pts, 42);
        EXPECT_EQ(received->size, 32);
        // Two holders are the watch and the packet lent to the block. The count is 1 as soon as
        // deQueue returns, so a block that needs the data longer must take its own reference.
        EXPECT_EQ(watch.holders(), 2);
    });
    EXPECT_EQ(watch.holders(), 1);
    EXPECT_EQ(queue.count(), 0u);
}

TEST(QVFFPacketQueue, WaitingConsumerIsReleasedByCancel)
{
    QVFFPacketQueue queue;
    auto waiter = std::async(std::launch::async, [&] { return queue.waitItem(); });
    // Gives the consumer time to block. The result is the same if it comes late, since waitItem on
    // a cancelled queue also returns null.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    queue.cancel();
    // Generous bound: the consumer must come back, not hang.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), nullptr);
}

TEST(QVFFPacketQueue, WaitingConsumerIsWokenByEnQueue)
{
    QVFFPacketQueue queue;
    std::promise<int64_t> received;
    std::thread consumer([&] {
        // A null packet becomes -1, so it fails the comparison with 77 instead of being
        // dereferenced.
        queue.deQueue([&](AVPacket *packet) { received.set_value(packet ? packet->pts : -1); });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let it block first
    AVPacketPtr packet = makeDataPacket(4, 1, 77);
    ASSERT_TRUE(queue.enQueue(packet.get()));
    auto pts = received.get_future();
    ASSERT_EQ(pts.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pts.get(), 77);
    consumer.join();
}

TEST(QVFFPacketQueue, ProducerAndConsumerThreadsHandOverEveryPacketInOrder)
{
    constexpr int kPackets = 2000;
    QVFFPacketQueue queue;
    std::vector<int64_t> seen;
    seen.reserve(kPackets);
    std::thread consumer([&] {
        for (;;) {
            // A return inside the block leaves only the block, so this flag carries the outcome
            // out to the loop. It starts false on each pass, and a null packet leaves it so.
            bool gotOne = false;
            queue.deQueue([&](AVPacket *packet) {
                if (!packet)
                    return;
                gotOne = true;
                // The payload byte is the pts modulo 256: packet 300 carries 44. A buffer paired
                // with the wrong pts would usually show up here.
                EXPECT_EQ(packet->data[0], static_cast<uint8_t>(packet->pts));
                seen.push_back(packet->pts);
            });
            if (!gotOne)
                return; // cancelled
        }
    });
    std::thread producer([&] {
        for (int i = 0; i < kPackets; ++i) {
            AVPacketPtr packet = makeDataPacket(16, static_cast<uint8_t>(i), i);
            ASSERT_TRUE(queue.enQueue(packet.get()));
        }
    });
    producer.join();
    // Once the queue is empty every packet has been taken, and a taken packet always
    // reaches the block, cancel or not.
    EXPECT_TRUE(pravelo::test::waitUntil([&queue] { return queue.count() == 0; }));
    // Cancelling must wait until the queue has drained, since packets still queued would no longer
    // be handed out. It is needed before the join because the consumer loop ends only on a null
    // packet.
    queue.cancel();
    consumer.join();
    // The join above makes the consumer's writes to the vector visible here, so it needs no lock.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kPackets));
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], static_cast<int64_t>(i));
}
