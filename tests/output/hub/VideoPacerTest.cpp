// Which queued picture is shown when: driven cycle by cycle with a fake monotonic clock and a
// settable audio clock.

#include "output/hub/VideoPacer.h"
#include "support/LogFile.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using pravelo::output::VideoPacer;

namespace {

struct PacerRig {
    double nowSeconds = 100.0;
    std::optional<double> audioSeconds;
    bool withAudio = true;
    VideoPacer pacer{[this]() -> std::optional<double> { return audioSeconds; }, [this] { return nowSeconds; }};

    PacerRig() { pacer.setStream(0.001, 1.0 / 30.0); } // pts in milliseconds

    void feed(double ptsSeconds)
    {
        AVFrame *frame = av_frame_alloc();
        frame->format = 0; // YUV420P
        frame->width = 16;
        frame->height = 16;
        av_frame_get_buffer(frame, 0);
        frame->pts = std::llround(ptsSeconds * 1000.0);
        pacer.enQueue(frame);
        av_frame_free(&frame);
    }
};

std::shared_ptr<pravelo::media::QVFFFrameItem> item(double ptsSeconds, double durationSeconds)
{
    auto made = std::make_shared<pravelo::media::QVFFFrameItem>();
    made->setPts(ptsSeconds);
    made->setDuration(durationSeconds);
    return made;
}

} // namespace

TEST(VideoPacer, FrameDurationsFallBackOnImplausibleGapsAndReports)
{
    struct Case {
        double head, next;
        bool hasNext;
        double expected;
    };
    const auto a = item(0, 0.05);
    for (const Case c : {Case{1.0, 1.04, true, 0.04}, Case{1.0, 13.0, true, 0.05}, Case{1.0, 1.0, true, 0.05},
                         Case{1.0, 0.9, true, 0.05}, Case{1.0, 11.0, true, 10.0}, Case{1.0, 0, false, 0.05}}) {
        const auto head = item(c.head, 0.05);
        const auto next = item(c.next, 0.05);
        EXPECT_NEAR(VideoPacer::frameSeconds(head.get(), c.hasNext ? next.get() : nullptr), c.expected, 1e-9)
            << c.head << " -> " << c.next;
    }
    EXPECT_EQ(VideoPacer::frameSeconds(nullptr, a.get()), 0.0);

    // The transporter sends seconds per frame; a capture that sends a frame rate gets the default.
    for (const auto &[reported, usable] : std::vector<std::pair<double, double>>{
             {1.0 / 25, 0.04}, {1.0, 1.0}, {0.0, 1.0 / 30}, {-0.04, 1.0 / 30}, {30.0, 1.0 / 30}, {NAN, 1.0 / 30}})
        EXPECT_NEAR(VideoPacer::usableFrameSeconds(reported), usable, 1e-12) << reported;
}

TEST(VideoPacer, AgainstTheAudioClockLatePicturesGoAndTheDueOneIsShownOnce)
{
    PacerRig rig;
    rig.audioSeconds = 5.0;
    for (const double pts : {4.90, 4.94, 4.98, 5.02})
        rig.feed(pts);
    auto cycle = rig.pacer.cycle();
    EXPECT_EQ(cycle.dropped, 2);
    ASSERT_TRUE(cycle.due);
    EXPECT_NEAR(cycle.due->pts(), 4.98, 1e-9);
    EXPECT_NEAR(rig.pacer.videoClock(), 4.98, 1e-9);
    EXPECT_EQ(rig.pacer.count(), 1);
    EXPECT_GT(cycle.waitSeconds, 0.0);
    EXPECT_LE(cycle.waitSeconds, VideoPacer::kIdleWaitSeconds);

    // 5.02 is not due yet: nothing is shown again, nothing is dropped.
    rig.nowSeconds += 0.01;
    rig.audioSeconds = 5.01;
    cycle = rig.pacer.cycle();
    EXPECT_FALSE(cycle.due);
    EXPECT_EQ(cycle.dropped, 0);

    // Long past its time, the newest picture is still shown (nothing newer waits behind it).
    rig.nowSeconds += 0.01;
    rig.audioSeconds = 9.0;
    cycle = rig.pacer.cycle();
    ASSERT_TRUE(cycle.due);
    EXPECT_NEAR(cycle.due->pts(), 5.02, 1e-9);
    EXPECT_EQ(rig.pacer.count(), 0);
    EXPECT_FALSE(rig.pacer.cycle().due);
}

