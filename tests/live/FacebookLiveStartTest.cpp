// After a sign-in and the choice of one of the user's pages with its audience, a live start through
// the global manager creates a live video on that page, with the page's token, minimum age and
// countries, on the platform peer and pushes to its secure address (rtmps:// through a
// TLS-terminating relay in front of nginx); nginx records the push.

#include "support/FacebookRig.h"
#include "SimTls.h"
#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/TestSupport.h"
#include "live/FacebookCountryChoice.h"
#include "live/FacebookPagesRequest.h"
#include "live/FacebookUserChoice.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "support/TestPaths.h"
#include "support/TlsRelay.h"

#include <gtest/gtest.h>

using namespace pravelo;
using namespace std::chrono_literals;
using pravelo::test::NginxRtmpServer;

TEST(FacebookLiveStart, TheGlobalManagersStartPushesToANewLiveVideoOnTheChosenPage)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    platformsim::PlatformSim graph;
    ASSERT_TRUE(test::startTls(graph));
    test::ScriptedSignIn form;
    test::FacebookRig rig(graph, graph, &form);
    const std::string anyStream = server.url("x");
    rig.sim.rtmpBase = QString::fromStdString(anyStream.substr(0, anyStream.size() - 2));
    const QUrl plain(rig.sim.rtmpBase);
    test::TlsRelay relay(QSslCertificate(test::readFile(test::devCertPath("web.pem"))),
                         QSslKey(test::readFile(test::devCertPath("web.key")), QSsl::Rsa),
                         static_cast<quint16>(plain.port()));
    ASSERT_NE(relay.port(), 0);
    rig.sim.rtmpsBase = QStringLiteral("rtmps://127.0.0.1:%1/live").arg(relay.port());
    ASSERT_TRUE(rig.signIn());
    const QString pageToken = rig.sim.addPage("201", "Band page");
    {
        std::optional<std::vector<live::LivePlatformChoseInfoPtr>> pages;
        live::FacebookPagesRequest request(rig.http);
        request.start(QUrl(graph.origin()), *rig.manager->liveInfoFacebook->userId,
                      *rig.manager->liveInfoFacebook->token, [&](auto list) { pages = std::move(list); });
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return pages.has_value();
        }, test::kPeerWait));
        live::FacebookUserChoice choice(*rig.manager);
        choice.addPages(*pages);
        ASSERT_EQ(choice.userInfos().size(), 2u);
        choice.choose(1);
        choice.choseModel()->age = QStringLiteral("18");
        for (const auto &country : live::FacebookCountryChoice::load())
            if (country.key == QStringLiteral("FR") || country.key == QStringLiteral("DE"))
                choice.choseModel()->country.push_back(country);
        ASSERT_TRUE(choice.confirm());
    }
    rig.manager->liveInfoFacebook->account.front()->isSelected = true;

    pravelo::test::TestSettings settings;
    pravelo::test::TestCameras cameras;
    cameras.current = true;
    output::QVGlobalManger::JobOptions options;
    options.live.loadingTimeout = 90s; // the refresh goes over TLS to the peer on a busy machine
    pravelo::output::OutputStudio manager({settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), options});
    manager.settings().setLiveQuality(3);
    manager.jobs().setJobCameras(&cameras);
    manager.jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
    manager.jobs().setLivePlatforms(rig.manager.get());

    // The push must open within the encoder's 10 s watchdog; a busy machine may miss it over TLS
    // and the relay, so the start gets three tries (each one creates a new live video).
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
    ASSERT_GE(rig.sim.liveVideos().size(), 1u);
    const auto video = rig.sim.liveVideos().last();
    EXPECT_EQ(video.node, "201");
    EXPECT_EQ(video.token, pageToken);
    EXPECT_EQ(video.form.queryItemValue("targeting[age_min]"), "18");
    EXPECT_EQ(video.form.allQueryItemValues("targeting[geo_locations][countries][]").size(), 2);
    EXPECT_TRUE(rig.manager->liveInfoFacebook->account.front()->url->startsWith("rtmps://"));
    const std::string key = rig.sim.liveVideos().last().streamKey.toStdString();
    {
        pravelo::test::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { manager.jobs().fanOut().videoFrame(f); },
            [&](const AVFrame *f) { manager.jobs().fanOut().audioFrame(f); }, 45);
        feeder.start();
        ASSERT_TRUE(test::waitUntil([&] { return feeder.finished(); }));
    }
    manager.jobs().stopLiving();

    std::vector<std::string> files;
    test::waitUntil([&] {
        files = server.recordings(key);
        return !files.empty() && pravelo::test::probe(files.front()).stream("audio");
    });
    ASSERT_EQ(files.size(), 1u);
    const auto probe = pravelo::test::probe(files.front());
    ASSERT_TRUE(probe.stream("video") && probe.stream("audio"));
    EXPECT_EQ(probe.stream("video")->at("codec_name"), "h264");
    EXPECT_GT(probe.videoTimes.size(), 10u);
    EXPECT_GE(relay.connections(), 1); // it went through TLS
}
