// The global manager's live job against a real nginx-RTMP server: the selected accounts' pushes,
// one push at a time, the refusals (nothing selected, a failed or late refresh), the inputs of a
// push without a camera, the poor-network tip, and a job that goes away while its push runs.

#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/JobTestSupport.h"
#include "support/FaultyServer.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "support/TestLivePlatforms.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

using namespace pravelo::devices;
using namespace pravelo::output;
using pravelo::test::NginxRtmpServer;
using pravelo::test::TestLivePlatforms;
using namespace std::chrono_literals;
using pravelo::test::kWaitLimitMs;

namespace {

class LiveJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVGlobalManger::JobOptions options;
        options.live.loadingTimeout = 20s;
        options.live.weakNetTipGap = 300ms;
        manager = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), options});
        manager->settings().setLiveQuality(3); // 640 x 360
        manager->jobs().setJobCameras(&cameras);
        manager->jobs().setJobNotices(notices);
        manager->jobs().setLivePlatforms(&platforms);
        manager->jobs().livingStateChange = [this](bool living) { told.push_back(living); };
        cameras.current = true;
    }

    // Starts and waits for the completion.
    std::optional<bool> startLiving()
    {
        std::optional<bool> result;
        manager->jobs().startLiving([&](bool ok) { result = ok; });
        // None when the wait ran out: the caller's check says so.
        static_cast<void>(QTest::qWaitFor([&] { return result.has_value(); }, kWaitLimitMs));
        QCoreApplication::processEvents(); // the start's alert comes on the turn after its completion
        return result;
    }

    pravelo::test::TestSettings settings;
    TestLivePlatforms platforms;
    pravelo::test::TestCameras cameras;
    std::shared_ptr<pravelo::test::RecordingNotices> notices = std::make_shared<pravelo::test::RecordingNotices>();
    std::unique_ptr<pravelo::output::OutputStudio> manager;
    std::vector<bool> told;
};

} // namespace

TEST_F(LiveJobTest, EverySelectedAccountIsPushedUntilTheStop)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    platforms.addAccount(server.url("a"));
    platforms.addAccount(server.url("unselected"), false);
    platforms.addAccount(server.url("b"));
    QSignalSpy targets(&manager->jobs(), &QVGlobalManger::livingTargetsChanged);

    ASSERT_EQ(startLiving(), std::optional<bool>(true));
    EXPECT_TRUE(manager->jobs().living());
    EXPECT_EQ(told, std::vector<bool>{true});
    ASSERT_EQ(targets.count(), 1);
    const auto running = targets.at(0).at(0).value<LiveJob::Targets>();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0]->type, "RTMP");
    EXPECT_EQ(running[0]->url, server.url("a"));
    EXPECT_EQ(notices->loadingSeconds, std::vector<double>{20.0});
    EXPECT_EQ(notices->hidden, 1);

    {
        pravelo::test::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { manager->jobs().fanOut().videoFrame(f); },
            [&](const AVFrame *f) { manager->jobs().fanOut().audioFrame(f); }, 75);
        feeder.start();
        ASSERT_TRUE(pravelo::test::waitUntil([&] { return feeder.finished(); }));
    }
    manager->jobs().stopLiving();
    EXPECT_FALSE(manager->jobs().living());
    EXPECT_EQ(manager->jobs().fanOut().live(), nullptr);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_TRUE(targets.last().at(0).value<LiveJob::Targets>().empty());

    for (const char *stream : {"a", "b"}) {
        SCOPED_TRACE(stream);
        std::vector<std::string> files;
        pravelo::test::waitUntil([&] {
            files = server.recordings(stream);
            return !files.empty() && pravelo::test::probe(files.front()).stream("audio");
        });
        ASSERT_EQ(files.size(), 1u);
        const auto probe = pravelo::test::probe(files.front());
        ASSERT_TRUE(probe.stream("video") && probe.stream("audio"));
        EXPECT_EQ(probe.stream("video")->at("codec_name"), "h264");
        EXPECT_EQ(probe.stream("video")->at("width"), "640");
        EXPECT_EQ(probe.stream("video")->at("height"), "360");
        EXPECT_EQ(probe.stream("audio")->at("codec_name"), "aac");
        ASSERT_GT(probe.videoTimes.size(), 10u);
        EXPECT_LT(pravelo::test::ProbeResult::largestGap(probe.videoTimes), 0.5); // no hole in the push
    }
    EXPECT_TRUE(server.recordings("unselected").empty());
}

