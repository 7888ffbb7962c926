/*
 * Runs the per-second stream reports and the encoder's pacing against a clock that the tests move
 * by hand. Packets are counted by addPacket until a second has passed; the report then goes to the
 * bitrate callable and into the NetworkDetector, whose verdict after ten seconds goes to the
 * quality callable. QVEncoderObserver also has an allowance of packets and sleeps out the second
 * when it is used up. The fakes replace clock and sleep, so most cases take no real time; two
 * cases use real threads or the real clock.
 */
#include "media/stream/QVStreamObserver.h"

#include <gtest/gtest.h>

#include "support/FakeClock.h"
#include "support/Wait.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/time.h>
}

using namespace pravelo::media;

using pravelo::media::NetworkDetector;

namespace {

constexpr int64_t kSecondUs = 1'000'000;

struct BitrateReport {
    double bitrate;
    int fps;
};
struct QualityReport {
    NetworkDetector::NetworkState state;
    double avgBitrate;
    int avgFps;
};

// Makes the observer read the fake time by overriding clockUs. The base is a parameter, so the
// plain and the encoder observer share the same recording code.
template <typename Observer>
class FakeClockObserver : public Observer, public pravelo::test::FakeClock {
public:
    // Starts at five seconds, so a recorded start time can be told from the initial 0 of
    // evalStart.
    FakeClockObserver() : FakeClock(5 * kSecondUs) {}

    std::vector<BitrateReport> bitrates;
    std::vector<QualityReport> qualities;

