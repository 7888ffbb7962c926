// A start from the chooser in which one of four targets cannot go on air, with the studio's own
// dialogs, against the platform peer and nginx: the chooser closes, and one alert comes up by itself
// over the main window, naming the target off the air with its cause and fix; its "Sign in again"
// signs that account in, and the target joins the running push (the strip's mark goes). With
// PRAVELO_SCREENSHOT_DIR set the alert and the window after the sign-in are saved there.

#include "support/LiveChooserFixture.h"
#include "live/FetchOutcome.h"
#include "live/LivePlatformChoseView.h"
#include "live/WidgetLiveDialogs.h"
#include "SimTls.h"
#include "live/LivePushStates.h"
#include "live/LivingStatusBar.h"
#include "support/BrowserRoadsRig.h"
#include "support/LivingStripPlatforms.h"
#include "support/SyntheticMedia.h"
#include "support/NginxRtmpServer.h"
#include "support/TextFit.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>

using namespace pravelo;
using namespace std::chrono_literals;
using pravelo::test::NginxRtmpServer;

namespace {

// The studio's dialogs that are open now and not the chooser's.
std::vector<uikit::AlertView *> openAlerts()
{
    std::vector<uikit::AlertView *> out;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *alert = qobject_cast<uikit::AlertView *>(widget);
            alert && !alert->isDismissed() && alert->isVisible() &&
            !qobject_cast<live::LivePlatformChoseView *>(alert->contentView()))
            out.push_back(alert);
    return out;
}

void saveAlert(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    test::settleEvents();
    QTest::qWait(100);
    const QImage picture = QGuiApplication::platformName() == "xcb"
                               ? QGuiApplication::primaryScreen()->grabWindow(0).toImage()
                               : window->grab().toImage();
    picture.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

class LiveStartAlert : public test::LiveChooserFixture {
protected:
    void TearDown() override
    {
        global.jobs().setLivePlatforms(nullptr);
        test::LiveChooserFixture::TearDown();
    }
};

} // namespace

