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

#include <algorithm>
#include <functional>
#include <map>

using namespace pravelo;
using namespace std::chrono_literals;
using pravelo::test::NginxRtmpServer;

namespace {

// The four targets of one user, signed in against the peer, all pushing to one nginx.
struct FourTargets {
    NginxRtmpServer server;
    test::TlsPlatformSim peer;
    std::unique_ptr<test::BrowserRoadsRig> rig;
    live::LivePlatformChoseInfoPtr custom;

    // With `twitchSecret` Twitch signs in with a code and renews its token before every start.
    bool setUp(bool twitchSecret = false)
    {
        if (!server.start() || !peer.started)
            return false;
        rig = std::make_unique<test::BrowserRoadsRig>(peer, live::SystemBrowserSignIn::Launcher{}, true, twitchSecret);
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
        return true;
    }
};

struct Studio {
    pravelo::test::TestSettings settings;
    pravelo::test::TestCameras cameras;
    std::unique_ptr<pravelo::output::OutputStudio> jobs;
    output::LiveJob::Targets shown; // what the status strip is given

    Studio(std::chrono::milliseconds loadingTimeout, output::LivePlatforms &platforms)
    {
        cameras.current = true;
        output::QVGlobalManger::JobOptions options;
        options.live.loadingTimeout = loadingTimeout;
        jobs = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), options});
        jobs->settings().setLiveQuality(3);
        jobs->jobs().setJobCameras(&cameras);
        jobs->jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
        jobs->jobs().setLivePlatforms(&platforms);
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
        pravelo::test::RealTimeFeeder feeder(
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
        return !files.empty() && pravelo::test::probe(files.back()).stream("video");
    });
    ASSERT_FALSE(files.empty());
    EXPECT_TRUE(pravelo::test::probe(files.back()).stream("video"));
}

// YouTube's road makes nothing on the platform: it reads the account's own live stream and pushes to
// it, so a start that ends early has only its push to close. Any request to the Data API other than
// a read would be something the studio made (a broadcast, a stream, a binding) and must end.
void expectNothingMadeOnYouTube(const platformsim::PlatformSim &peer)
{
    int reads = 0;
    for (const auto &request : peer.requests()) {
        if (!request.path.startsWith(QLatin1String("/youtube/v3/")))
            continue;
        EXPECT_EQ(request.method, "GET") << request.path.toStdString();
        reads += request.method == "GET";
    }
    EXPECT_GT(reads, 0); // YouTube took part
}

} // namespace

