// A live start in which one account cannot go live, against the platform peer and nginx-RTMP: the
// other targets go on air, the alert names the missing one with its cause and its fix, the strip's
// targets list it as failed; and no Facebook live video stays LIVE_NOW after a start that gave up
// or after a stop.

#include "support/BrowserRoadsRig.h"
#include "SimTls.h"
#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/TestSupport.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "uikit/L10n.h"

#include <gtest/gtest.h>

using namespace pravelo;
using namespace std::chrono_literals;
using pravelo::peer::NginxRtmpServer;

namespace {

// The four targets of one user, signed in against the peer, all pushing to one nginx.
struct FourTargets {
    NginxRtmpServer server;
    test::TlsPlatformSim peer;
    std::unique_ptr<test::BrowserRoadsRig> rig;
    live::LivePlatformChoseInfoPtr custom;

    bool setUp()
    {
        if (!server.start() || !peer.started)
            return false;
        rig = std::make_unique<test::BrowserRoadsRig>(peer, live::SystemBrowserSignIn::Launcher{}, true);
        const std::string anyStream = server.url("x");
        const QString base = QString::fromStdString(anyStream.substr(0, anyStream.size() - 2));
        rig->google.rtmpBase = base;
        rig->twitch.rtmpBase = base;
        rig->facebook->rtmpBase = base;
        for (const char *type : {"Facebook", "YouTube", "Twitch"})
            if (!rig->signIn(QString::fromLatin1(type)))
                return false;
        custom = live::LivePlatformChoseInfo::make();
        custom->name = QStringLiteral("Studio server");
        custom->url = QString::fromStdString(server.url("custom"));
        rig->manager->liveInfoCustom->account.push_back(custom);
        for (const auto &account : {custom, rig->only(rig->manager->liveInfoTwitch),
                                    rig->only(rig->manager->liveInfoYoutube), rig->only(rig->manager->liveInfoFacebook)})
            account->isSelected = true;
        output::LivePlatforms::registerInstance(rig->manager.get());
        return true;
    }
    ~FourTargets() { output::LivePlatforms::registerInstance(nullptr); }
};

struct Studio {
    devtest::TestSettings settings;
    devtest::TestCameras cameras;
    std::unique_ptr<pravelo::output::OutputStudio> jobs;
    output::LiveJob::Targets shown; // what the status strip is given

    explicit Studio(std::chrono::milliseconds loadingTimeout)
    {
        cameras.current = true;
        output::QVGlobalManger::JobOptions options;
        options.live.loadingTimeout = loadingTimeout;
        jobs = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{settings.store(), devtest::deliveredPresets(), options});
        jobs->settings().setLiveQuality(3);
        jobs->jobs().setJobCameras(&cameras);
        jobs->jobs().setJobNotices(std::make_shared<devtest::RecordingNotices>());
        QObject::connect(&jobs->jobs(), &output::QVGlobalManger::livingTargetsChanged,
                         [this](const output::LiveJob::Targets &targets) { shown = targets; });
    }

    std::optional<bool> start()
    {
        std::optional<bool> started;
        jobs->jobs().startLiving([&](bool ok) { started = ok; });
        test::waitUntil([&] {
            QCoreApplication::processEvents();
            return started.has_value();
        }, test::kPeerWait);
        QCoreApplication::processEvents(); // the start's alert comes on the turn after its completion
        return started;
    }

    void feed(int frames)
    {
        synth::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { jobs->jobs().fanOut().videoFrame(f); },
            [&](const AVFrame *f) { jobs->jobs().fanOut().audioFrame(f); }, frames);
        feeder.start();
        test::waitUntil([&] { return feeder.finished(); });
    }
};

void expectRecorded(NginxRtmpServer &server, const std::string &stream)
{
    SCOPED_TRACE(stream);
    std::vector<std::string> files;
    test::waitUntil([&] {
        files = server.recordings(stream);
        return !files.empty() && peer::probe(files.back()).stream("video");
    });
    ASSERT_FALSE(files.empty());
    EXPECT_TRUE(peer::probe(files.back()).stream("video"));
}

} // namespace