TEST_F(LiveStartAlert, OneTargetOffTheAirIsAlertedWithASignInThatPutsItBackOnTheAir)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    struct Case {
        const char *language;
        const char *type;
        const char *account;
        int strip; // the platform's place on the strip
        std::function<void(test::BrowserRoadsRig &)> revoke;
        std::function<QString(test::BrowserRoadsRig &)> lastStream; // the newest the platform handed out
    };
    const Case cases[] = {
        {"en", "Facebook", "Ada Example", test::kStripFacebook,
         [](test::BrowserRoadsRig &rig) { rig.facebook->revokeTokens(); },
         [](test::BrowserRoadsRig &rig) {
             return rig.facebook->liveVideos().isEmpty() ? QString() : rig.facebook->liveVideos().last().streamKey;
         }},
        {"ja", "Twitch", "Lin Example", test::kStripTwitch, [](test::BrowserRoadsRig &rig) { rig.twitch.expireAccessTokens(); },
         [](test::BrowserRoadsRig &rig) {
             return rig.twitch.streamKeys().isEmpty() ? QString() : rig.twitch.streamKeys().last();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        uikit::Localization::shared().setCurrentLanguage(c.language);
        NginxRtmpServer server;
        ASSERT_TRUE(server.start());
        test::TlsPlatformSim peer;
        ASSERT_TRUE(peer.started);
        test::BrowserRoadsRig rig(peer, {}, true);
        const std::string anyStream = server.url("x");
        const QString base = QString::fromStdString(anyStream.substr(0, anyStream.size() - 2));
        rig.facebook->rtmpBase = base;
        rig.twitch.rtmpBase = base;
        const QString type = QString::fromLatin1(c.type);
        ASSERT_TRUE(rig.signIn(type));
        const auto record = type == "Facebook" ? rig.manager->liveInfoFacebook : rig.manager->liveInfoTwitch;
        ASSERT_NE(rig.only(record), nullptr);
        rig.only(record)->isSelected = true;
        for (const char *name : {"one", "two", "three"}) {
            auto custom = live::LivePlatformChoseInfo::makeCustomTarget();
            custom->name = QString::fromLatin1(name);
            custom->url = QString::fromStdString(server.url(name));
            custom->isSelected = true;
            rig.manager->liveInfoCustom->account.push_back(custom);
        }
        c.revoke(rig); // the platform no longer honours the sign-in
        const QString refusedStream = c.lastStream(rig);

        // The studio's own dialogs, its strip over the output, and pictures flowing all along.
        live::WidgetLiveDialogs widgets;
        rig.manager->setDialogs(&widgets);
        live::LiveChooserServices with = services();
        with.platforms = rig.manager.get();
        global.jobs().setLivePlatforms(rig.manager.get());
        cameras.current = true;
        live::LivePushStates states;
        QPointer<live::LivingStatusBar> strip = new live::LivingStatusBar(with, states, main->centralWidget());
        strip->setGeometry(0, 600, 1000, 50);
        strip->show();
        strip->follow(global.jobs());
        pravelo::test::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { global.jobs().fanOut().videoFrame(f); },
            [&](const AVFrame *f) { global.jobs().fanOut().audioFrame(f); });
        feeder.start();
        const auto cleanUp = qScopeGuard([&] {
            feeder.stop();
            global.jobs().stopLiving();
            global.jobs().setLivePlatforms(nullptr);
            delete strip;
            for (uikit::AlertView *alert : openAlerts())
                alert->dismiss();
            test::settleEvents();
        });

        QPointer<uikit::AlertView> dialog = live::LivePlatformChoseView::showIn(with);
        auto *view = qobject_cast<live::LivePlatformChoseView *>(dialog->contentView());
        ASSERT_NE(view, nullptr);
        test::settleEvents();
        QSignalSpy finished(view, &live::LivePlatformChoseView::liveStartFinished);
        view->livingBtn()->click();
        ASSERT_TRUE(finished.wait(test::kWaitLimitMs));
        ASSERT_TRUE(finished.last().at(0).toBool());

        // The chooser goes; the alert stays, by itself, naming the signed-out account alone.
        std::vector<uikit::AlertView *> alerts;
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            alerts = openAlerts();
            return (!dialog || dialog->isDismissed()) && !alerts.empty();
        }, test::kPeerWait));
        test::settleEvents();
        alerts = openAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        uikit::AlertView *alert = alerts.front();
        const QString message = alert->messageLabel()->text();
        EXPECT_TRUE(message.startsWith(QStringLiteral("%1 · %2: ").arg(type, c.account))) << message.toStdString();
        EXPECT_TRUE(message.contains(uikit::localized("liveFailSignInExpired")));
        EXPECT_EQ(message.count(QLatin1Char('\n')), 0);
        EXPECT_EQ(alert->titleLabel()->text(), uikit::localized("liveSomeTargetsOffAir"));
        EXPECT_EQ(alert->confirmBtn()->title(), uikit::localized("liveActionSignInButton"));
        EXPECT_TRUE(test::cutTexts(alert).empty());
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return strip->buttonTag(c.strip) == 1;
        }, test::kPeerWait));
        EXPECT_EQ(c.lastStream(rig), refusedStream); // nothing was made for the refused sign-in
        saveAlert(alert->window(), QStringLiteral("live-start-alert-%1").arg(c.language));

        // "Sign in again", then the sign-in's own prompt, confirmed as the user does.
        alert->confirmBtn()->click();
        uikit::AlertView *prompt = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            for (uikit::AlertView *open : openAlerts())
                if (open->titleLabel()->text() == type)
                    prompt = open;
            return prompt != nullptr;
        }, test::kPeerWait));
        prompt->confirmBtn()->click();

        // The target joins the running push: the strip's mark goes, and nginx gets its stream.
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return strip->buttonTag(c.strip) == 0 && !strip->failureMark(c.strip)->isVisible();
        }, test::kPeerWait)) << "the signed-in target stayed off the air";
        const QString signedIn = c.lastStream(rig);
        ASSERT_NE(signedIn, refusedStream);
        EXPECT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return !server.recordings(signedIn.toStdString()).empty();
        }, test::kPeerWait));
        EXPECT_TRUE(openAlerts().empty()); // no new alert: everything is on the air
        saveAlert(main.get(), QStringLiteral("live-signed-in-again-%1").arg(c.language));

        feeder.stop();
        global.jobs().stopLiving();
        EXPECT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return rig.facebook->liveNowCount() == 0;
        }, test::kPeerWait));
    }
    uikit::Localization::shared().setCurrentLanguage("en");
}

