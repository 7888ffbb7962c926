// The home layout of the main window and its title bar: the four areas at 1280 x 720 and larger,
// the processor-load readout, the language switch and the two buttons.

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "platform/UserDefaults.h"
#include "screen/ScreenViewController.h"
#include "screen/Tabbar.h"
#include "screen/TabbarViewController.h"
#include "screen/TimerButton.h"
#include "support/TestStudio.h"
#include "shell/AppDelegate.h"
#include "shell/HomeViewController.h"
#include "shell/TermsView.h"
#include "shell/SettingLanternCell.h"
#include "shell/SettingView.h"
#include "shell/WindowTitlebar.h"
#include "support/MainWindowFixture.h"
#include "support/NginxRtmpServer.h"
#include "support/SyntheticMedia.h"
#include "support/TestLivePlatforms.h"
#include "support/Wait.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"

using namespace pravelo;
using namespace pravelo::shell;
using pravelo::test::settleEvents;

namespace {

// Converted once so that the setup, the cleanup and the first-run test all read and write the same
// settings entry.
const QString kTermsKey = QString::fromLatin1(AppDelegate::kTermsKey);

// Each test gets a new fixture object, and so a new home and guide. The language, the stored terms
// and the test studio are reached through shared accessors and outlive a test, which is why SetUp
// gives the first two a known state and TearDown puts them back. Tests act on the window through
// clicks, resizes or the studio's jobs, let the event loop run, then read geometry or text.
class HomeViewTest : public pravelo::test::MainWindowFixture {
protected:
    // The order matters: the size, the language and the accepted terms are in place before the
    // window and the home are made. makeHome() comes last because it puts the home into the
    // window.
    void SetUp() override
    {
        windowSize = QSize(1280, 720);
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        // The terms were accepted earlier, unless a test says otherwise.
        platform::UserDefaults::standard().setValue(kTermsKey, 1);
        MainWindowFixture::SetUp();
        makeHome();
    }

    // A home whose screen has no cameras or hub, over the test studio's jobs and global settings
    // (the shell's terms are real).
    void makeHome()
    {
        screen::ScreenServices services;
        services.jobs = &pravelo::test::testStudio().jobs();
        services.showGlobalSettings = [](int page) { pravelo::test::testStudio().showGlobalSettings(page); };
        // Lent by address: the first-run test reads from this same object the buttons the home
        // registered in it.
        services.guide = &guide;
        services.showAppMenu = [](QWidget *anchor) {
            SettingViewController::showMoreMenu(anchor, pravelo::test::testStudio().appMenu());
        };
        home = new HomeViewController(services);
        // The window owns its central widget, so the home needs no delete here. A second call to
        // makeHome() replaces the first home, and pointers taken from the earlier one must not be
        // used afterwards.
        main->setCentralWidget(home);
        settleEvents();
    }

    // Searches all widgets of the application, so it does not matter which parent the panel has. A
    // panel that exists but is hidden does not count; with none visible the result is null.
    static TermsView *shownTerms()
    {
        for (auto *widget : QApplication::allWidgets())
            if (auto *terms = qobject_cast<TermsView *>(widget); terms && terms->isVisible())
                return terms;
        return nullptr;
    }

    // Alerts are closed while the window still stands. The language is reset here and not in the
    // tests, because a failed ASSERT leaves a test early and could otherwise hand Japanese to the
    // next one.
    void TearDown() override
    {
        for (auto *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<uikit::AlertView *>(widget))
                dialog->dismiss();
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        platform::UserDefaults::standard().remove(kTermsKey);
        MainWindowFixture::TearDown();
    }

    WindowTitlebar *titlebar() const { return home->titlebarViewController()->titlebar(); }

    // The value of the readout, from its words.
    double readoutPercent() const
    {
        // Anchored only at the start, so it reads both the short text and the live one: "CPU:
        // 150.00%" followed by a bitrate still gives 150. The minus is allowed because an
        // unreadable load shows as -1.00; text that does not match gives -2, which cannot be
        // mistaken for that.
        static const QRegularExpression value(QStringLiteral("^CPU: (-?\\d+\\.\\d\\d)%"));
        const auto match = value.match(titlebar()->readoutText());
        return match.hasMatch() ? match.captured(1).toDouble() : -2;
    }