TEST(PerTargetLiveStart, AnExpiredFacebookSignInKeepsOnlyFacebookOffTheAir)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    FourTargets four;
    ASSERT_TRUE(four.setUp());
    four.rig->facebook->revokeTokens(); // the Facebook sign-in has expired
    const auto alertsBefore = four.rig->dialogs.alerts.size();
    const auto signInsBefore = four.rig->facebookForm.requests.size();

    Studio studio(90s);
    ASSERT_EQ(studio.start(), std::optional<bool>(true));
    studio.feed(45);

    // The strip gets all four, Facebook failed from the start.
    ASSERT_EQ(studio.shown.size(), 4u);
    std::map<std::string, bool> pushing;
    for (const auto &target : studio.shown)
        pushing[target->type] = target->isPushing();
    EXPECT_EQ(pushing, (std::map<std::string, bool>{{"Facebook", false}, {"YouTube", true}, {"Twitch", true}, {"RTMP", true}}));

    // The alert names Facebook's account alone, says why and offers a new sign-in.
    ASSERT_GT(four.rig->dialogs.alerts.size(), alertsBefore);
    const live::AlertRequest &alert = four.rig->dialogs.alerts[alertsBefore];
    EXPECT_EQ(alert.title, uikit::localized("liveSomeTargetsOffAir"));
    EXPECT_TRUE(alert.message.startsWith("Facebook · Ada Example: ")) << alert.message.toStdString();
    EXPECT_TRUE(alert.message.contains(uikit::localized("liveFailSignInExpired")));
    EXPECT_TRUE(alert.message.contains(uikit::localized("liveActionSignInAgain")));
    EXPECT_EQ(alert.message.count('\n'), 0);
    EXPECT_EQ(alert.confirmTitle, uikit::localized("liveActionSignInButton"));
    // Its button (the recording dialogs press it) starts Facebook's sign-in.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return four.rig->facebookForm.requests.size() > signInsBefore;
    }, test::kPeerWait));

    const std::string youTubeStream = four.rig->google.streamNames().last().toStdString();
    const std::string twitchKey = four.rig->twitch.streamKeys().last().toStdString();
    studio.jobs->jobs().stopLiving();
    for (const std::string &stream : {youTubeStream, twitchKey, std::string("custom")})
        expectRecorded(four.server, stream);
    EXPECT_TRUE(four.rig->facebook->liveVideos().isEmpty());
}

TEST(PerTargetLiveStart, NoFacebookLiveVideoStaysLiveAfterAGivenUpStartOrAStop)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    FourTargets four;
    ASSERT_TRUE(four.setUp());
    // The sign-in's short-lived token has run out: the long-lived one it was exchanged for serves.
    four.rig->facebook->expireShortLivedTokens();
    {
        // Twitch never answers: the start gives up after Facebook's live video was made.
        four.peer.setFault("GET", "/ingests", platformsim::Fault::Silence);
        Studio studio(4s);
        const auto alertsBefore = four.rig->dialogs.alerts.size();
        EXPECT_EQ(studio.start(), std::optional<bool>(false));
        // The alert says which platform did not answer, not the old advice about the stream key.
        ASSERT_EQ(four.rig->dialogs.alerts.size(), alertsBefore + 1);
        const QString told = four.rig->dialogs.alerts.back().message;
        EXPECT_TRUE(told.startsWith("Twitch · ")) << told.toStdString();
        EXPECT_TRUE(told.contains(uikit::localized("liveFailNoAnswer"))) << told.toStdString();
        EXPECT_FALSE(told.contains(uikit::localized("cantConnectToRtmpServerDesc")));
        ASSERT_EQ(four.rig->facebook->liveVideos().size(), 1);
        EXPECT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return four.rig->facebook->liveNowCount() == 0;
        }, test::kPeerWait));
    }
    {
        // All four go live; the stop ends the live video made for this start.
        four.peer.setFault("GET", "/ingests", platformsim::Fault::None);
        Studio studio(90s);
        ASSERT_EQ(studio.start(), std::optional<bool>(true));
        studio.feed(30);
        EXPECT_EQ(four.rig->facebook->liveNowCount(), 1);
        studio.jobs->jobs().stopLiving();
        EXPECT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return four.rig->facebook->liveNowCount() == 0;
        }, test::kPeerWait));
        EXPECT_EQ(four.rig->facebook->liveVideos().size(), 2);
    }
}