    void recordBitrates()
    {
        // The callable captures `this`, so an observer must stay where it is once recording has
        // been set up. The explicit `this->` is needed because the base depends on the template
        // parameter.
        this->setBitrateCallback([this](double bitrate, int fps) { bitrates.push_back({bitrate, fps}); });
    }
    void recordQualities()
    {
        this->setQualityCallback([this](NetworkDetector::NetworkState state, double avgBitrate, int avgFps) {
            qualities.push_back({state, avgBitrate, avgFps});
        });
    }

protected:
    int64_t clockUs() const override { return nowUs(); }
};

using FakeObserver = FakeClockObserver<QVStreamObserver>;

class FakeEncoderObserver : public FakeClockObserver<QVEncoderObserver> {
public:
    std::vector<int64_t> sleptMs;

protected:
    // Moves the fake clock by the time asked for, so the code after the wait finds the second
    // over, as it would after a real sleep.
    void sleepMs(int64_t ms) override
    {
        sleptMs.push_back(ms);
        advanceMs(ms);
    }
};

TEST(QVStreamObserver, FirstPacketStartsTheWindowThenOneReportPerSecond)
{
    FakeObserver observer;
    observer.recordBitrates();
    const int64_t start = observer.nowUs();
    observer.addPacket(999'999); // only starts the window: its size is not counted
    EXPECT_EQ(observer.windowStart(), start);

    // 30 packets of 10,000 bytes a second, the 30th of each second exactly on the second.
    for (int k = 1; k <= 90; ++k) {
        // Multiplying before dividing puts packet 30 at exactly 1,000,000 us; dividing first would
        // give 999,990 and miss the end of the second.
        observer.setUs(start + k * kSecondUs / 30);
        observer.addPacket(10'000);
    }
    ASSERT_EQ(observer.bitrates.size(), 3u);
    for (const auto &report : observer.bitrates) {
        EXPECT_EQ(report.fps, 30);
        // 30 x 10,000 bytes x 8 bits is 2.4 million bits in one second.
        EXPECT_DOUBLE_EQ(report.bitrate, 2.4);
    }
    EXPECT_EQ(observer.windowStart(), start + 3 * kSecondUs);

    // A window without packets reports zeros.
    observer.flush();
    EXPECT_EQ(observer.bitrates.back().fps, 0);
    EXPECT_EQ(observer.bitrates.back().bitrate, 0.0);
}

// One report a second with the given frame rates; the first report only starts the evaluation window.
void reportSeconds(FakeObserver &observer, const std::vector<int> &fpsPerSecond, int repeat)
{
    for (int r = 0; r < repeat; ++r)
        for (int fps : fpsPerSecond) {
            observer.advanceUs(kSecondUs);
            observer.report(fps, fps * 0.1);
        }
}

TEST(QVStreamObserver, WithoutABitrateCallableNothingIsReportedOrGraded)
{
    FakeObserver observer;
    observer.recordQualities();
    observer.detector().setExpectedFps(25);
    // With the quality callable alone, 200 reports do not even start the evaluation window, so
    // quality grading depends on a bitrate callable being installed.
    reportSeconds(observer, {10}, 200);
    EXPECT_TRUE(observer.qualities.empty());
    EXPECT_EQ(observer.detector().evalStart(), 0);
    EXPECT_TRUE(observer.detector().samples().empty());

    // With both installed the same reports grade the link poor after the first ten seconds.
    observer.recordBitrates();
    // The first report opens the evaluation window and the next ten fill it. At 10 against 25
    // frames the deviation is 225, severe enough for Poor after a single window.
    reportSeconds(observer, {10}, 11);
    ASSERT_EQ(observer.qualities.size(), 1u);
    EXPECT_EQ(observer.qualities[0].state, NetworkDetector::Poor);
    EXPECT_EQ(observer.qualities[0].avgFps, 10);
    EXPECT_DOUBLE_EQ(observer.qualities[0].avgBitrate, 1.0);
}

TEST(QVStreamObserver, UnstableFrameRateIsReportedPoorOnTheSixthEvaluation)
{
    FakeObserver observer;
    observer.recordBitrates();
    observer.recordQualities();
    observer.detector().setExpectedFps(25);
    observer.advanceUs(kSecondUs);
    observer.report(25, 2.5); // starts the evaluation window, not sampled

    // 25 rounds of two seconds make five windows of ten, each with a deviation of 49 and so
    // unstable. The five rounds after that complete the sixth.
    reportSeconds(observer, {18, 32}, 5 * 5);
    EXPECT_TRUE(observer.qualities.empty());
    EXPECT_EQ(observer.detector().unstableCount(), 5);
    reportSeconds(observer, {18, 32}, 5);
    ASSERT_EQ(observer.qualities.size(), 1u);
    EXPECT_EQ(observer.qualities[0].state, NetworkDetector::Poor);
    EXPECT_EQ(observer.qualities[0].avgFps, 25);
    EXPECT_DOUBLE_EQ(observer.qualities[0].avgBitrate, 2.5);
    // One opening report, then 50 and 10 more.
    EXPECT_EQ(observer.bitrates.size(), 61u);
    // The means are reset with the window.
    EXPECT_EQ(observer.detector().meanFps(), 0);
    EXPECT_TRUE(observer.detector().samples().empty());
}

TEST(QVStreamObserver, WithoutNominalRateQualityIsNeverReported)
{
    FakeObserver observer;
    observer.recordBitrates();
    observer.recordQualities();
    // Ten minutes of wild swings would be severe against a nominal rate; without one the detector
    // stays silent while the bitrate reports carry on.
    reportSeconds(observer, {1, 60}, 300);
    EXPECT_TRUE(observer.qualities.empty());
    EXPECT_EQ(observer.bitrates.size(), 600u);
}

// Clearing a callable waits for a call in progress; afterwards it is never called again.
TEST(QVStreamObserver, ClearedCallableIsNeitherRunningNorCalledAgain)
{
    QVStreamObserver observer;
    std::atomic<bool> entered{false};
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
    observer.setBitrateCallback([&](double, int) {
        // Set before `entered`, so once the main thread sees `entered` the call is known to be
        // inside. The sleep below keeps it there long enough for the clear to arrive meanwhile.
        inside = true;
        entered = true;
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inside = false;
    });
    std::thread worker([&observer] { observer.flush(); });
    EXPECT_TRUE(pravelo::test::waitUntil([&entered] { return entered.load(); }));
    observer.clearBitrateCallback();
    // False only if clearing waited for the callable to finish; returning early would catch it in
    // its sleep.
    EXPECT_FALSE(inside);
    worker.join();
    observer.flush();
    EXPECT_EQ(calls, 1);

    // Installing and clearing from another thread while the worker reports: no race.
    std::atomic<bool> done{false};
    std::thread installer([&] {
        while (!done) {
            observer.setBitrateCallback([](double, int) {});
            observer.setQualityCallback([](NetworkDetector::NetworkState, double, int) {});
            observer.clearBitrateCallback();
            observer.clearQualityCallback();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        observer.addPacket(100);
        observer.flush();
    }
    done = true;
    installer.join();
}

TEST(QVEncoderObserver, ABurstThatUsesUpTheAllowanceWaitsOutTheSecond)
{
    FakeEncoderObserver observer;
    observer.recordBitrates();
    observer.setFps(30);
    const int64_t start = observer.nowUs();
    observer.setWindowStart(start);
    for (int k = 1; k <= 29; ++k) {
        // 29 packets 13 ms apart end at 377 ms with one packet of the allowance left, so there is
        // neither a wait nor a report yet.
        observer.setUs(start + k * 13'000);
        observer.addPacket(1000);
    }
    EXPECT_TRUE(observer.sleptMs.empty());
    EXPECT_TRUE(observer.bitrates.empty());

    observer.setUs(start + 30 * 13'000); // the thirtieth packet, 390 ms into the window
    observer.addPacket(1000);
    // 1000 - 390 ms remain of the second. The sleep also ends the window, which is why the report
    // is there as soon as addPacket returns.
    EXPECT_EQ(observer.sleptMs, std::vector<int64_t>{610});
    ASSERT_EQ(observer.bitrates.size(), 1u);
    EXPECT_EQ(observer.bitrates[0].fps, 30);
    EXPECT_EQ(observer.allowance(), 30);
    EXPECT_EQ(observer.windowStart(), start + kSecondUs);
}

TEST(QVEncoderObserver, UnusedAllowanceCarriesOver)
{
    struct Case {
        const char *name;
        bool windowStarted;
        int packetsInWindow;
        int reportedFps;
        int64_t nextAllowance;
    };
    // The next allowance is the frame rate plus what was left: 30 - 20 + 30 = 40, 30 - 30 + 30 =
    // 30, and 30 - 1 + 30 = 59.
    const Case cases[] = {
        {"a window ending after 20 packets", true, 20, 20, 40},
        {"a full window", true, 30, 30, 30},
        {"window never started: the first packet ends one", false, 1, 1, 59},
    };
    for (const auto &c : cases) {
        FakeEncoderObserver observer;
        observer.recordBitrates();
        observer.setFps(30);
        const int64_t start = observer.nowUs();
        if (c.windowStarted)
            observer.setWindowStart(start);
        // The last packet of the window arrives when the second is over.
        for (int k = 1; k <= c.packetsInWindow; ++k) {
            // The last packet lands exactly on the second, so even the row that uses up all 30 has
            // no time left to wait out.
            observer.setUs(k == c.packetsInWindow ? start + kSecondUs : start + k * 10'000);
            observer.addPacket(1000);
        }
        EXPECT_TRUE(observer.sleptMs.empty()) << c.name;
        ASSERT_EQ(observer.bitrates.size(), 1u) << c.name;
        EXPECT_EQ(observer.bitrates[0].fps, c.reportedFps) << c.name;
        EXPECT_EQ(observer.allowance(), c.nextAllowance) << c.name;

        // The next window lets exactly that many packets pass before it waits.
        const int64_t next = observer.nowUs();
        // Packets 100 us apart take under 6 ms in all, so the second cannot end first. The loop
        // stops one short, and the packet after it uses up the allowance.
        for (int64_t k = 1; k < c.nextAllowance; ++k) {
            observer.setUs(next + k * 100);
            observer.addPacket(1000);
        }
        EXPECT_TRUE(observer.sleptMs.empty()) << c.name;
        observer.addPacket(1000);
        EXPECT_EQ(observer.sleptMs.size(), 1u) << c.name;
        // The waiting window left nothing over, so the allowance drops back to the plain 30 and
        // earlier surplus does not pile up.
        EXPECT_EQ(observer.allowance(), 30) << c.name;
    }
}

TEST(QVEncoderObserver, WaitIsAtMostOneSecondAfterTheClockSteppedBack)
{
    FakeEncoderObserver observer;
    observer.setFps(1);
    // The window starts an hour ahead, which would leave 3601 seconds to wait; the sleep is capped
    // at 1000 ms. At one frame a second the first packet already uses up the allowance.
    observer.setWindowStart(observer.nowUs() + 3600 * kSecondUs);
    observer.addPacket(1000);
    EXPECT_EQ(observer.sleptMs, std::vector<int64_t>{1000});
}

TEST(QVEncoderObserver, RealClockBlocksTheThirtiethPacket)
{
    QVEncoderObserver observer;
    std::vector<int> reports;
    observer.setBitrateCallback([&reports](double, int fps) { reports.push_back(fps); });
    observer.setFps(30);
    const auto began = std::chrono::steady_clock::now();
    observer.setWindowStart(av_gettime());
    for (int k = 0; k < 29; ++k)
        observer.addPacket(1000);
    EXPECT_TRUE(reports.empty());
    observer.addPacket(1000);
    // Measured on the steady clock, which adjustments of the wall clock do not affect. The 900 ms
    // bound leaves some slack below the full second.
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(reports, std::vector<int>{30});
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5));
}

} // namespace