    // The point counts in pixels of the picture, which equal widget coordinates only at a device
    // pixel ratio of 1.
    static QString hexAt(const QImage &picture, QPoint point)
    {
        return uikit::hexString(picture.pixelColor(point));
    }

    // Does nothing unless the environment variable names a folder, which is created if needed. The
    // result of saving is not checked, so a picture that cannot be written does not fail a test.
    static void keepScreenshot(QWidget *view, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            view->grab().save(QDir(dir).filePath(name));
    }

    // Owned by the window once makeHome() has set it; it points at the newest home.
    HomeViewController *home = nullptr;
    uikit::NewUserGuideManger guide;
};

TEST_F(HomeViewTest, FourAreasKeepTheirSizesAsTheWindowGrows)
{
    // An ASSERT, because every rectangle below is worked out from this size.
    ASSERT_EQ(home->size(), QSize(1280, 720));
    EXPECT_EQ(home->titlebarViewController()->geometry(), QRect(0, 0, 1280, 48));
    // The assist area is 324 wide and the bars are 48 and 80 high. That leaves 1280 - 324 = 956
    // for the screen's width, 720 - 48 = 672 for the assist height and 720 - 48 - 80 = 592 for the
    // screen's height.
    EXPECT_EQ(home->assistView()->geometry(), QRect(956, 48, 324, 672));
    EXPECT_EQ(home->tabbarView()->geometry(), QRect(0, 640, 956, 80));
    EXPECT_EQ(home->screenView()->geometry(), QRect(0, 48, 956, 592));

    const QImage picture = home->grab().toImage();
    EXPECT_EQ(hexAt(picture, {300, 5}), QStringLiteral("#071B24"));   // title bar, left part empty
    EXPECT_EQ(hexAt(picture, {4, 300}), QStringLiteral("#214751"));   // the screen's margin
    EXPECT_EQ(hexAt(picture, {400, 300}), QStringLiteral("#000000")); // the edit pane: no camera yet
    EXPECT_EQ(home->screenViewController()->geometry(), QRect(0, 48, 956, 592));
    // The bottom bar fills its area, the live button 8 in from its right edge.
    screen::Tabbar *bar = home->tabbarViewController()->tabbar();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 956, 80));
    // The left edge is 956 - 8 - 184 = 764, and 20 above and below centres a height of 40 in the
    // bar's 80.
    EXPECT_EQ(bar->liveButton()->geometry(), QRect(956 - 8 - 184, 20, 184, 40));
    // QRect::right() is the last pixel inside, x + width - 1, so ending at 763 means the two
    // buttons touch without a gap.
    EXPECT_EQ(bar->recordButton()->geometry().right(), bar->liveButton()->x() - 1);
    keepScreenshot(main.get(), QStringLiteral("home_1280x720.png"));

    // The window grows by 320 x 180 and the screen takes all of it: 956 becomes 1276 and 592
    // becomes 772. The assist area keeps its width and gains height only, and the bottom bar keeps
    // its height and gains width only.
    main->resize(1600, 900);
    settleEvents();
    ASSERT_EQ(home->size(), QSize(1600, 900));
    EXPECT_EQ(home->titlebarViewController()->geometry(), QRect(0, 0, 1600, 48));
    EXPECT_EQ(home->assistView()->geometry(), QRect(1276, 48, 324, 852));
    EXPECT_EQ(home->tabbarView()->geometry(), QRect(0, 820, 1276, 80));
    EXPECT_EQ(home->screenView()->geometry(), QRect(0, 48, 1276, 772));
    keepScreenshot(main.get(), QStringLiteral("home_1600x900.png"));
}