TEST(VideoPacer, WithoutSoundEveryPictureOfA30fpsCameraIsShownOnceInTime)
{
    // No sound queued, then sound that stands still: both pace on the monotonic clock.
    for (const bool stalledAudio : {false, true}) {
        SCOPED_TRACE(stalledAudio);
        PacerRig rig;
        if (stalledAudio)
            rig.audioSeconds = 3.0;
        std::vector<double> shown;
        int dropped = 0;
        int fed = 0;
        const double start = rig.nowSeconds;
        // Pictures arrive in real time from 7200 s on; cycles run every few milliseconds.
        while (rig.nowSeconds - start < 2.0) {
            while (fed <= std::floor((rig.nowSeconds - start) * 30.0))
                rig.feed(7200.0 + fed++ / 30.0);
            const auto cycle = rig.pacer.cycle();
            if (cycle.due)
                shown.push_back(cycle.due->pts());
            dropped += cycle.dropped;
            rig.nowSeconds += std::max(cycle.waitSeconds, 0.004);
        }
        EXPECT_EQ(dropped, 0);
        ASSERT_GE(shown.size(), 50u);
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_NEAR(shown[i] - shown[i - 1], 1.0 / 30.0, 1e-3) << i; // each one once, in order
    }
}

TEST(VideoPacer, TheAudioClockTakesOverWhenItMovesAndHandsBackWhenItStalls)
{
    PacerRig rig;
    rig.audioSeconds = 49.9; // stands still: after 200 ms the pictures are paced without it
    for (int i = 0; i < 10; ++i)
        rig.feed(50.0 + i / 30.0);
    EXPECT_FALSE(rig.pacer.cycle().due);
    rig.nowSeconds += 0.25;
    auto cycle = rig.pacer.cycle();
    ASSERT_TRUE(cycle.due);
    EXPECT_NEAR(cycle.due->pts(), 50.0, 1e-9);

    // The sound moves to 50.21: the pictures before it go, and the audio clock paces again.
    rig.audioSeconds = 50.21;
    rig.nowSeconds += 0.01;
    cycle = rig.pacer.cycle();
    ASSERT_TRUE(cycle.due);
    EXPECT_NEAR(cycle.due->pts(), 50.2, 1e-6);
    EXPECT_EQ(cycle.dropped, 5);
}

TEST(VideoPacer, ASoundClockOnAnotherTimeLineIsNotFollowed)
{
    // The sound moves, but seconds away from the pictures (another camera's or the mixer's time
    // line): following it would hold every picture back. The pictures pace on their own.
    PacerRig rig;
    for (int i = 0; i < 4; ++i)
        rig.feed(50.0 + i * 0.04);
    for (int i = 0; i < 4; ++i) {
        rig.audioSeconds = 10.0 + i * 0.04;
        const auto cycle = rig.pacer.cycle();
        ASSERT_TRUE(cycle.due) << i;
        EXPECT_NEAR(cycle.due->pts(), 50.0 + i * 0.04, 1e-6);
        EXPECT_EQ(cycle.dropped, 0);
        rig.nowSeconds += 0.04;
    }
}

TEST(VideoPacer, ClearsAndTimeJumpsStartANewTimeLine)
{
    PacerRig rig; // no sound at all
    for (int i = 0; i < 3; ++i)
        rig.feed(500.0 + i / 30.0);
    ASSERT_TRUE(rig.pacer.cycle().due);

    // Another camera, stamped far behind: after clear() its first picture is due at once.
    rig.pacer.clear();
    EXPECT_EQ(rig.pacer.count(), 0);
    rig.feed(2.0);
    rig.feed(2.0 + 1 / 30.0);
    auto cycle = rig.pacer.cycle();
    ASSERT_TRUE(cycle.due);
    EXPECT_NEAR(cycle.due->pts(), 2.0, 1e-9);
    EXPECT_EQ(cycle.dropped, 0);

    // The same camera restarts its stream at 0 without a clear: shown, not dropped as late.
    rig.nowSeconds += 1.0 / 30.0;
    EXPECT_TRUE(rig.pacer.cycle().due);
    rig.feed(0.0);
    rig.feed(1 / 30.0);
    rig.nowSeconds += 1.0 / 30.0;
    cycle = rig.pacer.cycle();
    ASSERT_TRUE(cycle.due);
    EXPECT_NEAR(cycle.due->pts(), 0.0, 1e-9);
    EXPECT_EQ(cycle.dropped, 0);
}

TEST(VideoPacer, OverflowKeepsTheNewestAndLogsOncePerRun)
{
    pravelo::test::LogFile log;
    PacerRig rig;
    for (int i = 0; i < VideoPacer::kMaxQueuedFrames + 5; ++i)
        rig.feed(i / 30.0);
    EXPECT_EQ(rig.pacer.count(), VideoPacer::kMaxQueuedFrames);
    rig.audioSeconds = 5.0; // everything late: the newest stays and is shown
    const auto cycle = rig.pacer.cycle();
    ASSERT_TRUE(cycle.due);
    EXPECT_NEAR(cycle.due->pts(), (VideoPacer::kMaxQueuedFrames + 4) / 30.0, 1e-3);
    EXPECT_EQ(cycle.dropped, VideoPacer::kMaxQueuedFrames - 1);
    EXPECT_EQ(log.count("More that max count: 101"), 1);

    // A second run of overflows is logged again.
    for (int i = 0; i < VideoPacer::kMaxQueuedFrames + 1; ++i)
        rig.feed(2000.0 + i / 30.0);
    EXPECT_EQ(log.count("More that max count: 101"), 2);
}

