// The RIST receiver and the out-of-band wrapper, against librist's own ristsender as the peer.

#include "media/pull/QVRistReceiver.h"
#include "support/RistTestSender.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace pravelo::media;
using pravelo::test::RistTestSender;

namespace {

// Independent check of an IPv4 header: the one's-complement sum of all ten words, the stored
// checksum included, is 0xffff.
bool headerChecksumHolds(const uint8_t *header)
{
    // Ten 16-bit words add up to at most 655350, so the 32-bit sum cannot overflow before the
    // carries are folded.
    uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum += static_cast<uint32_t>(header[i] << 8 | header[i + 1]);
    // Folds the carries above bit 15 back in until none is left. The header in the wrapping test
    // below sums to 0x2660c without its checksum; the right checksum, 0x99f1, brings that to
    // 0x2fffd, which folds to 0xfffd + 2 = 0xffff.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return sum == 0xffff;
}

// Reads a big-endian field byte by byte, so neither the host's byte order nor the alignment of the
// address matters.
uint16_t field16(const uint8_t *at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Keeps the out-of-band blocks it receives.
class OobKeeper : public QVRistReceiver {
public:
    // Copies the block under the mutex, because the test polls received() while the receiver is
    // running.
    void onRecvOob(const uint8_t *data, int length) override
    {
        std::lock_guard lock(mutex);
        blocks.emplace_back(data, data + length);
    }
    // Returns a copy, so the caller can go through the blocks without holding the lock while more
    // arrive.
    std::vector<std::vector<uint8_t>> received()
    {
        std::lock_guard lock(mutex);
        return blocks;
    }
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> blocks;
};

RistTestSender::Options smallStream(int port, RistTestSender::Route route)
{
    RistTestSender::Options options;
    options.port = port;
    options.route = route;
    options.width = 320;
    options.height = 240;
    options.audio = false;
    return options;
}

} // namespace

TEST(RistOob, WrapsAnAuthenticationTextInAValidIpv4Header)
{
    const std::string text = "auth,192.168.1.2:1234,10.0.0.1:9";
    ASSERT_EQ(text.size(), 32u);
    uint8_t buffer[128] = {};
    // The result counts header and payload together: 20 + 32 = 52, the same number the
    // total-length field must hold.
    const int length = wrapOobPayload(buffer, sizeof buffer, "192.168.1.2", "10.0.0.1",
                                      reinterpret_cast<const uint8_t *>(text.data()), 32);
    ASSERT_EQ(length, 52);
    // Version 4 in the high half, and a header of 5 words of 4 bytes in the low half: 20 bytes, no
    // options.
    EXPECT_EQ(buffer[0], 0x45);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(field16(buffer + 2), 52);
    EXPECT_EQ(field16(buffer + 4), 54321);
    // Only the don't-fragment bit is set; the fragment offset is zero.
    EXPECT_EQ(field16(buffer + 6), 0x4000);
    EXPECT_EQ(buffer[8], 64);
    EXPECT_EQ(buffer[9], 252);
    EXPECT_TRUE(headerChecksumHolds(buffer));
    const uint8_t source[4] = {192, 168, 1, 2};
    const uint8_t destination[4] = {10, 0, 0, 1};
    EXPECT_EQ(std::memcmp(buffer + 12, source, 4), 0);
    EXPECT_EQ(std::memcmp(buffer + 16, destination, 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer + 20), 32), text);

    const OobPayload payload = unwrapOobPayload(length, buffer);
    ASSERT_EQ(payload.length, 32);
    // The payload is a pointer into the wrapped block, not a copy, so the block must outlive it.
    EXPECT_EQ(payload.data, buffer + 20);

    // Refused: no room, or an address that is not IPv4 text.
    EXPECT_EQ(wrapOobPayload(buffer, 40, "1.2.3.4", "5.6.7.8", buffer, 32), -1);
    // Here 20 + 4 bytes would fit easily into 128, so only the address can cause the refusal.
    EXPECT_EQ(wrapOobPayload(buffer, sizeof buffer, "::1", "5.6.7.8", buffer, 4), -1);
}