TEST_F(HomeViewTest, TitlebarPlacesItsPartsFromTheRightEdge)
{
    WindowTitlebar *bar = titlebar();
    const QWidget *logo = bar->findChild<QWidget *>(QStringLiteral("titlebarLogo"));
    ASSERT_NE(logo, nullptr);
    // 1100 + 180 reaches the bar's right edge at 1280. The button widths depend on the font, so
    // the parts further left are checked against their neighbour and not against fixed numbers.
    EXPECT_EQ(logo->geometry(), QRect(1100, 0, 180, 48));
    EXPECT_EQ(bar->moreButton()->geometry().right() + 1, logo->x());
    EXPECT_EQ(bar->settingButton()->geometry().right() + 1, bar->moreButton()->x());
    EXPECT_EQ(bar->moreButton()->height(), 48);
    // One pixel wide, 24 to the left of the settings button, and centred in height: 10 + 28 + 10 =
    // 48.
    EXPECT_EQ(bar->separator()->geometry(),
              QRect(bar->settingButton()->x() - 24 - 1, 10, 1, 28));
    EXPECT_EQ(bar->cpuRateLabel()->geometry().right() + 1, bar->separator()->x() - 24);
    const QImage picture = bar->grab().toImage();
    EXPECT_EQ(hexAt(picture, bar->separator()->geometry().center()), QStringLiteral("#31446A"));
    // Each button: title + image + 25.
    for (auto *button : {bar->moreButton(), bar->settingButton()}) {
        // The text's advance is fractional while a widget's width is a whole number, hence the
        // tolerance of one pixel.
        const double title = QFontMetricsF(button->font()).horizontalAdvance(button->text());
        EXPECT_NEAR(button->width(), title + button->iconSize().width() + 25, 1.0) << button->text().toStdString();
    }
}

TEST_F(HomeViewTest, ReadoutShowsTheLoadAtOnceAndALanguageSwitchKeepsButtonTitlesWhole)
{
    // Made in Japanese, whose titles are the narrowest, so that English must widen the buttons.
    ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QStringLiteral("ja")));
    // A fresh bar has its first text before any tick of its timer.
    WindowTitlebar bar(QRect(0, 0, 1280, 48));
    // The closing $ matters: a bar that is not live must show nothing after the percentage.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^CPU: -?\\d+\\.\\d\\d%$"))
                    .match(bar.readoutText())
                    .hasMatch())
        << bar.readoutText().toStdString();
    EXPECT_FALSE(bar.cpuRateLabel()->text().isEmpty());

    // Each button holds its icon, its paddings and its whole title.
    const auto holdsItsTitle = [](const uikit::RectButton *button) {
        // This is a lower bound of 15 beyond title and icon, less than the 25 the layout test
        // expects, so it fails only when a title would really be cut.
        const double needed = QFontMetricsF(button->font()).horizontalAdvance(button->text()) +
                              button->iconSize().width() + 10 + 5;
        return button->width() >= needed;
    };
    // English comes twice: first after the narrow Japanese titles the bar was made with, and again
    // at the end after Japanese, so widening is checked on a used bar too.
    for (const char *language : {"en", "zh-Hans", "ja", "en"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        // Runs the event loop until the title matches or Qt's time limit passes, so the bar may
        // retitle itself later than the switch. The checks after it read once and rely on both
        // buttons having changed by then.
        QTRY_COMPARE(bar.moreButton()->text(), uikit::L10n::commonMore.text());
        EXPECT_EQ(bar.settingButton()->text(), uikit::L10n::baseSet.text());
        EXPECT_TRUE(holdsItsTitle(bar.moreButton())) << bar.moreButton()->width();
        EXPECT_TRUE(holdsItsTitle(bar.settingButton())) << bar.settingButton()->width();
    }
}

