// The live status strip over push targets whose flags change as the stream handler changes them
// (on other threads too): which platforms are shown, the failure marks after the settle time, the
// explanation and the chooser behind the buttons, and rebuilds that leave no observation behind.

#include "support/LiveChooserFixture.h"
#include "support/LivingStripPlatforms.h"
#include "support/OffAirCauses.h"
#include "live/LivePlatformChoseView.h"
#include "live/LivePushStates.h"
#include "live/LivingStatusBar.h"
#include "live/WidgetLiveDialogs.h"
#include "support/Wait.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include <QTest>

#include <cerrno>
#include <map>
#include <thread>

using namespace pravelo;
using live::LivingStatusBar;
using uikit::localized;

using pravelo::test::kStripFacebook;
using pravelo::test::kStripYouTube;
using pravelo::test::kStripTwitch;
using pravelo::test::kStripRtmp;

namespace {

std::shared_ptr<media::QVLivingInfos> target(const char *type, bool pushing = true)
{
    auto info = std::make_shared<media::QVLivingInfos>();
    info->type = type;
    info->setPushing(pushing);
    return info;
}

class StripTest : public test::LiveChooserFixture {
protected:
    void SetUp() override
    {
        LiveChooserFixture::SetUp();
        strip = new LivingStatusBar(services(), states, main->centralWidget());
        strip->setGeometry(0, 600, 1000, 50);
        strip->show();
    }
    void TearDown() override
    {
        delete strip;
        LiveChooserFixture::TearDown();
    }

    // Waits for the platform's next settled state and tells it.
    bool nextSettled(QSignalSpy &spy, int platform)
    {
        const int seen = static_cast<int>(spy.count());
        EXPECT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            for (int i = seen; i < spy.count(); ++i)
                if (spy.at(i).at(0).toInt() == platform)
                    return true;
            return false;
        }));
        for (int i = static_cast<int>(spy.count()) - 1; i >= seen; --i)
            if (spy.at(i).at(0).toInt() == platform)
                return spy.at(i).at(1).toBool();
        return false;
    }

    live::LivePushStates states;
    LivingStatusBar *strip = nullptr;
};

TEST_F(StripTest, ShowsThePlatformsWithTargetsAndMarksAFailedOne)
{
    const auto facebookA = target("Facebook");
    const auto facebookB = target("Facebook");
    const auto rtmp = target("RTMP");
    QSignalSpy settled(strip, &LivingStatusBar::pushStateSettled);
    strip->showLivingState({facebookA, target("Periscope"), facebookB, rtmp, target("")});

    EXPECT_TRUE(strip->titleLabel()->isVisible());
    EXPECT_EQ(strip->titleLabel()->text(), localized("centerLivePlatforms") + ":");
    ASSERT_NE(strip->platformButton(kStripFacebook), nullptr);
    ASSERT_NE(strip->platformButton(kStripRtmp), nullptr);
    EXPECT_EQ(strip->platformButton(kStripFacebook)->title(), "Facebook");
    EXPECT_EQ(strip->platformButton(kStripRtmp)->title(), "RTMP");
    EXPECT_EQ(strip->platformButton(kStripYouTube), nullptr);
    EXPECT_EQ(strip->platformButton(kStripTwitch), nullptr);
    // Laid out from the left: title, then each button with its mark beside it.
    EXPECT_EQ(strip->titleLabel()->x(), 15);
    const QRect facebook = strip->platformButton(kStripFacebook)->geometry();
    EXPECT_EQ(facebook.height(), 50);
    EXPECT_EQ(strip->failureMark(kStripFacebook)->x(), facebook.right() + 1 + 10);
    EXPECT_EQ(strip->platformButton(kStripRtmp)->x(), strip->failureMark(kStripFacebook)->geometry().right() + 1 + 30);

    EXPECT_FALSE(nextSettled(settled, kStripFacebook));
    EXPECT_FALSE(strip->failureMark(kStripFacebook)->isVisible());
    facebookB->setPushing(false);
    EXPECT_TRUE(nextSettled(settled, kStripFacebook));
    EXPECT_TRUE(strip->failureMark(kStripFacebook)->isVisible());
    EXPECT_EQ(strip->buttonTag(kStripFacebook), 1);
    EXPECT_FALSE(strip->failureMark(kStripRtmp)->isVisible());
    EXPECT_EQ(strip->buttonTag(kStripRtmp), 0);

    // The failed platform explains first; with no cause known its confirm opens the chooser
    // ("Edit" belongs to a custom target, whose address and key the user can change).
    QSignalSpy opened(strip, &LivingStatusBar::chooserOpened);
    strip->platformButton(kStripFacebook)->click();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].title, localized("pushStreamFailed"));
    EXPECT_EQ(dialogs.alerts[0].message, localized("cantConnectToRtmpServerDesc"));
    EXPECT_EQ(dialogs.alerts[0].confirmTitle, localized("baseConfirm"));
    EXPECT_EQ(opened.count(), 0);
    dialogs.alerts[0].onConfirm();
    ASSERT_EQ(opened.count(), 1);
    auto *dialog = opened.at(0).at(0).value<uikit::AlertView *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(qobject_cast<live::LivePlatformChoseView *>(dialog->contentView()), nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), localized("liveStream"));
    // A platform whose pushes run opens it at once.
    strip->platformButton(kStripRtmp)->click();
    EXPECT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(opened.count(), 2);
}

