// After signing in to Facebook, and to YouTube and Twitch through the system-browser form, a live
// start through the global manager with the three accounts and a custom RTMP target creates a
// Facebook live video, renews the YouTube token, finds the YouTube stream and the Twitch key and
// ingest server on the platform peer, and pushes to all four on nginx, in the order Facebook,
// YouTube, Twitch, RTMP; nginx records four streams.

#include "support/BrowserRoadsRig.h"
#include "SimTls.h"
#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/TestSupport.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"

#include <gtest/gtest.h>

using namespace pravelo;
using namespace std::chrono_literals;
using pravelo::test::NginxRtmpServer;

TEST(BrowserRoadsLiveStart, FacebookYouTubeTwitchAndRtmpGoLiveTogether)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    test::TlsPlatformSim peer;
    ASSERT_TRUE(peer.started);
    test::BrowserRoadsRig rig(peer, {}, true);
    const std::string anyStream = server.url("x");
    const QString base = QString::fromStdString(anyStream.substr(0, anyStream.size() - 2));
    rig.google.rtmpBase = base;
    rig.twitch.rtmpBase = base;
    rig.facebook->rtmpBase = base;
    ASSERT_TRUE(rig.signIn(QStringLiteral("Facebook")));
    ASSERT_TRUE(rig.signIn(QStringLiteral("YouTube")));
    ASSERT_TRUE(rig.signIn(QStringLiteral("Twitch")));
    auto custom = live::LivePlatformChoseInfo::make();
    custom->name = QStringLiteral("Studio server");
    custom->url = QString::fromStdString(server.url("custom"));
    rig.manager->liveInfoCustom->account.push_back(custom);
    // Listed against the order of the start, which must not follow the order of selection.
    for (const auto &account : {custom, rig.only(rig.manager->liveInfoTwitch), rig.only(rig.manager->liveInfoYoutube),
                                rig.only(rig.manager->liveInfoFacebook)})
        account->isSelected = true;

    pravelo::test::TestSettings settings;
    pravelo::test::TestCameras cameras;
    cameras.current = true;
    output::QVGlobalManger::JobOptions options;
    options.live.loadingTimeout = 90s; // the lookups go over TLS to the peer on a busy machine
    pravelo::output::OutputStudio manager({settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), options});
    manager.settings().setLiveQuality(3);
    manager.jobs().setJobCameras(&cameras);
    manager.jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
    manager.jobs().setLivePlatforms(rig.manager.get());
    std::vector<std::string> pushedTypes;
    QObject::connect(&manager.jobs(), &output::QVGlobalManger::livingTargetsChanged, [&](const output::LiveJob::Targets &targets) {
        if (!targets.empty())
            pushedTypes.clear();
        for (const auto &target : targets)
            pushedTypes.push_back(target->type);
    });

    // The push must open within the encoder's watchdog; a busy machine may miss it, so the start
    // gets three tries (each one renews the token and finds a new stream and key).
    std::optional<bool> started;
    for (int attempt = 0; attempt < 3 && started != std::optional<bool>(true); ++attempt) {
        started.reset();
        manager.jobs().startLiving([&](bool ok) { started = ok; });
        test::waitUntil([&] {
            QCoreApplication::processEvents();
            return started.has_value();
        }, test::kPeerWait);
    }
    ASSERT_EQ(started, std::optional<bool>(true));
    EXPECT_EQ(pushedTypes, (std::vector<std::string>{"Facebook", "YouTube", "Twitch", "RTMP"}));
    const std::string facebookKey = rig.facebook->liveVideos().last().streamKey.toStdString();
    const std::string youTubeStream = rig.google.streamNames().last().toStdString();
    const std::string twitchKey = rig.twitch.streamKeys().last().toStdString();
    {
        pravelo::test::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { manager.jobs().fanOut().videoFrame(f); },
            [&](const AVFrame *f) { manager.jobs().fanOut().audioFrame(f); }, 45);
        feeder.start();
        ASSERT_TRUE(test::waitUntil([&] { return feeder.finished(); }));
    }
    manager.jobs().stopLiving();

    for (const std::string &stream : {facebookKey, youTubeStream, twitchKey, std::string("custom")}) {
        SCOPED_TRACE(stream);
        std::vector<std::string> files;
        test::waitUntil([&] {
            files = server.recordings(stream);
            return !files.empty() && pravelo::test::probe(files.back()).stream("audio");
        });
        ASSERT_FALSE(files.empty());
        const auto probe = pravelo::test::probe(files.back());
        ASSERT_TRUE(probe.stream("video") && probe.stream("audio"));
        EXPECT_EQ(probe.stream("video")->at("codec_name"), "h264");
        EXPECT_GT(probe.videoTimes.size(), 10u);
    }
    // Every start renewed the token before it looked up the stream.
    QStringList steps;
    for (const auto &request : peer.requests())
        if (request.path == "/youtube/v3/liveStreams" ||
            (request.path == "/token" && request.body.contains("grant_type=refresh_token")))
            steps.append(request.path);
    ASSERT_FALSE(steps.isEmpty());
    for (int i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i], i % 2 == 0 ? "/token" : "/youtube/v3/liveStreams");
}