TEST_F(HomeViewTest, ReadoutWordsFollowTheLiveState)
{
    struct Case {
        // Filled in the order load, live flag, megabits per second, frames per second.
        TitleReadout readout;
        const char *expected;
    };
    const Case cases[] = {
        {{12.345f, false, 3.2, 30}, "CPU: 12.35%"}, // not live: no bitrate, no frame rate
        {{-1.0f, false, 0, 0}, "CPU: -1.00%"},      // an unreadable load shows as it is
        {{150.0f, true, 4.567, 29}, "CPU: 150.00%\t\tBitrate: 4.57 Mbps\t\tFrame rate: 29 fps"},
    };
    for (const Case &c : cases) {
        QString expected = QString::fromUtf8(c.expected);
        // The table is written in English; swapping in the localized labels ties the check to the
        // layout and numbers, not to one wording. Rows without these words pass through unchanged.
        expected.replace(QStringLiteral("Bitrate"), uikit::L10n::titleBit.text());
        expected.replace(QStringLiteral("Frame rate"), uikit::L10n::titleFps.text());
        EXPECT_EQ(c.readout.plainText(), expected);
        // The rich form keeps the tabs and shows the same words.
        QTextDocument document;
        // HTML normally folds runs of white space into one space, so getting the same plain text
        // back proves that both tabs survive the markup.
        document.setHtml(c.readout.richText());
        EXPECT_EQ(document.toPlainText(), expected);
    }
}

TEST_F(HomeViewTest, ReadoutShowsTheRateAndFrameRateOfARealPush)
{
    if (!pravelo::test::NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    pravelo::test::NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    test::TestLivePlatforms platforms(pravelo::test::testStudio().jobs());
    platforms.addAccount(server.url("titlebar"));
    pravelo::test::TestCameras cameras;
    cameras.current = true;
    auto &global = pravelo::test::testStudio().jobs();
    global.setJobCameras(&cameras);
    global.settings().setLiveQuality(3); // 640 x 360
    // Empty means no answer yet, which keeps a start that is still running apart from one that
    // reported failure.
    std::optional<bool> started;
    global.startLiving([&](bool ok) { started = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, pravelo::test::kWaitLimitMs));
    ASSERT_EQ(started, std::optional<bool>(true));

    // The labels match any text, so only the numbers, units and tabs are fixed. The captures are
    // the bit rate and the frame rate.
    static const QRegularExpression longForm(
        QStringLiteral("^CPU: -?\\d+\\.\\d\\d%\\t\\t.+: (\\d+\\.\\d\\d) Mbps\\t\\t.+: (\\d+) fps$"));
    {
        pravelo::test::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { global.fanOut().videoFrame(f); },
            [&](const AVFrame *f) { global.fanOut().audioFrame(f); });
        feeder.start();
        // Once the push reports, the readout gains its bit rate and frame rate.
        const bool shown = QTest::qWaitFor([&] {
            const auto match = longForm.match(titlebar()->readoutText());
            return match.hasMatch() && match.captured(1).toDouble() > 0 && match.captured(2).toInt() > 0;
        }, 30000);
        EXPECT_TRUE(shown) << titlebar()->readoutText().toStdString();
        keepScreenshot(titlebar(), QStringLiteral("titlebar-live.png"));
        feeder.stop();
    }
    global.stopLiving();
    // The studio's jobs outlive this test but cameras is a local, so the lent pointer is taken
    // back before it goes out of scope.
    global.setJobCameras(nullptr);
    // The readout changes on a later tick and not inside stopLiving(), so the return to the short
    // text is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !titlebar()->readoutText().contains(QStringLiteral("Mbps")); }, pravelo::test::kWaitLimitMs));
}