TEST(RistOob, UnwrapRejectsLengthProtocolAndIdentificationMismatches)
{
    uint8_t good[64] = {};
    const uint8_t payload[8] = {'a', 'u', 't', 'h', ',', 'x', 'y', 'z'};
    ASSERT_EQ(wrapOobPayload(good, sizeof good, "1.2.3.4", "5.6.7.8", payload, 8), 28);
    struct Case {
        const char *name;
        int receivedLength;
        int offset;    // byte to change, -1 for none
        uint8_t value;
        int expected;
    };
    // A refusal's code tells its cause: -1 for the length, -2 for the protocol, -3 for the
    // identification. The intact block is 20 + 8 = 28 bytes long.
    const Case cases[] = {
        {"intact", 28, -1, 0, 8},
        {"received length differs from the total-length field", 27, -1, 0, -1},
        {"shorter than a header", 10, -1, 0, -1},
        {"protocol 17", 28, 9, 17, -2},
        {"identification 1", 28, 4, 0, -3}, // with byte 5 below: 0x0001
    };
    for (const Case &c : cases) {
        uint8_t block[64];
        // Each case starts from a fresh copy, so one case's change cannot leak into the next. The
        // header checksum is not recomputed after a change.
        std::memcpy(block, good, sizeof block);
        if (c.offset >= 0)
            block[c.offset] = c.value;
        // The identification spans bytes 4 and 5, so both are replaced: 0xd431 (54321) becomes
        // 0x0001.
        if (c.offset == 4)
            block[5] = 1;
        const OobPayload result = unwrapOobPayload(c.receivedLength, block);
        EXPECT_EQ(result.length, c.expected) << c.name;
        EXPECT_EQ(result.data != nullptr, c.expected >= 0) << c.name;
    }
    // The length alone would be acceptable here; the null block is what gets refused.
    EXPECT_EQ(unwrapOobPayload(28, nullptr).length, -1);
}

TEST(QVRistReceiver, ListensForRistsenderPassesItsDataOnAndGreetsItWithAWrappedMessage)
{
    const int port = pravelo::test::freeUdpPortPair();
    ASSERT_NE(port, 0);
    QVRistReceiver receiver;
    // Atomic, because the data callback counts while the test's thread polls.
    std::atomic<int> blocks{0};
    std::atomic<int> syncedBlocks{0};
    receiver.setDataCallback([&](int kind, const uint8_t *data, int length) {
        ++blocks;
        // Transport-stream packets of 188 bytes, each starting with 0x47.
        if (kind == 0 && length > 0 && length % 188 == 0 && data[0] == 0x47)
            ++syncedBlocks;
    });
    // The @ makes this side listen, so it is set up before the calling sender starts.
    ASSERT_EQ(receiver.initFull("rist://@127.0.0.1:" + std::to_string(port)), 0);

    RistTestSender sender(smallStream(port, RistTestSender::Route::RistSenderCaller));
    ASSERT_TRUE(sender.start());
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return blocks.load() >= 100; })) << sender.logs();
    // With exactly 100 blocks, at least 90 must look like whole transport-stream packets.
    EXPECT_GE(syncedBlocks.load(), blocks.load() * 9 / 10);
    // ristsender unwraps our greeting with its own code and prints the message it found.
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return sender.ristSender().log().find("Out-of-band api data received: auth,127.0.0.1:") !=
                                     std::string::npos; }))
        << sender.logs();
    // The count is static, not tied to this receiver, hence a lower bound rather than an exact
    // number.
    EXPECT_GE(QVRistReceiver::connectedPeers(), 1);
    // Statistics may still be empty at first, so they are polled, and front() is reached only once
    // there is an entry.
    EXPECT_TRUE(pravelo::test::waitUntil(
        [&] {
            const auto stats = receiver.flowStats();
            return !stats.empty() && stats.front().received > 0;
        }));

    receiver.stop();
    sender.stop();
    // Taken after both ends have stopped: a data callback still running during the next 100 ms
    // would change the count.
    const int after = blocks.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(blocks.load(), after);
}

TEST(QVRistReceiver, CallsAListeningRistsenderAndUnwrapsItsGreeting)
{
    const int port = pravelo::test::freeUdpPortPair();
    ASSERT_NE(port, 0);
    // The roles are swapped: the sender listens and is started first, and the receiver's URL has
    // no @, so it calls.
    RistTestSender sender(smallStream(port, RistTestSender::Route::RistSenderListener));
    ASSERT_TRUE(sender.start());

    OobKeeper receiver;
    std::atomic<int> blocks{0};
    receiver.setDataCallback([&](int, const uint8_t *, int) { ++blocks; });
    ASSERT_EQ(receiver.initFull("rist://127.0.0.1:" + std::to_string(port)), 0);
    // Must be an assertion that ends the test, since front() on an empty list is undefined.
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return !receiver.received().empty(); })) << sender.logs();

    const std::vector<uint8_t> block = receiver.received().front();
    ASSERT_GE(block.size(), 20u);
    // Unwrapping does not depend on the checksum: ristsender's own greeting does not carry a valid one.
    const OobPayload payload = unwrapOobPayload(static_cast<int>(block.size()), block.data());
    ASSERT_GT(payload.length, 0);
    // The text is built from pointer and length, as nothing promises a terminating zero. The
    // pointer leads into block, which therefore stays alive as a local copy.
    const std::string text(reinterpret_cast<const char *>(payload.data), static_cast<std::size_t>(payload.length));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("auth,127.0.0.1:", 0), 0u) << text;
    // Starting at 5 skips the comma at index 4, so the first address cannot match and a second one
    // has to follow.
    EXPECT_NE(text.find(",127.0.0.1:", 5), std::string::npos) << text;
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return blocks.load() > 0; }));
    receiver.stop();
}