TEST_F(StripTest, APushThatDropsAndRecoversWithinTheSettleLeavesTheMarkHidden)
{
    const auto rtmp = target("RTMP");
    QSignalSpy settled(strip, &LivingStatusBar::pushStateSettled);
    strip->showLivingState({rtmp});
    EXPECT_FALSE(nextSettled(settled, kStripRtmp));
    // The drop reaches the strip, and the recovery right after it: one settle covers both.
    rtmp->setPushing(false);
    QCoreApplication::processEvents();
    rtmp->setPushing(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(nextSettled(settled, kStripRtmp));
    EXPECT_FALSE(strip->failureMark(kStripRtmp)->isVisible());
    EXPECT_EQ(strip->buttonTag(kStripRtmp), 0);
}

TEST_F(StripTest, FlagsChangedOnOtherThreadsEndInTheLastState)
{
    const auto twitch = target("Twitch");
    QSignalSpy settled(strip, &LivingStatusBar::pushStateSettled);
    strip->showLivingState({twitch});
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            twitch->setPushing(i % 2 == 0);
        twitch->setPushing(false);
    });
    writer.join();
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return strip->failureMark(kStripTwitch)->isVisible();
    }));
    EXPECT_EQ(states.observerFor(twitch.get())->isPushing(), false);
}

TEST_F(StripTest, NothingOrAnEmptySetLeavesTheStripEmpty)
{
    const auto youtube = target("YouTube", false);
    strip->showLivingState({youtube});
    ASSERT_NE(strip->platformButton(kStripYouTube), nullptr);
    for (const LivingStatusBar::Targets &none : {LivingStatusBar::Targets{}, LivingStatusBar::Targets{nullptr}}) {
        strip->showLivingState(none);
        test::settleEvents();
        EXPECT_FALSE(strip->titleLabel()->isVisible());
        for (int i = 0; i < LivingStatusBar::kPlatformCount; ++i)
            EXPECT_EQ(strip->platformButton(i), nullptr);
    }
    // The dropped target is no longer observed: its changes reach nothing.
    QSignalSpy settled(strip, &LivingStatusBar::pushStateSettled);
    youtube->setPushing(true);
    QTest::qWait(static_cast<int>(LivingStatusBar::kSettle.count()) * 2);
    EXPECT_EQ(settled.count(), 0);
    EXPECT_EQ(states.observerFor(youtube.get()), nullptr);
}

TEST_F(StripTest, ARebuildKeepsEachTargetsOneObserver)
{
    const auto rtmp = target("RTMP");
    strip->showLivingState({rtmp});
    live::LivePushObserver *first = states.observerFor(rtmp.get());
    ASSERT_NE(first, nullptr);
    QSignalSpy changes(first, &live::LivePushObserver::pushingChanged);
    strip->showLivingState({rtmp, target("Facebook")});
    EXPECT_EQ(states.observerFor(rtmp.get()), first);
    rtmp->setPushing(false);
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return changes.count() == 1;
    }));
}

// Pictures of what a user meets when targets stay off the air, in each language, for a person to
// look at; only when PRAVELO_SCREENSHOT_DIR names a folder: the alert naming every cause, and the
// strip with the one failed target's explanation.
TEST_F(StripTest, ScreenshotsOfTheOffAirMessagesInEachLanguage)
{
    const QString out = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set PRAVELO_SCREENSHOT_DIR to take pictures";
    ASSERT_TRUE(test::failSixCauses(manager));

    const auto save = [&out](QWidget *view, const QString &name) {
        QTest::qWait(200);
        EXPECT_TRUE(view->grab().save(out + QStringLiteral("/%1.png").arg(name))) << name.toStdString();
    };
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(language);
        uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language));
        dialogs.alerts.clear();
        manager.livingFailAlert({});
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        QPointer<uikit::AlertView> alert = live::WidgetLiveDialogs::present(dialogs.alerts[0]);
        ASSERT_TRUE(alert);
        save(alert->backWindow() ? alert->backWindow() : alert.data(), QStringLiteral("live-off-air-alert") + suffix);
        alert->dismiss();
        test::settleEvents();

        // The strip: Facebook failed from the start, the others on the air.
        QSignalSpy settled(strip, &LivingStatusBar::pushStateSettled);
        const auto facebook = manager.liveInfoFacebook->account[0]->livingInfo;
        facebook->type = "Facebook";
        facebook->setPushing(false);
        strip->showLivingState({facebook, target("YouTube"), target("Twitch"), target("RTMP")});
        EXPECT_TRUE(nextSettled(settled, kStripFacebook));
        save(main.get(), QStringLiteral("live-strip-one-failed") + suffix);
        dialogs.alerts.clear();
        strip->platformButton(kStripFacebook)->click();
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        EXPECT_TRUE(dialogs.alerts[0].message.contains("Ada Example"));
        alert = live::WidgetLiveDialogs::present(dialogs.alerts[0]);
        save(alert->backWindow() ? alert->backWindow() : alert.data(), QStringLiteral("live-strip-explains") + suffix);
        alert->dismiss();
        test::settleEvents();
    }
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
}

} // namespace