// Facebook's RTMP server is down at the start and Twitch's ingest list answers 500: both stay off
// the air and the alert offers to retry them. Facebook's live video is ended, and when its server
// comes back nothing reopens a push against the ended video (a custom target that failed with it
// comes back on its own). The retry resolves each again: Twitch joins the running push, Facebook
// gets a new live video that goes on air; the stop ends it.
TEST(PerTargetLiveStart, TheRetryPutsFailedTargetsOnTheAirAndNothingPushesToAnEndedVideo)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    FourTargets four;
    ASSERT_TRUE(four.setUp());
    NginxRtmpServer late; // Facebook's and the custom target's server, away at the start
    const std::string lateStream = late.url("x");
    four.rig->facebook->rtmpBase = QString::fromStdString(lateStream.substr(0, lateStream.size() - 2));
    four.custom->url = QString::fromStdString(late.url("custom"));
    four.peer.setFault("GET", "/ingests", platformsim::Fault::Status500);
    const auto alertsBefore = four.rig->dialogs.alerts.size();

    Studio studio(90s);
    ASSERT_EQ(studio.start(), std::optional<bool>(true));
    const auto targetOf = [&](const std::string &type) {
        for (const auto &target : studio.shown)
            if (target->type == type)
                return target;
        return std::shared_ptr<media::QVLivingInfos>();
    };
    ASSERT_EQ(studio.shown.size(), 4u);
    EXPECT_TRUE(targetOf("YouTube")->isPushing());
    for (const char *type : {"Facebook", "Twitch", "RTMP"})
        EXPECT_FALSE(targetOf(type)->isPushing()) << type;
    ASSERT_GT(four.rig->dialogs.alerts.size(), alertsBefore);
    const live::AlertRequest alert = four.rig->dialogs.alerts.back();
    EXPECT_EQ(alert.message.count('\n'), 2) << alert.message.toStdString();
    EXPECT_EQ(alert.confirmTitle, uikit::localized("liveActionRetryButton"));
    ASSERT_TRUE(alert.onConfirm);
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return four.rig->facebook->liveNowCount() == 0;
    }, test::kPeerWait));

    synth::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { studio.jobs->jobs().fanOut().videoFrame(f); },
        [&](const AVFrame *f) { studio.jobs->jobs().fanOut().audioFrame(f); });
    feeder.start();
    const auto waitFor = [&](const std::function<bool()> &condition) {
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        }, test::kPeerWait);
    };
    ASSERT_TRUE(late.start());
    ASSERT_TRUE(waitFor([&] { return !late.recordings("custom").empty(); })) << "the custom target never came back";
    const QString endedKey = four.rig->facebook->liveVideos().last().streamKey;
    EXPECT_FALSE(targetOf("Facebook")->isPushing());
    EXPECT_TRUE(late.recordings(endedKey.toStdString()).empty());

    four.peer.setFault("GET", "/ingests", platformsim::Fault::None);
    alert.onConfirm();
    ASSERT_TRUE(waitFor([&] { return targetOf("Facebook")->isPushing() && targetOf("Twitch")->isPushing(); }));
    ASSERT_EQ(four.rig->facebook->liveVideos().size(), 2);
    EXPECT_EQ(four.rig->facebook->liveNowCount(), 1);
    const std::string newKey = four.rig->facebook->liveVideos().last().streamKey.toStdString();
    const std::string twitchKey = four.rig->twitch.streamKeys().last().toStdString();
    EXPECT_TRUE(waitFor([&] { return !late.recordings(newKey).empty() && !four.server.recordings(twitchKey).empty(); }));
    feeder.stop();
    studio.jobs->jobs().stopLiving();
    expectRecorded(late, newKey);
    expectRecorded(four.server, twitchKey);
    EXPECT_TRUE(late.recordings(endedKey.toStdString()).empty());
    EXPECT_TRUE(waitFor([&] { return four.rig->facebook->liveNowCount() == 0; }));
}