// A sign-in the platform no longer honours keeps that platform alone off the air, says so with
// "Sign in again", and leaves nothing on the platform: Facebook refuses the creation of its live
// video; Twitch answers the stream key's request with 401, or (signed in with a code) refuses to
// renew the token. The button's sign-in brings that target
// onto the running push (Facebook makes a live video, Twitch gives a key) while the others stay as
// they were; the stop ends what it made.
TEST(PerTargetLiveStart, ARevokedSignInKeepsOnlyItsPlatformOffTheAirUntilItsSignIn)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    struct Case {
        const char *type;
        const char *account;
        std::function<void(FourTargets &)> revoke;
        std::function<int(FourTargets &)> signIns; // sign-ins of the platform begun so far
        std::function<int(FourTargets &)> made;    // live videos or stream keys the platform handed out
        std::function<std::string(FourTargets &)> lastStream;
        bool twitchSecret = false;
    };
    const auto twitchSignIns = [](FourTargets &four) {
        return static_cast<int>(std::count_if(four.rig->browser.opened.begin(), four.rig->browser.opened.end(),
                                              [](const QUrl &url) { return url.path() == "/oauth2/authorize"; }));
    };
    const auto twitchKeys = [](FourTargets &four) { return static_cast<int>(four.rig->twitch.streamKeys().size()); };
    const auto lastTwitchKey = [](FourTargets &four) { return four.rig->twitch.streamKeys().last().toStdString(); };
    const Case cases[] = {
        {"Facebook", "Ada Example", [](FourTargets &four) { four.rig->facebook->revokeTokens(); },
         [](FourTargets &four) { return static_cast<int>(four.rig->facebookForm.requests.size()); },
         [](FourTargets &four) { return static_cast<int>(four.rig->facebook->liveVideos().size()); },
         [](FourTargets &four) { return four.rig->facebook->liveVideos().last().streamKey.toStdString(); }},
        {"Twitch", "Lin Example", [](FourTargets &four) { four.rig->twitch.expireAccessTokens(); }, twitchSignIns,
         twitchKeys, lastTwitchKey},
        {"Twitch", "Lin Example",
         [](FourTargets &four) {
             four.rig->twitch.expireAccessTokens();
             four.rig->twitch.revokeRefreshTokens();
         },
         twitchSignIns, twitchKeys, lastTwitchKey, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.twitchSecret ? " signed in with a code" : ""));
        FourTargets four;
        ASSERT_TRUE(four.setUp(c.twitchSecret));
        c.revoke(four);
        const auto alertsBefore = four.rig->dialogs.alerts.size();
        const int signInsBefore = c.signIns(four);
        const int madeBefore = c.made(four);

        Studio studio(90s, *four.rig->manager);
        // The recording dialogs press "Sign in again" on the next turn: the sign-in may end while
        // this start's completion is still being told.
        ASSERT_EQ(studio.start(), std::optional<bool>(true));
        // Pictures flow the whole time: a push added to the running stream opens on them.
        pravelo::test::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { studio.jobs->jobs().fanOut().videoFrame(f); },
            [&](const AVFrame *f) { studio.jobs->jobs().fanOut().audioFrame(f); });
        feeder.start();

        // The strip gets all four, the revoked one failed from the start.
        ASSERT_EQ(studio.shown.size(), 4u);
        std::map<std::string, bool> pushing{{"Facebook", true}, {"YouTube", true}, {"Twitch", true}, {"RTMP", true}};
        pushing[c.type] = false;
        std::map<std::string, std::shared_ptr<media::QVLivingInfos>> targets;
        std::map<std::string, bool> shown;
        for (const auto &target : studio.shown) {
            targets[target->type] = target;
            shown[target->type] = target->isPushing();
        }
        EXPECT_EQ(shown, pushing);
        const int youTubeStreams = static_cast<int>(four.rig->google.streamNames().size());
        const int otherMade = std::string(c.type) == "Twitch"
                                  ? static_cast<int>(four.rig->facebook->liveVideos().size())
                                  : static_cast<int>(four.rig->twitch.streamKeys().size());

        // The alert names that account alone, says why and offers a new sign-in.
        ASSERT_GT(four.rig->dialogs.alerts.size(), alertsBefore);
        const live::AlertRequest alert = four.rig->dialogs.alerts[alertsBefore];
        EXPECT_EQ(alert.title, uikit::localized("liveSomeTargetsOffAir"));
        EXPECT_TRUE(alert.message.startsWith(QStringLiteral("%1 · %2: ").arg(c.type, c.account)))
            << alert.message.toStdString();
        EXPECT_TRUE(alert.message.contains(uikit::localized("liveFailSignInExpired")));
        EXPECT_TRUE(alert.message.contains(uikit::localized("liveActionSignInAgain")));
        EXPECT_EQ(alert.message.count('\n'), 0);
        EXPECT_EQ(alert.confirmTitle, uikit::localized("liveActionSignInButton"));
        // Nothing was made for the revoked sign-in.
        EXPECT_EQ(c.made(four), madeBefore);

        // Its button (the recording dialogs press it, and the sign-in's prompt) signs in again, and
        // the target joins the running push.
        const auto waitFor = [&](const std::function<bool()> &condition) {
            return test::waitUntil([&] {
                QCoreApplication::processEvents();
                return condition();
            }, test::kPeerWait);
        };
        EXPECT_TRUE(waitFor([&] { return c.signIns(four) > signInsBefore; }));
        ASSERT_TRUE(waitFor([&] { return targets[c.type]->isPushing(); })) << "the signed-in target stayed off the air";
        ASSERT_EQ(c.made(four), madeBefore + 1);
        const std::string signedIn = c.lastStream(four);
        EXPECT_TRUE(waitFor([&] { return !four.server.recordings(signedIn).empty(); }));
        // The others were left as they were: nothing resolved again for them.
        EXPECT_EQ(static_cast<int>(four.rig->google.streamNames().size()), youTubeStreams);
        EXPECT_EQ(std::string(c.type) == "Twitch" ? static_cast<int>(four.rig->facebook->liveVideos().size())
                                                  : static_cast<int>(four.rig->twitch.streamKeys().size()),
                  otherMade);
        for (const auto &[type, target] : targets)
            EXPECT_TRUE(target->isPushing()) << type;

        std::vector<std::string> onAir{four.rig->google.streamNames().last().toStdString(), "custom",
                                       four.rig->twitch.streamKeys().last().toStdString(), signedIn};
        feeder.stop();
        studio.jobs->jobs().stopLiving();
        for (const std::string &stream : onAir)
            expectRecorded(four.server, stream);
        EXPECT_TRUE(waitFor([&] { return four.rig->facebook->liveNowCount() == 0; }));
    }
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
        Studio studio(4s, *four.rig->manager);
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
        Studio studio(90s, *four.rig->manager);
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
    expectNothingMadeOnYouTube(four.peer);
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

    Studio studio(90s, *four.rig->manager);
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

    pravelo::test::RealTimeFeeder feeder(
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
// another program made on the same page is left alone, and nothing was made on YouTube.
TEST(PerTargetLiveStart, AStartThatEndsBeforeItIsOnAirLeavesNoLiveVideoBehind)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    FourTargets four;
    ASSERT_TRUE(four.setUp());
    platformsim::FacebookSim &facebook = *four.rig->facebook;
    const auto account = four.rig->only(four.rig->manager->liveInfoFacebook);
    const QString creation = QStringLiteral("/v18.0/%1/live_videos").arg(*account->userId);
    account->content = QStringLiteral("Evening show");
    const QString phone = facebook.addForeignLiveVideo(*account->userId, QStringLiteral("From my phone"));
    int foreign = 1;
    const auto created = [&](int count) {
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return facebook.liveVideos().size() == count + foreign;
        }, test::kPeerWait);
    };
    // Every video another program made is as it made it; none of the studio's is live or pending.
    const auto onlyTheOthersOpen = [&] {
        const bool othersOnly = test::waitUntil([&] {
            QCoreApplication::processEvents();
            return facebook.openCount() == foreign;
        }, test::kPeerWait);
        for (const auto &video : facebook.liveVideos())
            if (video.foreign && video.status == QLatin1String("VOD"))
                return false;
        return othersOnly;
    };
    Studio studio(90s, *four.rig->manager);
    {
        SCOPED_TRACE("the chooser closed while the creation is slow");
        four.peer.setFault("POST", creation, platformsim::Fault::Delay, 2000);
        std::optional<bool> started;
        studio.jobs->jobs().startLiving([&](bool ok) { started = ok; });
        ASSERT_TRUE(created(1));
        studio.jobs->jobs().cancelLiving();
        EXPECT_EQ(started, std::optional<bool>(false));
        EXPECT_FALSE(studio.jobs->jobs().living());
        EXPECT_TRUE(onlyTheOthersOpen());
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
        EXPECT_TRUE(onlyTheOthersOpen());
    }
    {
        SCOPED_TRACE("a creation whose answer never came");
        // Other programs made videos of the same title on the page in the same minute: one live,
        // one prepared unpublished. The studio's own is told apart by its mark alone.
        facebook.addForeignLiveVideo(*account->userId, account->content);
        facebook.addForeignLiveVideo(*account->userId, account->content, QStringLiteral("UNPUBLISHED"));
        foreign += 2;
        four.rig->http.setTransferTimeout(1500ms);
        four.peer.setFault("POST", creation, platformsim::Fault::Delay, 8000);
        const auto alertsBefore = four.rig->dialogs.alerts.size();
        EXPECT_EQ(studio.start(), std::optional<bool>(true)); // the other three go on air
        ASSERT_EQ(facebook.liveVideos().size(), 7);
        EXPECT_TRUE(onlyTheOthersOpen());
        ASSERT_GT(four.rig->dialogs.alerts.size(), alertsBefore);
        EXPECT_TRUE(four.rig->dialogs.alerts[alertsBefore].message.contains(uikit::localized("liveFailNetwork")));
        studio.jobs->jobs().stopLiving();
        EXPECT_EQ(facebook.liveVideos().last().status, QLatin1String("VOD")); // the studio's, found by its mark
        four.rig->http.setTransferTimeout(live::PlatformHttpClient::kTransferTimeout);
        four.peer.setFault("POST", creation, platformsim::Fault::None);
    }
    EXPECT_EQ(facebook.liveVideos().front().id, phone);
    EXPECT_EQ(facebook.liveVideos().front().status, QLatin1String("LIVE_NOW"));
    expectNothingMadeOnYouTube(four.peer);
}
