#include "media/push/PacketWriter.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace pravelo::media;
using namespace std::chrono_literals;

namespace {

// A video packet (stream 0) numbered by its pts; every tenth is a key picture.
AVPacketPtr videoPacket(int64_t number)
{
    AVPacketPtr packet = makePacket();
    av_new_packet(packet.get(), 16);
    packet->pts = packet->dts = number;
    packet->stream_index = 0;
    packet->flags = number % 10 == 0 ? AV_PKT_FLAG_KEY : 0;
    return packet;
}

} // namespace

// A destination that stalls costs the encoder nothing: the queue stays bounded, and once the
// destination writes again it resumes at a key picture, then takes every packet in order.
TEST(PacketWriter, AStalledDestinationLosesAStretchUpToAKeyPictureAndNeverBlocksThePusher)
{
    std::mutex mutex;
    std::condition_variable released;
    bool stalled = true;
    std::atomic<bool> writing{false};
    std::vector<int64_t> written;
    PacketWriter writer([&](const AVPacket *packet) {
        writing = true;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return !stalled; });
        written.push_back(packet->pts);
    });
    ASSERT_TRUE(writer.start());
    const int64_t total = PacketWriter::kMaxQueued + 45;
    writer.push(videoPacket(0).get());
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return writing.load(); }));
    for (int64_t n = 1; n < total; ++n)
        writer.push(videoPacket(n).get()); // returns at once although nothing is written
    EXPECT_GT(writer.dropped(), 0u);
    {
        std::lock_guard lock(mutex);
        stalled = false;
    }
    released.notify_all();
    for (int64_t n = total; n < total + 20; ++n)
        writer.push(videoPacket(n).get());
    writer.finish(10'000'000);

    ASSERT_GE(written.size(), 2u);
    // Before the stall: the packet in the writer's hands. After it: from a key picture on, none missing.
    EXPECT_EQ(written[0], 0);
    EXPECT_EQ(written[1] % 10, 0) << written[1];
    for (size_t i = 2; i < written.size(); ++i)
        ASSERT_EQ(written[i], written[i - 1] + 1) << "at " << i;
    EXPECT_EQ(written.back(), total + 19);
    EXPECT_EQ(written.size() + writer.dropped(), static_cast<size_t>(total + 20));
}

// What is queued when the job stops still reaches the destination within the grace.
TEST(PacketWriter, FinishWritesWhatIsQueued)
{
    std::vector<int64_t> written;
    PacketWriter writer([&](const AVPacket *packet) { written.push_back(packet->pts); });
    ASSERT_TRUE(writer.start());
    for (int64_t n = 0; n < 100; ++n)
        writer.push(videoPacket(n).get());
    writer.finish(10'000'000);
    EXPECT_EQ(written.size(), 100u);
    EXPECT_EQ(writer.dropped(), 0u);
    writer.push(videoPacket(100).get()); // after the finish: let go
    EXPECT_EQ(written.size(), 100u);
}
