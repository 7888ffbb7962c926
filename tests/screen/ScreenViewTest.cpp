// The screen container (tab switch, arrow keys per tab, the first-run terms after half a second,
// relabelling, a zoom while the preview was never shown) and the crop and zoom bar (slider steps
// and limits, the zoom, track and setting buttons, the arrow keys) driving the real output hub
// and the overlay.

#include "support/PreviewRig.h"
#include "platform/UserDefaults.h"
#include "screen/PreviewVideoViewController.h"
#include "screen/OutputVideoViewController.h"
#include "screen/ScreenViewController.h"
#include "screen/VideoTransitionBar.h"
#include "support/MainWindowFixture.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/RectButton.h"
#include "uikit/RectSlider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <set>

using namespace pravelo;
using namespace pravelo::screen;
using pravelo::test::kUiWaitMs;
using pravelo::test::settleEvents;

namespace {

// The stored-value key that decides whether a screen asks for the terms. The screen fixture writes
// it to keep the terms away, and the terms test removes it again to bring them up.
const QString kTerms = QString::fromLatin1(ScreenViewController::kTermsKey);

// One delegate object serves both the bar and the overlay, so that a step of the bar ends up at
// the same hub and overlay the tests inspect. The pointers are borrowed: the hub belongs to the
// fixture and the overlay to the window's content.
struct BarHost : VideoTransitionBarDelegate {
    output::MediaOutputService *hub = nullptr;
    VideoTransitionView *overlay = nullptr;
    output::MediaOutputService *outputService() const override { return hub; }
    VideoTransitionView *videoTransitionView() const override { return overlay; }
};

// Builds a small window with a text field, an overlay and a bar wired to a real output hub. The
// widgets belong to the content widget, the hub and the host to the fixture.
class BarTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The language is shared by the whole process, so it is set before the widgets take their
        // titles and put back in TearDown, since one test switches it.
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        MainWindowFixture::SetUp();
        hub = test::makeHub(nullptr);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        field = new QLineEdit(QStringLiteral("abc"), content);
        overlay = new VideoTransitionView(content);
        overlay->setFixedSize(640, 360);
        // Crop rectangles are expressed in these video pixels, not in the 640 by 360 of the
        // widget: unzoomed is (0, 0, 1280, 720).
        overlay->resolution = QSize(1280, 720);
        overlay->globalMgr = &settings.manager->settings();
        settings.manager->settings().setZoomTime(0); // one rectangle per zoom
        bar = new VideoTransitionBar(content);
        bar->setFixedHeight(54);
        column->addWidget(field);
        column->addWidget(overlay);
        column->addWidget(bar);
        main->setCentralWidget(content);
        host.hub = hub.get();
        host.overlay = overlay;
        overlay->delegate = &host;
        bar->delegate = &host;
        // Reads the setting at the moment it is called, so a test can change the zoom size after
        // the bar is built and the next click uses it.
        bar->zoomSize = [this] { return settings.manager->settings().zoomSize(); };
        bar->showGlobalSettings = [this](int index) { opened.push_back(index); };
        // Key presses are only meaningful while this window is the active one, hence the wait
        // before any test body runs.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        settleEvents();
    }
    void TearDown() override
    {
        // The bar and the overlay point at the host and hub of this fixture, so their content is
        // taken out of the window while those members still exist.
        main->setCentralWidget(new QWidget);
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        MainWindowFixture::TearDown();
    }

    double value() const { return bar->slider()->doubleValue(); }
    // Sends the key to the native window rather than to a widget, so it takes the normal route
    // through the application to whichever widget has the focus. That route is what lets a test
    // observe both the bar and the text field reacting to one press.
    void pressKey(Qt::Key key) { QTest::keyClick(main->windowHandle(), key); }

    test::StudioSettings settings;
    std::unique_ptr<output::MediaOutputService> hub;
    BarHost host;
    QLineEdit *field = nullptr;
    VideoTransitionView *overlay = nullptr;
    VideoTransitionBar *bar = nullptr;
    std::vector<int> opened;
};

