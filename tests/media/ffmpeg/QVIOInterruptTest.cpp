/*
 * Exercises a watchdog that lets blocking FFmpeg calls be given up after a timeout or on request,
 * and the reset of a stream description. A guarded call sets the timeout, calls start with the
 * current time, lets FFmpeg poll the callback, and ends with stop; isTimedOut then tells whether
 * the call was cut short. Most watchdog tests move a fake clock by hand to hit exact times, while
 * the blocking one opens a real loopback socket. The fields of the stream description are filled
 * and reset without any clock.
 */
#include "media/ffmpeg/QVIOInterrupt.h"
#include "media/stream/QVStreamParams.h"

#include <gtest/gtest.h>

#include "support/FakeClock.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

using namespace pravelo::media;

namespace {

constexpr int64_t kTenSecondsUs = 10'000'000;

// Replaces the clock that the watchdog reads with one that moves only through advanceUs, so
// timeouts are tested without waiting. It begins at 1,000,000 so that a recorded start time
// differs from an unset zero.
class FakeClockInterrupt : public QVIOInterrupt, public pravelo::test::FakeClock {
public:
    FakeClockInterrupt() : FakeClock(1'000'000) {}

protected:
    int64_t checkClockUs() const override { return nowUs(); }
};

TEST(QVIOInterrupt, DisarmedNeverInterrupts)
{
    FakeClockInterrupt watchdog;
    watchdog.setTimeout(0);
    EXPECT_EQ(watchdog.check(), 0);
    watchdog.abort();
    // 1000 seconds pass, yet nothing fires, because start has not been called.
    watchdog.advanceUs(100 * kTenSecondsUs);
    EXPECT_EQ(watchdog.check(), 0);
    EXPECT_FALSE(watchdog.isTimedOut());

    // Armed and disarmed again: an abort still does nothing.
    watchdog.start(watchdog.nowUs());
    watchdog.stop();
    watchdog.abort();
    EXPECT_EQ(watchdog.check(), 0);
    EXPECT_FALSE(watchdog.isTimedOut());
}

TEST(QVIOInterrupt, ArmedFiresAtTheTimeout)
{
    struct Case {
        int64_t elapsedUs;
        int expected;
    };
    // The limit itself counts as expired: 9,999,999 microseconds still pass and 10,000,000
    // interrupt.
    const Case cases[] = {{0, 0}, {kTenSecondsUs - 1, 0}, {kTenSecondsUs, 1}, {kTenSecondsUs + 1, 1}};
    for (const auto &c : cases) {
        // Each case gets a new watchdog, so a verdict from the case before cannot leak into this
        // one.
        FakeClockInterrupt watchdog;
        watchdog.setTimeout(kTenSecondsUs);
        watchdog.start(watchdog.nowUs());
        EXPECT_EQ(watchdog.startTime(), 1'000'000);
        EXPECT_EQ(watchdog.timeout(), kTenSecondsUs);
        watchdog.advanceUs(c.elapsedUs);
        EXPECT_EQ(watchdog.check(), c.expected) << c.elapsedUs;
        EXPECT_EQ(watchdog.isTimedOut(), c.expected == 1) << c.elapsedUs;
        watchdog.stop();
        EXPECT_EQ(watchdog.isTimedOut(), c.expected == 1) << "stop keeps the verdict";
    }
}

TEST(QVIOInterrupt, AbortFiresWhileArmedAndStartClearsIt)
{
    FakeClockInterrupt watchdog;
    watchdog.setTimeout(kTenSecondsUs);
    watchdog.start(watchdog.nowUs());
    // The fake clock has not moved since start, so the interrupt can only come from the abort.
    watchdog.abort();
    EXPECT_EQ(watchdog.check(), 1);
    EXPECT_TRUE(watchdog.isTimedOut());

    // The next guarded call starts clean: neither the old verdict nor the old abort remain.
    watchdog.start(watchdog.nowUs());
    EXPECT_FALSE(watchdog.isTimedOut());
    EXPECT_EQ(watchdog.check(), 0);
}

TEST(QVIOInterrupt, CallbackTakesTheObjectAsOpaque)
{
    // A null opaque pointer answers 0, which tells FFmpeg to carry on.
    EXPECT_EQ(QVIOInterrupt::interruptCallback(nullptr), 0);
    FakeClockInterrupt watchdog;
    watchdog.setTimeout(kTenSecondsUs);
    watchdog.start(watchdog.nowUs());
    // The callback receives a bare void pointer. Converting to the base type first matters because
    // the fake has two base classes, and a void pointer is only sure to convert back to the type
    // it was made from.
    QVIOInterrupt *base = &watchdog;
    EXPECT_EQ(QVIOInterrupt::interruptCallback(base), 0);
    watchdog.abort();
    EXPECT_EQ(QVIOInterrupt::interruptCallback(base), 1);
}

// A loopback port that nobody listens on (the kernel's pick, released again).
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the kernel to choose a free one.
    // getsockname then reads the choice back, and ntohs turns it from network to host byte order.
    // A failed bind or lookup returns -1.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A real blocking call: a TCP listen that no peer ever reaches gives up through the callback.
struct BlockingOpenCase {
    const char *name;
    int64_t timeoutUs;
    bool abortFromOtherThread;
};

TEST(QVIOInterrupt, BlockingOpenGivesUpOnTimeoutAndOnAbort)
{
    // The first case runs out by itself after 200 ms. The second has a 10 second timeout, so
    // finishing below the 5 second limit checked later shows that the abort ended it.
    const BlockingOpenCase cases[] = {{"timeout", 200'000, false}, {"abort", kTenSecondsUs, true}};
    for (const auto &c : cases) {
        const int port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        const std::string url = "tcp://127.0.0.1:" + std::to_string(port);
        QVIOInterrupt watchdog;
        AVFormatContext *context = avformat_alloc_context();
        ASSERT_NE(context, nullptr);
        // The callback has to be on the context before the open, since the open is the call that
        // blocks.
        context->interrupt_callback.callback = &QVIOInterrupt::interruptCallback;
        context->interrupt_callback.opaque = &watchdog;
        AVDictionary *options = nullptr;
        // With this option the TCP protocol waits for an incoming connection instead of making
        // one, and no peer ever connects.
        av_dict_set(&options, "listen", "1", 0);

        watchdog.setTimeout(c.timeoutUs);
        watchdog.start(av_gettime());
        std::thread aborter;
        if (c.abortFromOtherThread)
            aborter = std::thread([&watchdog] {
                // The delay gives the open on the main thread time to be blocked before the abort
                // arrives.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                watchdog.abort();
            });
        const auto began = std::chrono::steady_clock::now();
        const int result = avformat_open_input(&context, url.c_str(), nullptr, &options);
        const auto took = std::chrono::steady_clock::now() - began;
        watchdog.stop();
        // The timeout case never starts the thread, and joining it then would throw. In the abort
        // case the join must come before the watchdog it refers to goes out of scope.
        if (aborter.joinable())
            aborter.join();
        av_dict_free(&options);
        // A failed avformat_open_input has already freed the context and set the pointer to null,
        // which makes this a no-op; it closes the input if the open succeeded.
        avformat_close_input(&context);

        EXPECT_EQ(result, AVERROR_EXIT) << c.name;
        EXPECT_TRUE(watchdog.isTimedOut()) << c.name;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
    }
}

TEST(QVStreamParams, ResetWritesTheEmptyDescription)
{
    // Each field checked below first gets a value other than its empty one, so a field that reset
    // forgets keeps its old value and fails. The empty time base is 0/1, which keeps the
    // denominator usable in a division.
    QVStreamParams params;
    params.width = 1920;
    params.height = 1080;
    params.frameRate = 30;
    params.pixelFormat = AV_PIX_FMT_YUV420P;
    params.sampleRate = 48000;
    params.channels = 2;
    params.channelLayout = 3;
    params.audioTimeBase = {1, 48000};
    params.sampleFormat = AV_SAMPLE_FMT_S16;
    params.reset();

    EXPECT_EQ(params.width, 0);
    EXPECT_EQ(params.height, 0);
    EXPECT_EQ(params.frameRate, 0);
    EXPECT_EQ(params.pixelFormat, AV_PIX_FMT_NONE);
    EXPECT_EQ(params.sampleRate, 0);
    EXPECT_EQ(params.channels, 0);
    EXPECT_EQ(params.channelLayout, 0u);
    EXPECT_EQ(params.audioTimeBase.num, 0);
    EXPECT_EQ(params.audioTimeBase.den, 1);
    EXPECT_EQ(params.sampleFormat, AV_SAMPLE_FMT_NONE);
}

} // namespace