// However a start ends before it is on air, the Facebook live video it made is ended: closing the
// chooser while the creation is slow, a second Go live meanwhile, and a creation whose answer never
// came (the platform made the video; the studio finds it in the platform's list). A live video
// another program made on the same page is left alone.
TEST(PerTargetLiveStart, AStartThatEndsBeforeItIsOnAirLeavesNoLiveVideoBehind)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    FourTargets four;
    ASSERT_TRUE(four.setUp());
    platformsim::FacebookSim &facebook = *four.rig->facebook;
    const auto account = four.rig->only(four.rig->manager->liveInfoFacebook);
    const QString creation = QStringLiteral("/v18.0/%1/live_videos").arg(*account->userId);
    const QString phone = facebook.addForeignLiveVideo(*account->userId, QStringLiteral("From my phone"));
    const auto created = [&](int count) {
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return facebook.liveVideos().size() == count + 1; // and the phone's
        }, test::kPeerWait);
    };
    const auto onlyThePhoneLive = [&] {
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return facebook.liveNowCount() == 1;
        }, test::kPeerWait) && facebook.liveVideos().front().status == QLatin1String("LIVE_NOW");
    };
    Studio studio(90s);
    {
        SCOPED_TRACE("the chooser closed while the creation is slow");
        four.peer.setFault("POST", creation, platformsim::Fault::Delay, 2000);
        std::optional<bool> started;
        studio.jobs->jobs().startLiving([&](bool ok) { started = ok; });
        ASSERT_TRUE(created(1));
        studio.jobs->jobs().cancelLiving();
        EXPECT_EQ(started, std::optional<bool>(false));
        EXPECT_FALSE(studio.jobs->jobs().living());
        EXPECT_TRUE(onlyThePhoneLive());
    }
    {
        SCOPED_TRACE("a second Go live while the first creation is slow");
        std::optional<bool> first;
        studio.jobs->jobs().startLiving([&](bool ok) { first = ok; });
        ASSERT_TRUE(created(2));
        four.peer.setFault("POST", creation, platformsim::Fault::None);
        EXPECT_EQ(studio.start(), std::optional<bool>(true));
        EXPECT_EQ(first, std::optional<bool>(false));
        ASSERT_EQ(facebook.liveVideos().size(), 4);
        studio.feed(15);
        studio.jobs->jobs().stopLiving();
        EXPECT_TRUE(onlyThePhoneLive());
    }
    {
        SCOPED_TRACE("a creation whose answer never came");
        four.rig->http.setTransferTimeout(1500ms);
        four.peer.setFault("POST", creation, platformsim::Fault::Delay, 8000);
        const auto alertsBefore = four.rig->dialogs.alerts.size();
        EXPECT_EQ(studio.start(), std::optional<bool>(true)); // the other three go on air
        ASSERT_EQ(facebook.liveVideos().size(), 5);
        EXPECT_TRUE(onlyThePhoneLive());
        ASSERT_GT(four.rig->dialogs.alerts.size(), alertsBefore);
        EXPECT_TRUE(four.rig->dialogs.alerts[alertsBefore].message.contains(uikit::localized("liveFailNetwork")));
        studio.jobs->jobs().stopLiving();
        four.rig->http.setTransferTimeout(live::PlatformHttpClient::kTransferTimeout);
        four.peer.setFault("POST", creation, platformsim::Fault::None);
    }
    EXPECT_EQ(facebook.liveVideos().front().id, phone);
    EXPECT_EQ(facebook.liveVideos().front().status, QLatin1String("LIVE_NOW"));
}