// The range is 1.0 to 3.0 in tenths, which makes 21 positions. Twenty clicks reach the top, and
// the other five of the 25 press against the limit.
TEST_F(BarTest, ArrowsStepATenthThroughTwentyOnePositionsAndStopAtTheLimits)
{
    EXPECT_EQ(bar->slider()->numberOfTickMarks(), 21);
    QSignalSpy sent(overlay, &VideoTransitionView::cropRectSent);
    // Positions are collected as whole tenths, so 1.1 is stored as 11 and tiny floating-point
    // differences cannot count as extra positions. The starting value is included because the loop
    // only records values after a click.
    std::set<int> seen{static_cast<int>(std::lround(value() * 10))};
    for (int i = 0; i < 25; ++i) {
        bar->rightArrow()->click();
        seen.insert(static_cast<int>(std::lround(value() * 10)));
        EXPECT_TRUE(bar->zoomBtn()->isChecked());
        EXPECT_TRUE(hub->zoom());
        EXPECT_DOUBLE_EQ(overlay->zoomRatio, value());
    }
    EXPECT_EQ(seen.size(), 21u);
    EXPECT_DOUBLE_EQ(value(), 3.0);
    EXPECT_EQ(sent.count(), 25); // a step at the limit applies the value again

    // Nineteen steps down from 3.0 stop one short of the bottom, at 1.1, where the zoom must still
    // be on. The comparison has a tolerance because repeated tenths are not exact in binary.
    for (int i = 0; i < 19; ++i)
        bar->leftArrow()->click();
    EXPECT_NEAR(value(), 1.1, 1e-9);
    EXPECT_TRUE(hub->zoom());
    sent.clear();
    // The first click goes from 1.1 to 1.0 and switches the zoom off. The second stays at 1.0 but
    // still sends a rectangle, which gives the count of 2, the last one being the whole picture.
    bar->leftArrow()->click();
    bar->leftArrow()->click();
    EXPECT_DOUBLE_EQ(value(), 1.0);
    EXPECT_FALSE(bar->zoomBtn()->isChecked());
    EXPECT_FALSE(hub->zoom());
    EXPECT_EQ(sent.count(), 2);
    EXPECT_EQ(sent.last().at(0).toRectF(), QRectF(0, 0, 1280, 720));
}

TEST_F(BarTest, ZoomButtonGoesToTheZoomSizeOrBackToOne)
{
    bar->zoomBtn()->click();
    EXPECT_DOUBLE_EQ(value(), 2.0);
    EXPECT_TRUE(bar->zoomBtn()->isChecked());
    EXPECT_TRUE(hub->zoom());
    // At zoom 2 the crop is half the video in each direction and centred: 1280 / 2 = 640 wide and
    // 720 / 2 = 360 high, starting at (1280 - 640) / 2 = 320 and (720 - 360) / 2 = 180.
    EXPECT_EQ(hub->cropRect(), QRectF(320, 180, 640, 360));
    bar->zoomBtn()->click();
    EXPECT_DOUBLE_EQ(value(), 1.0);
    EXPECT_FALSE(bar->zoomBtn()->isChecked());
    EXPECT_FALSE(hub->zoom());

    // With a zoom size of 1.0 the button's target equals the unzoomed value. The click must then
    // leave it unchecked, because its state follows the zoom and not the click itself.
    settings.manager->settings().setZoomSize(1.0);
    bar->zoomBtn()->click();
    EXPECT_DOUBLE_EQ(value(), 1.0);
    EXPECT_FALSE(bar->zoomBtn()->isChecked());
    EXPECT_FALSE(hub->zoom());
}