TEST_F(LiveJobTest, ASecondStartLeavesOnePush)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    platforms.addAccount(server.url("a"));
    cameras.current = false;
    ASSERT_EQ(startLiving(), std::optional<bool>(true));
    const auto first = manager->jobs().fanOut().live();
    ASSERT_TRUE(first && first->isRunning());
    // Without a camera on air the push runs with its picture and sound inputs off.
    EXPECT_FALSE(first->encoder().videoEnabled());
    EXPECT_FALSE(first->encoder().audioEnabled());

    cameras.current = true;
    ASSERT_EQ(startLiving(), std::optional<bool>(true));
    const auto second = manager->jobs().fanOut().live();
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->encoder().isRunning()); // stopped before the second push started
    EXPECT_TRUE(second->encoder().isRunning());
    EXPECT_TRUE(second->encoder().videoEnabled());
    EXPECT_EQ(told, (std::vector<bool>{true, false, true}));
    manager->jobs().stopLiving();
}

TEST_F(LiveJobTest, NothingStartsWithoutAGoodRefresh)
{
    // Nothing selected: the refresh succeeds, the handler has no target and does not start.
    ASSERT_EQ(startLiving(), std::optional<bool>(false));
    EXPECT_EQ(platforms.alerts, 1);
    EXPECT_EQ(manager->jobs().fanOut().live(), nullptr);
    EXPECT_FALSE(manager->jobs().living());
    EXPECT_EQ(told, std::vector<bool>{false});

    // A failed refresh: no start at all.
    platforms.addAccount("rtmp://127.0.0.1:9/live/x");
    platforms.mode = TestLivePlatforms::Refresh::Fail;
    ASSERT_EQ(startLiving(), std::optional<bool>(false));
    EXPECT_EQ(platforms.alerts, 2);
    EXPECT_EQ(told, std::vector<bool>{false}); // nothing was started, so nothing changed
    EXPECT_EQ(notices->hidden, 2);
}

TEST_F(LiveJobTest, TargetsOffTheAirAreListedFailedAlertedAndEnded)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    const auto onAir = platforms.addAccount(server.url("a"));
    const auto closed = platforms.addAccount("rtmp://127.0.0.1:9/live/x"); // nothing listens there
    const auto unresolved = platforms.addAccount("", true, false);
    QSignalSpy targets(&manager->jobs(), &QVGlobalManger::livingTargetsChanged);

    ASSERT_EQ(startLiving(), std::optional<bool>(true));
    ASSERT_EQ(targets.count(), 1);
    const auto shown = targets.at(0).at(0).value<LiveJob::Targets>();
    EXPECT_EQ(shown, (LiveJob::Targets{onAir, closed, unresolved}));
    EXPECT_TRUE(onAir->isPushing());
    EXPECT_FALSE(closed->isPushing());
    EXPECT_FALSE(unresolved->isPushing());
    EXPECT_EQ(unresolved->failure().code, LiveJob::kNotResolved);
    EXPECT_NE(closed->failure().code, 0);
    EXPECT_EQ(platforms.alerts, 1);
    EXPECT_EQ(platforms.ended, (LiveJob::Targets{closed, unresolved}));

    platforms.ended.clear();
    manager->jobs().stopLiving();
    // Every target of the run: one left out at the start may have gone on air through a retry.
    EXPECT_EQ(platforms.ended, (LiveJob::Targets{onAir, closed, unresolved}));
}

// A target left out at the start is tried again while the stream runs and joins it; asked twice
// before the first retry is over (the alert and the strip), it is resolved once: a platform would
// otherwise make a second live video for it. One that pushes already is not tried again.
TEST_F(LiveJobTest, ARetryResolvesATargetOnceAndAddsItToTheRunningPush)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    platforms.addAccount(server.url("a"));
    const auto late = platforms.addAccount(server.url("late"), true, false);
    ASSERT_EQ(startLiving(), std::optional<bool>(true));
    EXPECT_FALSE(late->isPushing());
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { manager->jobs().fanOut().videoFrame(f); },
        [&](const AVFrame *f) { manager->jobs().fanOut().audioFrame(f); });
    feeder.start();

    manager->jobs().liveJob().retryTargets({late});
    manager->jobs().liveJob().retryTargets({late});
    ASSERT_TRUE(QTest::qWaitFor([&] { return late->isPushing(); }, kWaitLimitMs));
    EXPECT_EQ(platforms.resolves, 1);
    manager->jobs().liveJob().retryTargets({late});
    QCoreApplication::processEvents();
    EXPECT_EQ(platforms.resolves, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.recordings("late").empty(); }, kWaitLimitMs));
    feeder.stop();
    manager->jobs().stopLiving();
}