// Pictures let go because the studio fell behind are told once a stretch, not once a picture.
TEST(VideoPacer, LatePicturesLetGoAreToldOnceWhenTheyBeginAndOnceWhenCaughtUp)
{
    pravelo::test::LogFile log;
    PacerRig rig;
    const char *behind = "VideoPacer: the studio falls behind the camera";
    const char *caughtUp = "VideoPacer: caught up; ";
    double pts = 10.0;
    // Three times in a row the studio comes back after a stall: each time the sound is 0.2 s on.
    for (int stall = 0; stall < 3; ++stall) {
        for (int i = 0; i < 8; ++i, pts += 1.0 / 30.0)
            rig.feed(pts);
        rig.audioSeconds = pts - 0.04;
        rig.nowSeconds += 0.2;
        EXPECT_GT(rig.pacer.cycle().dropped, 0);
    }
    EXPECT_EQ(log.count(behind), 1);
    EXPECT_EQ(log.count(caughtUp), 0);
    // On time again for longer than kCaughtUpSeconds: the stretch ends with its count.
    int onTime = 0;
    for (int i = 0; i < 40; ++i, pts += 1.0 / 30.0) {
        rig.feed(pts);
        rig.audioSeconds = pts - 0.005; // the sound a little short of the newest picture
        rig.nowSeconds += 1.0 / 30.0;
        const VideoPacer::Cycle cycle = rig.pacer.cycle();
        EXPECT_EQ(cycle.dropped, 0) << "picture " << i;
        onTime += cycle.due != nullptr;
    }
    EXPECT_GE(onTime, 38);
    EXPECT_EQ(log.count(behind), 1);
    EXPECT_EQ(log.count(caughtUp), 1);
    EXPECT_NE(log.text().find(" late pictures let go over 0.4 s"), std::string::npos) << log.text();
}

TEST(VideoPacer, PicturesThatPiledUpDoNotStayAsDelay)
{
    // The decoder starts with a second's burst, then the camera streams in real time: after the
    // burst the pictures are shown about as they come, not a second behind.
    PacerRig rig; // no sound at all
    int fed = 0;
    for (; fed < 30; ++fed)
        rig.feed(40.0 + fed / 30.0);
    const double start = rig.nowSeconds;
    double lastLag = 0;
    int shown = 0;
    while (rig.nowSeconds - start < 2.0) {
        while (fed < 30 + std::floor((rig.nowSeconds - start) * 30.0))
            rig.feed(40.0 + fed++ / 30.0);
        const auto cycle = rig.pacer.cycle();
        if (cycle.due) {
            ++shown;
            lastLag = (40.0 + (fed - 1) / 30.0) - cycle.due->pts(); // behind the newest fed
        }
        rig.nowSeconds += std::max(cycle.waitSeconds, 0.004);
    }
    EXPECT_LE(lastLag, VideoPacer::kMaxBacklogSeconds + 1e-9);
    EXPECT_GE(shown, 50); // the rest still come one by one
    EXPECT_LE(rig.pacer.count(), 7);
}

TEST(VideoPacer, AnAnchorSetByALateFirstPictureSettlesToASmallWaitWithoutDrops)
{
    // The first pictures come 150 ms late (the decoder started slowly), the rest in real time:
    // anchored on the first, every later picture would wait those 150 ms for good.
    PacerRig rig; // no sound at all
    constexpr double kLateSeconds = 0.15;
    const double start = rig.nowSeconds;
    std::vector<double> arrivals; // by picture
    std::vector<double> waits;    // of each shown picture, in order
    int fed = 0, dropped = 0;
    double lastShown = -1;
    while (rig.nowSeconds - start < 6.0) {
        // Picture i comes at start - kLateSeconds + i / 30: the first five all at once, at start.
        while (fed <= std::floor((rig.nowSeconds - start + kLateSeconds) * 30.0 + 1e-9)) {
            arrivals.push_back(rig.nowSeconds);
            rig.feed(500.0 + fed++ / 30.0);
        }
        const auto cycle = rig.pacer.cycle();
        dropped += cycle.dropped;
        if (cycle.due) {
            EXPECT_GT(cycle.due->pts(), lastShown);
            lastShown = cycle.due->pts();
            waits.push_back(rig.nowSeconds - arrivals[size_t(std::lround((cycle.due->pts() - 500.0) * 30.0))]);
        }
        rig.nowSeconds += std::max(cycle.waitSeconds, 0.004);
    }
    EXPECT_EQ(dropped, 0);
    ASSERT_GE(waits.size(), 150u);
    EXPECT_GT(*std::max_element(waits.begin(), waits.begin() + 20), kLateSeconds - 0.02) << "no delay to settle";
    // The last second: pictures come at the rig's cycles, up to one idle wait after their time.
    for (size_t i = waits.size() - 30; i < waits.size(); ++i)
        EXPECT_LE(waits[i], VideoPacer::kSettledLeadSeconds + VideoPacer::kIdleWaitSeconds + 1e-6) << i;
}