TEST_F(BarTest, TrackAndSettingButtonsDoOnlyTheirOwnJob)
{
    // Tracking is switched on and off without touching the zoom value or the hub's zoom flag.
    bar->trackBtn()->click();
    EXPECT_TRUE(bar->trackBtn()->isChecked());
    EXPECT_TRUE(hub->isTracking());
    EXPECT_FALSE(hub->zoom());
    EXPECT_DOUBLE_EQ(value(), 1.0);
    bar->trackBtn()->click();
    EXPECT_FALSE(hub->isTracking());

    bar->settingBtn()->click();
    EXPECT_EQ(opened, std::vector<int>{1});

    // Without a host the controls still move, but nothing reaches the hub or the overlay.
    bar->delegate = nullptr;
    QSignalSpy sent(overlay, &VideoTransitionView::cropRectSent);
    bar->rightArrow()->click();
    bar->trackBtn()->click();
    bar->settingBtn()->click();
    EXPECT_NEAR(value(), 1.1, 1e-9);
    // The button's mark follows the slider even with no delegate, so here it is checked while the
    // hub's own zoom flag stays off.
    EXPECT_TRUE(bar->zoomBtn()->isChecked());
    EXPECT_FALSE(hub->zoom());
    EXPECT_FALSE(hub->isTracking());
    EXPECT_EQ(sent.count(), 0);
    // The settings callback is still installed, so the count staying at 1 shows that the setting
    // button needs the delegate as well.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(BarTest, ArrowKeysStepOnlyWhileAllowedAndStillReachTheFocusedField)
{
    field->setFocus();
    // The cursor starts at the end of "abc", so the presses of Right cannot move it further. The
    // single Left takes it from 3 to 2, which is the value checked below.
    field->setCursorPosition(3);
    pressKey(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(value(), 1.0); // keyboard input off

    bar->keyboardInputAble = true;
    pressKey(Qt::Key_Right);
    pressKey(Qt::Key_Right);
    EXPECT_NEAR(value(), 1.2, 1e-9); // one step per press
    pressKey(Qt::Key_Left);
    EXPECT_NEAR(value(), 1.1, 1e-9);
    EXPECT_EQ(field->cursorPosition(), 2); // the field moved its cursor too
    // A key other than the arrows leaves the zoom alone even though keyboard input is allowed.
    pressKey(Qt::Key_A);
    EXPECT_NEAR(value(), 1.1, 1e-9);

    // Another window has the keys: nothing.
    QWidget other;
    // A second top-level window of the same application: its key presses pass through the same
    // application object, so the bar has to tell the windows apart.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(other.windowHandle(), Qt::Key_Right);
    EXPECT_NEAR(value(), 1.1, 1e-9);

    // The filter goes with the bar.
    delete bar;
    // Deleting a child also removes it from its parent, so the content widget will not delete the
    // bar again in TearDown.
    bar = nullptr;
    // Nothing is asserted afterwards: the point is that delivering a key once the bar is gone does
    // not reach the deleted object.
    QTest::keyClick(other.windowHandle(), Qt::Key_Right);
}

TEST_F(BarTest, ALanguageSwitchRetitlesTheButtonsAndKeepsTheirStatesAndWidths)
{
    // Puts one button into a state other than its initial one, so that keeping the state across
    // the switch is a real check.
    bar->trackBtn()->click();
    // Measured with the English titles, to prove that the widths do not depend on the length of
    // the text.
    const int widths[3] = {bar->settingBtn()->width(), bar->trackBtn()->width(), bar->zoomBtn()->width()};
    ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QStringLiteral("ja")));
    EXPECT_EQ(bar->settingBtn()->text(), uikit::localized("baseSet"));
    EXPECT_EQ(bar->trackBtn()->text(), uikit::localized("centerTrack"));
    EXPECT_EQ(bar->zoomBtn()->text(), uikit::localized("globalSetCropTitle"));
    // Comparing with the looked-up text alone would also pass if the lookup simply gave back its
    // key, so this confirms that a translation was found.
    EXPECT_NE(bar->trackBtn()->text(), QStringLiteral("centerTrack"));
    EXPECT_TRUE(bar->trackBtn()->isChecked());
    EXPECT_EQ(bar->settingBtn()->width(), widths[0]);
    EXPECT_EQ(bar->trackBtn()->width(), widths[1]);
    EXPECT_EQ(bar->zoomBtn()->width(), widths[2]);
}

class ScreenViewTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        // Stored before any screen is created, so the tests of this fixture are not interrupted by
        // the terms. Only the presence of a value counts, not what it is.
        platform::UserDefaults::standard().setValue(kTerms, 1);
        windowSize = QSize(956, 592);
        MainWindowFixture::SetUp();
    }
    void TearDown() override
    {
        platform::UserDefaults::standard().remove(kTerms);
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        MainWindowFixture::TearDown();
    }
    // Builds a screen without an output service and hands it to the window, which owns it from
    // then on. The caller gets a borrowed pointer, and a counter passed in has to outlive the
    // screen.
    ScreenViewController *makeScreen(int *termsShown = nullptr)
    {
        ScreenServices services;
        services.settings = &settings.manager->settings();
        services.jobs = &settings.manager->jobs();
        services.guide = &guide;
        if (termsShown)
            services.showTerms = [termsShown] { ++*termsShown; };
        auto *screen = new ScreenViewController(services);
        main->setCentralWidget(screen);
        settleEvents();
        return screen;
    }

    test::StudioSettings settings;
    uikit::NewUserGuideManger guide;
};

TEST_F(ScreenViewTest, TabsSwitchPanesAndTheArrowKeys)
{
    ScreenViewController *screen = makeScreen();
    ScreenTabbar *tabs = screen->tabbar();
    VideoTransitionBar *bar = screen->previewController()->transitionBar();
    EXPECT_EQ(tabs->height(), ScreenTabbar::kHeight);
    EXPECT_EQ(screen->tabView()->currentWidget(), screen->outputController());
    EXPECT_TRUE(tabs->button(0)->isChecked());
    EXPECT_FALSE(tabs->button(1)->isChecked());
    EXPECT_FALSE(bar->keyboardInputAble);
    // The screen registers its first tab button with the guide under this step, which is how the
    // guide can find it.
    EXPECT_EQ(guide.guideBtns.value(ScreenTabbar::kGuideStep), tabs->button(0));

    for (int round = 0; round < 2; ++round) { // the second click of a lit button keeps it lit
        tabs->button(1)->click();
        EXPECT_EQ(screen->tabView()->currentWidget(), screen->previewController());
        EXPECT_TRUE(tabs->button(1)->isChecked());
        EXPECT_FALSE(tabs->button(0)->isChecked());
        EXPECT_TRUE(bar->keyboardInputAble);
    }
    tabs->button(0)->click();
    EXPECT_EQ(screen->tabView()->currentWidget(), screen->outputController());
    EXPECT_TRUE(tabs->button(0)->isChecked());
    EXPECT_FALSE(tabs->button(1)->isChecked());
    EXPECT_FALSE(bar->keyboardInputAble);

    // The language switch relabels both and keeps the selection.
    tabs->button(1)->click();
    // The picture is optional: without the environment variable the test runs the same and writes
    // nothing.
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        main->grab().save(QDir(dir).filePath(QStringLiteral("screen_preview_tab.png")));
    ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QStringLiteral("zh-Hans")));
    EXPECT_EQ(tabs->button(0)->text(), uikit::localized("centerModeEdit"));
    EXPECT_EQ(tabs->button(1)->text(), uikit::localized("centerWindowPreview"));
    EXPECT_NE(tabs->button(1)->text(), QStringLiteral("centerWindowPreview"));
    EXPECT_TRUE(tabs->button(1)->isChecked());

    // Index conversions give an empty optional for an index outside the enumeration, such as 2 for
    // the two tabs or -1 for the buttons.
    EXPECT_EQ(screenIndexType(1), ScreenIndexType::rightTab);
    EXPECT_EQ(screenIndexType(2), std::nullopt);
    EXPECT_EQ(videoTransitioButtonType(2), VideoTransitioButtonType::zoom);
    EXPECT_EQ(videoTransitioButtonType(-1), std::nullopt);
}