// The alert of a start in which four targets failed, each for another of the causes a start can
// meet, is whole in every language: its title, every line and its buttons.
TEST_F(LiveStartAlert, EveryCauseFitsTheAlertInEachLanguage)
{
    using Cause = live::FetchOutcome::Cause;
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(language));
        for (const std::vector<Cause> &causes :
             {std::vector<Cause>{Cause::NoAnswer, Cause::TlsTimedOut, Cause::TlsFailed, Cause::ServerTimedOut},
              std::vector<Cause>{Cause::ServerRefused, Cause::ServerClosed, Cause::ConnectionDropped,
                                 Cause::ServerUnreachable}}) {
            QStringList lines;
            const char *types[] = {"Facebook", "YouTube", "Twitch", "RTMP"};
            for (std::size_t i = 0; i < causes.size(); ++i)
                lines << live::TargetFailure{types[i], QStringLiteral("Studio channel %1").arg(i), causes[i], nullptr}.text();
            live::AlertRequest request;
            request.title = uikit::localized("liveSomeTargetsOffAir");
            request.message = lines.join(QLatin1Char('\n'));
            request.messageLeftAligned = true;
            request.confirmTitle = uikit::localized("liveActionRetryButton");
            uikit::AlertView *alert = live::WidgetLiveDialogs::present(request);
            test::settleEvents();
            for (const test::CutText &cut : test::cutTexts(alert))
                ADD_FAILURE() << cut.widget.toStdString() << " \"" << cut.text.toStdString() << "\" " << cut.why.toStdString();
            alert->dismiss();
            test::settleEvents();
        }
        live::AlertRequest timedOut;
        timedOut.title = uikit::localized("pushStreamFailed");
        timedOut.message = uikit::localized("liveStartTimedOut").arg(30);
        uikit::AlertView *alert = live::WidgetLiveDialogs::present(timedOut);
        test::settleEvents();
        EXPECT_TRUE(test::cutTexts(alert).empty());
        alert->dismiss();
        test::settleEvents();
    }
    uikit::Localization::shared().setCurrentLanguage("en");
}

// Closing the chooser while its start waits (here for a server that never answers) gives the
// start up at once, without a word: the studio is back to not live.
TEST_F(LiveStartAlert, ClosingTheChooserWhileTheStartWaitsGivesItUp)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    addAccount(manager.liveInfoCustom, QStringLiteral("silent"), true)->url =
        QStringLiteral("rtmp://127.0.0.1:%1/live/key").arg(silent.serverPort());
    global.jobs().setLivePlatforms(&manager);
    cameras.current = true;
    QPointer<uikit::AlertView> dialog = live::LivePlatformChoseView::showIn(services());
    auto *view = qobject_cast<live::LivePlatformChoseView *>(dialog->contentView());
    ASSERT_NE(view, nullptr);
    test::settleEvents();
    view->livingBtn()->click();
    ASSERT_TRUE(global.jobs().liveJob().starting());

    dialog->closeBtn()->click();
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return dialog.isNull();
    }, test::kPeerWait));
    EXPECT_FALSE(global.jobs().liveJob().starting());
    EXPECT_FALSE(global.jobs().living());
    test::settleEvents();
    EXPECT_TRUE(dialogs.alerts.empty());
}

