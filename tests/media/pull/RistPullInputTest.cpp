// The live pull's RIST input: its librist address, and reads that end when told to instead of
// waiting for a camera that is gone.

#include "media/pull/RistPullInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

extern "C" {
#include <libavutil/error.h>
}

using pravelo::media::RistPullInput;

TEST(RistPullInput, PutsTheRecoveryBufferIntoTheAddress)
{
    struct Case {
        const char *url;
        int bufferMs;
        const char *address;
    };
    const Case cases[] = {
        {"rist://@127.0.0.1:10001", 500, "rist://@127.0.0.1:10001?buffer=500"},
        {"rist://@[::1]:10001?cname=a", 500, "rist://@[::1]:10001?cname=a&buffer=500"},
        {"rist://@127.0.0.1:10001", 0, "rist://@127.0.0.1:10001"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RistPullInput::ristAddress(c.url, c.bufferMs), c.address) << c.url;
}

TEST(RistPullInput, AWaitingReadEndsOnItsInterruptOrAStop)
{
    std::atomic<bool> interrupted{false};
    RistPullInput input([&] { return interrupted.load(); });
    ASSERT_EQ(input.start(RistPullInput::ristAddress("rist://@127.0.0.1:0", 500)), 0);
    ASSERT_NE(input.ioContext(), nullptr);
    uint8_t buffer[188];
    std::thread reader([&] { EXPECT_EQ(input.read(buffer, sizeof buffer), AVERROR_EXIT); });
    interrupted = true;
    reader.join();

    interrupted = false;
    std::thread stopped([&] { EXPECT_EQ(input.read(buffer, sizeof buffer), AVERROR_EXIT); });
    input.stop();
    stopped.join();
    EXPECT_EQ(input.read(buffer, sizeof buffer), AVERROR_EXIT); // and every later read at once
    EXPECT_EQ(input.queuedBytes(), 0u);
}