TEST_F(ScreenViewTest, WithTheEditTabShowingTheArrowsDoNotZoomAndAZoomKeepsTheVideosShape)
{
    // The hub is a local of the test body and so is destroyed before TearDown runs. That is why
    // the body itself takes the screen out of the window at its end.
    auto hub = test::makeHub(nullptr);
    ScreenServices services;
    services.settings = &settings.manager->settings();
    services.jobs = &settings.manager->jobs();
    services.output = hub.get();
    auto *screen = new ScreenViewController(services);
    main->setCentralWidget(screen);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    settleEvents();
    settings.manager->settings().setZoomTime(0);
    PreviewVideoViewController *preview = screen->previewController();
    VideoTransitionView *overlay = preview->videoTransitionView();
    VideoTransitionBar *bar = preview->transitionBar();
    ASSERT_EQ(screen->tabView()->currentWidget(), screen->outputController());
    ASSERT_FALSE(overlay->isVisible()); // never laid out: a child widget's default size
    const QSize video = *overlay->resolution;

    QSignalSpy sent(overlay, &VideoTransitionView::cropRectSent);
    // The edit tab is in front, so the press must change neither the slider nor the crop, although
    // the window is active.
    QTest::keyClick(main->windowHandle(), Qt::Key_Right);
    settleEvents();
    EXPECT_DOUBLE_EQ(bar->slider()->doubleValue(), 1.0);
    EXPECT_EQ(sent.count(), 0);

    // Whatever else zooms meanwhile (here the bar's own zoom), the crop has the video's shape.
    bar->zoomBtn()->click();
    ASSERT_GT(sent.count(), 0);
    const QRectF crop = sent.last().at(0).toRectF();
    // At zoom 2 the crop starts a quarter in and covers half of each side; a 1920 by 1080 video
    // would give (480, 270, 960, 540). Computing it from the size of the hidden overlay, by
    // default 100 by 30 in Qt, would distort that shape.
    EXPECT_EQ(crop, QRectF(video.width() / 4.0, video.height() / 4.0, video.width() / 2.0, video.height() / 2.0));
    EXPECT_EQ(hub->cropRect(), crop);
    main->setCentralWidget(new QWidget); // the screen goes before the hub
}

TEST_F(ScreenViewTest, TermsAreAskedHalfASecondAfterTheScreenOnlyWhileNotStored)
{
    // The counter is captured by reference, so each one is declared before its screen and outlives
    // it.
    const auto screenCounting = [](int &asked) {
        ScreenServices services;
        services.showTerms = [&asked] { ++asked; };
        return std::make_unique<ScreenViewController>(services);
    };
    // Any stored value keeps them away, even 0.
    platform::UserDefaults::standard().setValue(kTerms, 0);
    int askedWithValue = 0;
    const auto withValue = screenCounting(askedWithValue);

    // The value disappears right after the first screen is built and before the events are waited
    // for below. That screen stays silent only if it made its decision when it was created, not
    // when a timer runs out.
    platform::UserDefaults::standard().remove(kTerms);
    int askedWithout = 0;
    const auto without = screenCounting(askedWithout);
    EXPECT_EQ(askedWithout, 0); // not at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedWithout > 0; }, kUiWaitMs));
    // The first screen's timer would have run before the second's.
    EXPECT_EQ(askedWithValue, 0);
    EXPECT_EQ(askedWithout, 1);
}

TEST(ScreenImages, EveryNamedPictureOfTheBarIsDelivered)
{
    // Each name is checked without stopping at the first failure, and the name is printed, so one
    // run lists all the pictures that are missing.
    for (const char *name : {"transitsion_arrow_left", "transitsion_arrow_right", "home_setting",
                             "transitsion_tracking_normal", "transitsion_tracking_selected", "transitsion_zoom_normal",
                             "transitsion_zoom_selected"})
        EXPECT_FALSE(uikit::appImage(QString::fromLatin1(name)).isNull()) << name;
}

} // namespace
