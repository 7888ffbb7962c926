// The transport-stream demuxer fed by librist's ristsender.

#include "media/pull/QVTSDemuxer.h"
#include "support/RistTestSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace pravelo::media;

using namespace std::chrono_literals;
using pravelo::test::RistTestSender;

// Sound is enabled as well, so the demuxer has to deal with both streams while just the pictures
// are counted. Since doDecode keeps running until the demuxer is stopped, it gets its own thread
// and the test thread watches the shared counters under the mutex.
TEST(QVTSDemuxer, DecodesTheVideoOfAStreamThatRistsenderPushes)
{
    const int port = pravelo::test::freeUdpPortPair();
    ASSERT_NE(port, 0);
    RistTestSender::Options options;
    options.port = port;
    options.route = RistTestSender::Route::RistSenderCaller;
    options.width = 320;
    options.height = 240;
    options.audio = true;
    RistTestSender sender(options);
    ASSERT_TRUE(sender.start());

    QVTSDemuxer demuxer("rist://@127.0.0.1:" + std::to_string(port));
    std::mutex mutex;
    int frames = 0;
    int width = 0, height = 0;
    demuxer.setFrameCallback([&](int kind, AVFrame *frame) {
        std::lock_guard lock(mutex);
        // Sound frames arrive through the same callback and carry no picture size, so counting
        // them would overwrite width and height.
        if (kind == 0) {
            ++frames;
            width = frame->width;
            height = frame->height;
        }
    });
    ASSERT_EQ(demuxer.start(), 0) << sender.logs();
    auto decoding = std::async(std::launch::async, [&] { return demuxer.doDecode(); });
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end) {
        {
            // The lock ends with this inner block, before the sleep; held across it, the frame
            // callback would be blocked.
            std::lock_guard lock(mutex);
            if (frames >= 30)
                break;
        }
        std::this_thread::sleep_for(20ms);
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_GE(frames, 30);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
    }
    // stop wakes the reader; the decode loop ends and stop waits for it before closing.
    demuxer.stop();
    // The bounded wait comes before get, which has no time limit of its own.
    ASSERT_EQ(decoding.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(decoding.get(), 0);
}

TEST(QVTSDemuxer, AnOpenWaitingForAStreamEndsWhenStopped)
{
    const int port = pravelo::test::freeUdpPortPair();
    ASSERT_NE(port, 0);
    QVTSDemuxer demuxer("rist://@127.0.0.1:" + std::to_string(port));
    // The open blocks while nothing is sending, so it runs on another thread and leaves this one
    // free to call stop.
    auto opening = std::async(std::launch::async, [&] { return demuxer.start(); });
    // A timeout is the wanted result here: it shows that start is still waiting when stop is
    // called.
    EXPECT_EQ(opening.wait_for(300ms), std::future_status::timeout) << "no stream: the open waits";
    const auto stopAt = std::chrono::steady_clock::now();
    demuxer.stop();
    ASSERT_EQ(opening.wait_for(5s), std::future_status::ready);
    EXPECT_LT(opening.get(), 0);
    // Well before the open's own deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::milliseconds(QVTSDemuxer::kOpenTimeoutMs));
}
