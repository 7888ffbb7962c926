// The first-run guide over a shown main window with twelve stand-in controls: the upper half holds
// the add-camera button and the assist tabs, the lower half the bottom bar's buttons.

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "support/MainWindowFixture.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/ViewUtility.h"

using namespace pravelo::uikit;
using pravelo::test::settleEvents;

namespace {

class NewUserGuideMangerTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        windowSize = QSize(1280, 720);
        Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        MainWindowFixture::SetUp();
        QWidget *content = main->centralWidget();
        auto place = [&](int step, QRect frame) {
            auto *button = new QPushButton(QStringLiteral("step %1").arg(step), content);
            button->setGeometry(frame);
            button->show();
            controls[step] = button;
            guide().registerControl(step, button);
        };
        place(0, {1000, 80, 100, 32}); // add camera, upper half
        for (int step = 1; step <= 6; ++step)
            place(step, {40 + 90 * (step - 1), 650, 70, 50}); // bottom bar
        place(7, {20, 60, 80, 30});                           // screen tab bar
        for (int step = 8; step <= 10; ++step)
            place(step, {960 + 100 * (step - 8), 50, 90, 30}); // assist tabs
        controls[11] = controls[0];
        guide().registerControl(11, controls[0]);
        guide().guideIndex = 0;
    }

    void TearDown() override
    {
        if (guide().isShowing())
            guide().skipBtn()->click();
        guide().guideBtns.clear();
        MainWindowFixture::TearDown();
    }

    NewUserGuideManger &guide() { return guide_; }

    // Starts the guide; its buttons get a clock that moves a second per reading, so that their
    // filter of too-quick repeat clicks never takes one of the test's clicks.
    void startGuide()
    {
        guide().start();
        settleEvents();
        for (auto *button : {guide().nextBtn(), guide().skipBtn(), static_cast<CustomButton *>(guide().backView())})
            button->setClock([] {
                static qint64 now = 0; // one clock for every button and test
                return now += 1000;
            });
    }

    // The frame the guide should draw around a control, in the main view's coordinates.
    QRect expectedHighlight(int step) const
    {
        const QRect frame = controls[step]->geometry();
        return frame.adjusted(-5, -5, 5, 5);
    }

    void clickHighlight()
    {
        QTest::mouseClick(guide().nextBtn(), Qt::LeftButton, {}, guide().nextBtn()->rect().center());
        settleEvents();
    }

    static void keepScreenshot(QWidget *view, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            view->grab().save(QDir(dir).filePath(name));
    }

    QWidget *controls[NewUserGuideManger::kStepCount] = {};
    NewUserGuideManger guide_;
};

TEST_F(NewUserGuideMangerTest, ElevenClicksReachTheLastStepAndTheTwelfthEndsTheGuide)
{
    startGuide();
    ASSERT_TRUE(guide().isShowing());
    EXPECT_EQ(guide().backView()->parentWidget(), ViewUtility::mainView());
    EXPECT_EQ(guide().backView()->geometry(), ViewUtility::mainView()->rect());
    EXPECT_EQ(guide().tipBackView()->size(), QSize(360, 112));
    const QPointF boxOffset = QRectF(guide().tipBackView()->geometry()).center() - QRectF(guide().backView()->rect()).center();
    EXPECT_LE(boxOffset.manhattanLength(), 1.0); // centred
    keepScreenshot(main.get(), QStringLiteral("guide_step0.png"));
    // The skip button's ring is two pixels wide (the inner one smoothed a little).
    const QImage skip = guide().skipBtn()->grab().toImage();
    const int middle = skip.height() / 2;
    const auto ringAt = [&](int x) {
        const QColor seen = skip.pixelColor(x, middle), ring = colorFromHexString("#3BABF5");
        return std::abs(seen.red() - ring.red()) + std::abs(seen.green() - ring.green()) +
                   std::abs(seen.blue() - ring.blue()) <= 24;
    };
    EXPECT_TRUE(ringAt(0));
    EXPECT_TRUE(ringAt(1));
    EXPECT_FALSE(ringAt(3));

    for (int step = 0; step < NewUserGuideManger::kStepCount; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(guide().guideIndex, step + 1);
        EXPECT_EQ(guide().highlight(), expectedHighlight(step));
        EXPECT_EQ(guide().nextBtn()->geometry(), guide().highlight());
        EXPECT_EQ(guide().nextTipL()->text(), guide().tips.at(step));
        const bool last = step == NewUserGuideManger::kStepCount - 1;
        EXPECT_EQ(guide().tipBackView()->isVisible(), !last);
        EXPECT_EQ(guide().skipBtn()->isVisible(), !last);
        EXPECT_EQ(guide().detailTipTitleL()->isVisible(), !last);
        if (!last) {
            EXPECT_EQ(guide().detailTipTitleL()->text(),
                      L10n::guideStep.text() + QStringLiteral("%1/12").arg(step + 1));
        }
        if (step == 6)
            keepScreenshot(main.get(), QStringLiteral("guide_step6.png"));
        if (last)
            keepScreenshot(main.get(), QStringLiteral("guide_step11.png"));
        clickHighlight();
    }
    EXPECT_FALSE(guide().isShowing());
}

