/*
 * These tests cover the pieces of a slider and a progress bar. The tick marks are checked as plain
 * geometry without a widget, the slider is dragged with the mouse to see when it reports its
 * value, and the bar is checked for the width of its filled part. The slider reports through
 * lastValueBlock on release, not while dragging. The bar takes its limits and stored value from
 * public fields, and updateProgress applies them only on the next turn of the event loop.
 */
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "uikit/RectSlider.h"

using namespace pravelo::uikit;

namespace {

TEST(RectBlobSliderTest, TickMarksFollowTheKnobAndTheWidth)
{
    const auto two = RectBlobSliderCell::tickMarks(20, 2, 200, 20);
    // The order of the arguments is knob thickness, number of marks, width and height. With two
    // marks, one stands at each end.
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].rect, QRectF(9, 6, 2, 16)); // x = k / 2 - 1
    EXPECT_EQ(two[1].rect, QRectF(199, 6, 2, 16)); // x = W - 1
    EXPECT_TRUE(two[0].isLong && two[1].isLong);

    const auto zoom = RectBlobSliderCell::tickMarks(21, 21, 300, 30);
    ASSERT_EQ(zoom.size(), 21);
    for (int i = 0; i < 21; ++i) {
        // Of 21 marks the first, middle and last are long; the others have half the height.
        const bool isLong = i == 0 || i == 10 || i == 20;
        EXPECT_EQ(zoom[i].isLong, isLong) << i;
        EXPECT_DOUBLE_EQ(zoom[i].rect.height(), isLong ? 16 : 8) << i;
        // The marks close up slightly to the left as i grows: mark 0 stands at 9.5, mark 10 at 150
        // + 9.5 - 10 = 149.5 and mark 20 at 300 + 9.5 - 20 = 289.5.
        EXPECT_DOUBLE_EQ(zoom[i].rect.x(), i * 300.0 / 20 + 10.5 - 1 - i * 1.0) << i;
        EXPECT_DOUBLE_EQ(zoom[i].rect.y(), 11) << i;
    }

    // A single mark has no gap to its neighbour to compute and stands where the first one would,
    // at 20 / 2 - 1 = 9. No marks give an empty list.
    const auto one = RectBlobSliderCell::tickMarks(20, 1, 200, 20);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].rect.x(), 9);
    EXPECT_TRUE(RectBlobSliderCell::tickMarks(20, 0, 200, 20).isEmpty());
}

TEST(RectBlobSliderTest, ReportsTheValueOnceOnRelease)
{
    RectBlobSlider slider(QRect(0, 0, 300, 30));
    slider.setDoubleRange(1, 3);
    slider.setNumberOfTickMarks(21);
    slider.setAllowsTickMarkValuesOnly(true);
    QList<double> reported;
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));

    // No lastValueBlock is set yet, so the release must pass without calling it.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_TRUE(reported.isEmpty()) << "nothing without a handler";

    slider.lastValueBlock = [&reported](double value) { reported.append(value); };
    const int knobX = static_cast<int>(slider.knobThickness() / 2);
    // The value goes back to the minimum, which puts the knob at the left end, so the press at
    // half its thickness catches it.
    slider.setDoubleValue(1);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(knobX, 15), 300);
    QTest::mouseMove(&slider, QPoint(150, 15));
    QTest::mouseMove(&slider, QPoint(299, 15));
    EXPECT_TRUE(reported.isEmpty()) << "not during the drag";
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(299, 15));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_DOUBLE_EQ(reported.front(), slider.doubleValue());
    EXPECT_GT(slider.doubleValue(), 1);
}

TEST(RectProgressBarTest, FilledWidthFollowsTheFractionOnTheNextTurn)
{
    RectProgressBar bar(QRect(0, 0, 200, 6));
    // The filled part starts 1 wide, before any progress has been set.
    EXPECT_EQ(bar.progressView()->geometry(), QRect(0, 0, 1, 6));
    EXPECT_FALSE(bar.shownEmptyColor() || bar.shownTintColor()) << "no colours until assigned";

    bar.maxValue = 4;
    bar.doubleValue = 1;
    bar.updateProgress(1);
    EXPECT_EQ(bar.progressView()->width(), 1) << "not before the next turn";
    QApplication::processEvents();
    // One of four parts of 200 is 50.
    EXPECT_EQ(bar.progressView()->width(), 50);

    struct Case {
        const char *name;
        double min, max, stored, value;
        int width;
    };
    // The cases run in this order on one bar. The first two are ignored and keep the 50 reached
    // above, so a case put before them would change what they expect. The others follow (value -
    // min) / (max - min) * 200: 1.5 of 1 gives 300, 5 of 10 gives 100.
    const Case cases[] = {
        {"min equal max is ignored", 2, 2, 2, 2, 50},
        {"stored below min is ignored", 1, 4, 0.5, 3, 50},
        {"value at min", 1, 5, 1, 1, 0},
        {"value past max fills past the bar", 0, 1, 1.5, 1.5, 300},
        {"half", 0, 10, 5, 5, 100},
    };
    for (const Case &c : cases) {
        bar.minValue = c.min;
        bar.maxValue = c.max;
        bar.doubleValue = c.stored;
        bar.updateProgress(c.value);
        // updateProgress only schedules the change, so the width can be read once events have run.
        QApplication::processEvents();
        EXPECT_EQ(bar.progressView()->width(), c.width) << c.name;
        EXPECT_EQ(bar.progressView()->height(), 6) << c.name;
    }

    bar.setEmptyColor(Qt::white);
    bar.setTintColor(Qt::blue);
    EXPECT_EQ(bar.shownEmptyColor(), QColor(Qt::white));
    EXPECT_EQ(bar.shownTintColor(), QColor(Qt::blue));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.resize(200, 10);
    EXPECT_EQ(bar.progressView()->height(), 10) << "the filled part follows the bar's height";
}

} // namespace