// The sequence that once left a Facebook live video on air and told the old advice about the
// stream key: Escape while the chooser's start waits for a slow creation gives the start up without
// a word; Go live again goes on air with no alert at all; the video the first start made is ended
// when its late answer comes, and after the stop the platform holds no video of the studio's open.
TEST_F(LiveStartAlert, EscapeDuringASlowCreationThenGoLiveAgainLeavesNoLiveVideo)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    test::TlsPlatformSim peer;
    ASSERT_TRUE(peer.started);
    test::BrowserRoadsRig rig(peer, {}, true);
    const std::string anyStream = server.url("x");
    rig.facebook->rtmpBase = QString::fromStdString(anyStream.substr(0, anyStream.size() - 2));
    ASSERT_TRUE(rig.signIn(QStringLiteral("Facebook")));
    const auto account = rig.only(rig.manager->liveInfoFacebook);
    ASSERT_NE(account, nullptr);
    account->isSelected = true;
    const QString creation = QStringLiteral("/v18.0/%1/live_videos").arg(*account->userId);
    peer.setFault("POST", creation, platformsim::Fault::Delay, 3000);
    live::WidgetLiveDialogs widgets;
    rig.manager->setDialogs(&widgets);
    live::LiveChooserServices with = services();
    with.platforms = rig.manager.get();
    global.jobs().setLivePlatforms(rig.manager.get());
    cameras.current = true;
    const auto cleanUp = qScopeGuard([&] {
        global.jobs().stopLiving();
        global.jobs().setLivePlatforms(nullptr);
        for (uikit::AlertView *alert : openAlerts())
            alert->dismiss();
        test::settleEvents();
    });
    const auto waitFor = [&](const std::function<bool()> &condition) {
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        }, test::kPeerWait);
    };

    QPointer<uikit::AlertView> first = live::LivePlatformChoseView::showIn(with);
    auto *view = qobject_cast<live::LivePlatformChoseView *>(first->contentView());
    ASSERT_NE(view, nullptr);
    test::settleEvents();
    view->livingBtn()->click();
    ASSERT_TRUE(waitFor([&] { return rig.facebook->liveVideos().size() == 1; })); // made, not answered yet
    ASSERT_TRUE(global.jobs().liveJob().starting());
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return first.isNull(); })); // the chooser gives its start up as it goes
    EXPECT_FALSE(global.jobs().liveJob().starting());
    EXPECT_FALSE(global.jobs().living());

    peer.setFault("POST", creation, platformsim::Fault::None);
    QPointer<uikit::AlertView> second = live::LivePlatformChoseView::showIn(with);
    view = qobject_cast<live::LivePlatformChoseView *>(second->contentView());
    ASSERT_NE(view, nullptr);
    test::settleEvents();
    QSignalSpy finished(view, &live::LivePlatformChoseView::liveStartFinished);
    view->livingBtn()->click();
    ASSERT_TRUE(finished.wait(test::kWaitLimitMs));
    EXPECT_TRUE(finished.last().at(0).toBool());
    ASSERT_EQ(rig.facebook->liveVideos().size(), 2);
    // Only the second start's video stays open, once the first one's late answer came.
    EXPECT_TRUE(waitFor([&] { return rig.facebook->openCount() == 1 && rig.facebook->liveNowCount() == 1; }));
    EXPECT_NE(rig.facebook->liveVideos().first().status, QLatin1String("LIVE_NOW"));
    EXPECT_TRUE(waitFor([&] { return second.isNull() || second->isDismissed(); }));
    test::settleEvents();
    EXPECT_TRUE(openAlerts().empty()); // neither start had anything to tell

    global.jobs().stopLiving();
    EXPECT_TRUE(waitFor([&] { return rig.facebook->openCount() == 0; }));
}
