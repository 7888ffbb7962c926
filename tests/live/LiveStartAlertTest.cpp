// A start from the chooser in which one of four targets cannot go on air, with the studio's own
// dialogs: the chooser closes, and one alert comes up by itself over the main window, naming the
// target off the air with its cause and fix; its "Sign in again" starts that account's sign-in.
// With PRAVELO_SCREENSHOT_DIR set the alert is saved there, in English and Japanese.

#include "support/LiveChooserFixture.h"
#include "live/FetchOutcome.h"
#include "live/LivePlatformChoseView.h"
#include "live/WidgetLiveDialogs.h"
#include "support/FacebookRig.h"
#include "support/NginxRtmpServer.h"
#include "support/TextFit.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>

using namespace pravelo;
using namespace std::chrono_literals;
using peer::NginxRtmpServer;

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

void saveAlert(QWidget *window, const char *language)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    test::settleEvents();
    QTest::qWait(100);
    const QImage picture = QGuiApplication::platformName() == "xcb"
                               ? QGuiApplication::primaryScreen()->grabWindow(0).toImage()
                               : window->grab().toImage();
    picture.save(QDir(dir).filePath(QStringLiteral("live-start-alert-%1.png").arg(language)));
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

TEST_F(LiveStartAlert, OneTargetOffTheAirIsAlertedOverTheWindowWithItsSignIn)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    for (const char *language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        uikit::Localization::shared().setCurrentLanguage(language);
        NginxRtmpServer server;
        ASSERT_TRUE(server.start());
        for (const auto &platform : manager.allPlatformRecords)
            platform->account.clear();
        // A Facebook account whose sign-in the keyring cannot give any more, and three servers.
        auto facebook = addAccount(manager.liveInfoFacebook, QStringLiteral("Peer Tester"), true);
        facebook->unreadableSecrets.insert(live::SecretField::Token);
        for (const char *name : {"one", "two", "three"})
            addAccount(manager.liveInfoCustom, QString::fromLatin1(name), true)->url =
                QString::fromStdString(server.url(name));
        int signIns = 0;
        manager.setPlatformLogin(QStringLiteral("Facebook"), [&](std::function<void()>) { ++signIns; });
        live::WidgetLiveDialogs widgets;
        manager.setDialogs(&widgets);
        global.jobs().setLivePlatforms(&manager);
        cameras.current = true;

        QPointer<uikit::AlertView> dialog = live::LivePlatformChoseView::showIn(services());
        auto *view = qobject_cast<live::LivePlatformChoseView *>(dialog->contentView());
        ASSERT_NE(view, nullptr);
        test::settleEvents();
        QSignalSpy finished(view, &live::LivePlatformChoseView::liveStartFinished);
        view->livingBtn()->click();
        ASSERT_TRUE(finished.wait(test::kWaitLimitMs));
        ASSERT_TRUE(finished.last().at(0).toBool());

        // The chooser goes; the alert stays, by itself, naming Facebook's account alone.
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
        EXPECT_TRUE(message.startsWith(QStringLiteral("Facebook · Peer Tester: "))) << message.toStdString();
        EXPECT_TRUE(message.contains(uikit::localized("liveFailSignInExpired")));
        EXPECT_EQ(message.count(QLatin1Char('\n')), 0);
        EXPECT_EQ(alert->titleLabel()->text(), uikit::localized("liveSomeTargetsOffAir"));
        EXPECT_EQ(alert->confirmBtn()->title(), uikit::localized("liveActionSignInButton"));
        EXPECT_TRUE(test::cutTexts(alert).empty());
        saveAlert(alert->window(), language);

        alert->confirmBtn()->click();
        EXPECT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return signIns == 1;
        }, test::kPeerWait));
        global.jobs().stopLiving();
        test::settleEvents();
        manager.setDialogs(&dialogs);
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