TEST_F(NewUserGuideMangerTest, PointerRunsTowardsTheMiddleAndOutsideClicksDoNothing)
{
    const QColor before = main->centralWidget()->grab().toImage().pixelColor(600, 300);
    startGuide();
    // Step 0 sits in the upper half: pointer down, tip below.
    QRectF frame(guide().highlight());
    EXPECT_TRUE(guide().pointsDown());
    EXPECT_EQ(guide().pointerStart(), QPointF(frame.center().x(), frame.bottom() + 10));
    EXPECT_EQ(guide().pointerEnd(), QPointF(frame.center().x(), frame.center().y() + 80));
    EXPECT_NEAR(guide().nextTipL()->geometry().center().y(), frame.center().y() + 100, 1);

    const QImage dimmed = main->centralWidget()->grab().toImage();
    const QColor outside = dimmed.pixelColor(600, 300);
    EXPECT_NEAR(outside.lightness(), before.lightness() * 0.3, 3); // black at 0.7 over it

    // A click beside the frame is taken by the overlay and changes nothing.
    QTest::mouseClick(guide().backView(), Qt::LeftButton, {}, QPoint(600, 300));
    settleEvents();
    EXPECT_EQ(guide().guideIndex, 1);
    EXPECT_TRUE(guide().isShowing());

    clickHighlight(); // step 1: bottom bar, lower half
    frame = QRectF(guide().highlight());
    EXPECT_FALSE(guide().pointsDown());
    EXPECT_EQ(guide().pointerStart(), QPointF(frame.center().x(), frame.top() - 10));
    EXPECT_EQ(guide().pointerEnd(), QPointF(frame.center().x(), frame.center().y() - 80));
    EXPECT_NEAR(guide().nextTipL()->geometry().center().y(), frame.center().y() - 100, 1);
}

TEST_F(NewUserGuideMangerTest, SkipEndsTheGuideAtAnyStep)
{
    for (int clicks : {0, 5}) {
        SCOPED_TRACE(clicks);
        guide().guideIndex = 0;
        startGuide();
        for (int i = 0; i < clicks; ++i)
            clickHighlight();
        ASSERT_TRUE(guide().isShowing());
        QTest::mouseClick(guide().skipBtn(), Qt::LeftButton, {}, guide().skipBtn()->rect().center());
        settleEvents();
        EXPECT_FALSE(guide().isShowing());
    }
}

TEST_F(NewUserGuideMangerTest, StepsWithoutALivingVisibleControlArePassedOver)
{
    guide().guideBtns.remove(2);   // never registered
    delete controls[3];            // destroyed: the registry must not keep it
    controls[3] = nullptr;
    controls[4]->hide();           // hidden
    startGuide();
    clickHighlight(); // from step 0 to step 1
    EXPECT_EQ(guide().highlight(), expectedHighlight(1));
    clickHighlight(); // 2, 3 and 4 are passed over
    EXPECT_EQ(guide().highlight(), expectedHighlight(5));
    EXPECT_EQ(guide().guideIndex, 6);
    EXPECT_EQ(guide().detailTipTitleL()->text(), L10n::guideStep.text() + QStringLiteral("6/12"));
}

} // namespace