TEST_F(HomeViewTest, TwoBusyThreadsPushTheReadoutAboveOneProcessor)
{
    // The count may also be 0 when the system cannot tell, and the test is skipped then too.
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "needs two processors";
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 2; ++i)
        busy.emplace_back([&stop] {
            // volatile keeps the compiler from dropping the loop's work. The relaxed load is
            // enough because the flag only ends the loop and hands over no other data.
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    // The readout ticks on the event loop, so the wait turns it. The test measures for itself how
    // many processors the process got over the whole wait: a busy machine may not give the threads
    // a second one, and then there is nothing to show above 100 %.
    auto processSeconds = [] {
        // This clock adds up the time of all threads in the process, so two threads running fully
        // for one second count as two seconds.
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec + t.tv_nsec / 1e9;
    };
    const double cpuAtStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    const bool above = pravelo::test::waitUntil([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return readoutPercent() > 100.0;
    });
    // For example, 3 s of processor time over 2 s of wall time is 1.5 processors. It is taken
    // before the threads are told to stop, so they spin through the whole measured span; the lower
    // limit of 0.001 prevents a division by zero.
    const double processors = (processSeconds() - cpuAtStart) / std::max(wall.elapsed() / 1000.0, 0.001);
    stop = true;
    // Must come before the skip below, which returns from the test: destroying a std::thread that
    // was not joined ends the program.
    for (auto &thread : busy)
        thread.join();
    // Skips only if the readout stayed low and the process really got little. With 1.7 processors
    // on average and no reading above 100, the test goes on and fails.
    if (!above && processors < 1.5)
        GTEST_SKIP() << "the machine gave this process " << processors << " processors on average";
    EXPECT_TRUE(above) << titlebar()->readoutText().toStdString() << " while the process used " << processors
                       << " processors on average";
}

TEST_F(HomeViewTest, MoreOpensTheApplicationMenuAndSettingsTheDirectorPage)
{
    QTest::mouseClick(titlebar()->moreButton(), Qt::LeftButton);
    settleEvents();
    const auto menus = main->findChildren<uikit::PopoverView *>();
    // last() must not be called on an empty list, so this has to stop the test.
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.last()->items().size(), 6); // feedback, update, about, language, help, virtual camera

    QTest::mouseClick(titlebar()->settingButton(), Qt::LeftButton);
    settleEvents();
    SettingView *settings = nullptr;
    // The settings open through the studio's callback, so they are looked for among all widgets
    // and not under the home.
    for (auto *widget : QApplication::allWidgets())
        if (auto *view = qobject_cast<SettingView *>(widget))
            settings = view;
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->currentIndex(), 0);
    EXPECT_EQ(settings->contentView()->titleLable()->text(), uikit::L10n::globalSetDirector.text());
}

TEST_F(HomeViewTest, AFirstRunShowsTheTermsAfterTheScreenAndAcceptingStoresThem)
{
    // The first home was made with the terms stored: it asks nothing.
    platform::UserDefaults::standard().remove(kTermsKey);
    makeHome();
    // makeHome() has already let events settle, so the terms have to come later than that.
    EXPECT_EQ(shownTerms(), nullptr); // not at once
    ASSERT_TRUE(QTest::qWaitFor([] { return shownTerms() != nullptr; }, pravelo::test::kWaitLimitMs));
    TermsView *terms = shownTerms();
    QTest::mouseClick(terms->confirmButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(platform::UserDefaults::standard().value(kTermsKey).toInt(), 1);
    EXPECT_EQ(shownTerms(), nullptr);
    int panels = 0;
    // Each match adds 1. Unlike shownTerms() this counts hidden panels too, so a second one that
    // was never shown would be found.
    for (auto *widget : QApplication::allWidgets())
        panels += qobject_cast<TermsView *>(widget) != nullptr;
    EXPECT_EQ(panels, 0); // one panel only, and it is gone
    EXPECT_TRUE(guide.isShowing()); // the guide follows
    // Step 7 lies outside the bottom bar: it is the first button of the screen's own tab bar.
    EXPECT_EQ(guide.guideBtns.value(7), home->screenViewController()->tabbar()->button(0));
    // The bottom bar's guided buttons: live 1, record 2, card 3, folder 4, director 5, sound 6.
    screen::Tabbar *bar = home->tabbarViewController()->tabbar();
    const auto &guided = guide.guideBtns;
    // Indexed by step, with the 0 in front as a filler: step 1 expects tag 16 and step 6 expects
    // tag 10. Tag 14 is skipped between steps 3 and 4, so the tags cannot be computed from the
    // step.
    const int tagOfStep[] = {0, 16, 15, 13, 12, 11, 10};
    for (int step = 1; step <= 6; ++step)
        EXPECT_EQ(guided.value(step), bar->buttonWithTag(tagOfStep[step])) << step;
}

} // namespace