TEST_F(LiveJobTest, ARefreshThatComesTooLateStartsNothing)
{
    QVGlobalManger::JobOptions options;
    options.live.loadingTimeout = 300ms;
    manager = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), options});
    manager->jobs().setJobNotices(notices);
    manager->jobs().setLivePlatforms(&platforms);
    platforms.addAccount("rtmp://127.0.0.1:9/live/x");
    platforms.mode = TestLivePlatforms::Refresh::Never;
    ASSERT_EQ(startLiving(), std::optional<bool>(false)); // the loading time-out
    EXPECT_EQ(platforms.alerts, 1);
    EXPECT_EQ(platforms.cancelled, std::vector<LivePlatforms::Attempt>{platforms.lastAttempt});
    EXPECT_EQ(manager->jobs().fanOut().live(), nullptr);

    platforms.completeLate(true);
    QTest::qWait(100);
    EXPECT_FALSE(manager->jobs().living());
    EXPECT_EQ(manager->jobs().fanOut().live(), nullptr);
    EXPECT_EQ(platforms.alerts, 1);
}

TEST_F(LiveJobTest, PoorNetworkTipOnlyForAPushThatFallsBehindAndAtMostOncePerGap)
{
    LiveJob &job = manager->jobs().liveJob();
    // A push's first windows (the encoder warming up) and a single poor window say nothing.
    for (const int fps : {0, 4, 12, 25, 10, 25, 9, 10, 25})
        job.reportBitrate(fps, 1e5);
    QTest::qWait(50);
    EXPECT_EQ(platforms.tips, 0);
    // Three poor windows in a row: the push falls behind.
    for (int i = 0; i < 3; ++i)
        job.reportBitrate(10, 1e5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return platforms.tips == 1; }, kWaitLimitMs));
    job.reportBitrate(10, 1e5);
    QTest::qWait(50);
    EXPECT_EQ(platforms.tips, 1);
    // After the gap a new tip may come. The gap ends on a timer of the studio's event loop, which a
    // busy machine may serve late, so the network keeps reporting until it has.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            job.reportBitrate(12, 1e5);
            return platforms.tips == 2;
        },
        kWaitLimitMs));
}

// A live job that goes away while its push is still connecting, or while it pushes, takes the push
// with it: nothing it started goes on running, and nothing calls back into the job that is gone
// (the fan-out and its encoder outlive the job here, as the studio's do for a moment at quit).
TEST_F(LiveJobTest, AJobDestroyedWhileItsPushRunsTakesThePushWithIt)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    pravelo::test::FaultyServer silent(pravelo::test::FaultyServer::Mode::NeverAnswer);
    OutputFanOut fanOut;
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { fanOut.videoFrame(f); }, [&](const AVFrame *f) { fanOut.audioFrame(f); });
    feeder.start();
    // The feeder goes on for a few of the encoder's once-a-second reports after the job is gone.
    const auto feedOn = [&](int64_t pictures) {
        const int64_t until = feeder.picturesFed() + pictures;
        EXPECT_TRUE(pravelo::test::waitUntil([&] { return feeder.picturesFed() >= until; }));
    };

    struct Case {
        const char *name;
        std::string url;
        std::function<bool()> underWay; // the push is connecting, or pushing
    };
    std::unique_ptr<LiveJob> job;
    const Case cases[] = {
        {"pushing to nginx", server.url("a"), [&] { return job->pushing() && job->realtimeFps() > 0; }},
        {"connecting to a server that never answers", "rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/x",
         [&] { return silent.connectionWaiting(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platforms.rtmp.clear();
        platforms.addAccount(c.url);
        job = std::make_unique<LiveJob>(fanOut, LiveJob::Options{});
        job->setCameras(&cameras);
        job->setPlatforms(&platforms);
        job->start(3, 30, [](bool) {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return fanOut.live() && c.underWay(); }, kWaitLimitMs));
        const std::weak_ptr<pravelo::media::QVStreamHandler> push = fanOut.live();
        job.reset();
        EXPECT_EQ(fanOut.live(), nullptr);
        EXPECT_TRUE(push.expired()) << "the push outlived its job";
        feedOn(100);
    }
    feeder.stop();
    // What reached nginx is a whole stream: its push was closed, not left hanging.
    std::vector<std::string> files;
    ASSERT_TRUE(pravelo::test::waitUntil([&] {
        files = server.recordings("a");
        return !files.empty() && pravelo::test::probe(files.front()).stream("video");
    }));
}