// A camera that sends its sound in heaps has its pictures released in heaps too, as the decoder
// lets them go with their sound: ten at a time, a third of a second apart, some heaps later than
// others. Every picture is shown once, in order, none dropped; a studio that really falls behind
// (half a second without a cycle) still lets the pictures it cannot show in time go.
TEST(VideoPacer, PicturesThatComeInHeapsAreEachShownOnceAndOnlyAStallDropsAny)
{
    struct Case {
        const char *name;
        double stallAtSeconds; // the media thread stops cycling for kStallSeconds from here
        bool dropsExpected;
    };
    constexpr double kStallSeconds = 0.5;
    for (const Case c : {Case{"heaps of ten, some 60 ms late", 1e9, false}, Case{"and a stalled studio", 3.0, true}}) {
        SCOPED_TRACE(c.name);
        PacerRig rig; // no sound queued for playback
        const double start = rig.nowSeconds;
        std::vector<double> shown;
        int dropped = 0, fed = 0;
        while (rig.nowSeconds - start < 6.0) {
            // Heap k holds pictures 10k .. 10k+9 and comes when its last one is due; every third
            // heap 60 ms later.
            const double since = rig.nowSeconds - start;
            while (true) {
                const int heap = fed / 10;
                const double comes = (heap * 10 + 9) / 30.0 + (heap % 3 == 1 ? 0.06 : 0.0);
                if (comes > since)
                    break;
                for (int i = 0; i < 10; ++i)
                    rig.feed(300.0 + fed++ / 30.0);
            }
            const bool stalled = since >= c.stallAtSeconds && since < c.stallAtSeconds + kStallSeconds;
            if (!stalled) {
                const auto cycle = rig.pacer.cycle();
                if (cycle.due)
                    shown.push_back(cycle.due->pts());
                dropped += cycle.dropped;
                rig.nowSeconds += std::max(cycle.waitSeconds, 0.004);
            } else {
                rig.nowSeconds += 0.004;
            }
        }
        ASSERT_GE(shown.size(), 100u);
        for (size_t i = 1; i < shown.size(); ++i)
            ASSERT_GT(shown[i], shown[i - 1]) << i;
        if (c.dropsExpected) {
            EXPECT_GT(dropped, 0);
        } else {
            EXPECT_EQ(dropped, 0);
            for (size_t i = 1; i < shown.size(); ++i)
                EXPECT_NEAR(shown[i] - shown[i - 1], 1.0 / 30.0, 1e-3) << i; // none left out
        }
    }
}

// The media thread held up for less than the lateness a late-coming picture is forgiven: the
// pictures that became due meanwhile had come in time, so the late ones go and the picture shown
// next is the one due then. The pictures keep their time against the clock, before and after.
TEST(VideoPacer, AHeldUpMediaThreadLetsItsLatePicturesGoWithoutSteppingTheClockBack)
{
    PacerRig rig; // no sound queued for playback
    const double start = rig.nowSeconds;
    constexpr double kStallAt = 2.0;
    constexpr double kStallSeconds = 0.15;
    int fed = 0, dropped = 0;
    std::vector<double> leads; // shown picture's time less the clock's time since the start
    while (rig.nowSeconds - start < 4.0) {
        const double since = rig.nowSeconds - start;
        while (fed / 30.0 <= since)
            rig.feed(300.0 + fed++ / 30.0);
        if (since >= kStallAt && since < kStallAt + kStallSeconds) {
            rig.nowSeconds += 0.004;
            continue;
        }
        const auto cycle = rig.pacer.cycle();
        if (cycle.due)
            leads.push_back(cycle.due->pts() - 300.0 - since);
        dropped += cycle.dropped;
        rig.nowSeconds += std::max(cycle.waitSeconds, 0.004);
    }
    ASSERT_GE(leads.size(), 100u);
    const auto [least, most] = std::minmax_element(leads.begin() + 1, leads.end());
    EXPECT_GT(*least, -1.5 / 30.0) << "no picture shown after its time by more than the wait between cycles";
    EXPECT_LT(*most, 0.5 / 30.0);
    EXPECT_GE(dropped, 3);
}
