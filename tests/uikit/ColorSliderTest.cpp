/*
 * Checks a colour slider through what it computes from its value and how it handles the mouse. One
 * test sets ranges and values in code and reads back the knob, the gradient and the colour; the
 * other shows the slider, sends it mouse events and collects the calls to colorChosen. A value set
 * in code must not reach that callback.
 */
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "uikit/ColorSlider.h"

using namespace pravelo::uikit;

namespace {

TEST(ColorSliderTest, KnobAndColours)
{
    ColorSlider slider(QRect(0, 0, 280, 14));
    struct Case {
        const char *name;
        double min, max, value, centre;
    };
    // The knob's centre stays 7, half the height, away from both ends, so it runs from 7 to 273
    // and 0.5 lands at 7 + 0.5 * 266 = 140. A range with equal ends must give the left end, not a
    // division by zero.
    const Case cases[] = {
        {"value 0", 0, 1, 0, 7},
        {"value at the maximum", 0, 1, 1, 280 - 7},
        {"half", 0, 1, 0.5, 140},
        {"empty range", 0.5, 0.5, 0.5, 7},
    };
    for (const Case &c : cases) {
        slider.setRange(c.min, c.max);
        slider.setDoubleValue(c.value);
        EXPECT_DOUBLE_EQ(slider.knobCenterX(), c.centre) << c.name;
    }
    slider.setRange(0, 1);
    slider.setDoubleValue(0.5);
    EXPECT_EQ(slider.currentColor(), QColor(0, 255, 255)) << "hue 0.5 is cyan";
    EXPECT_EQ(slider.gradientColors().size(), 11);
    EXPECT_EQ(slider.gradientColors().front().rgb(), slider.gradientColors().back().rgb()) << "red to red";

    slider.colorType = ColorSlider::ColorType::alpha;
    slider.layoutLayers();
    slider.setDoubleValue(0.25);
    EXPECT_EQ(slider.currentColor().rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(slider.currentColor().alphaF(), 0.25, 1e-3);
    EXPECT_EQ(slider.gradientColors().size(), 256);
}

TEST(ColorSliderTest, ReportsWhileDraggingButNotWhenSetInCode)
{
    ColorSlider slider(QRect(0, 0, 214, 14)); // a track of 200
    QList<std::pair<double, QColor>> reports;
    slider.colorChosen = [&reports](double fraction, const QColor &color) { reports.append({fraction, color}); };
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));

    slider.setDoubleValue(0.3);
    EXPECT_TRUE(reports.isEmpty());

    // The track starts at x = 7 and is 200 long, so 50 along it is 0.25 and 100 along it is 0.5.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(7 + 50, 7));
    EXPECT_TRUE(slider.isTracking());
    QTest::mouseMove(&slider, QPoint(7 + 100, 7));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(7 + 100, 7));
    EXPECT_FALSE(slider.isTracking());
    ASSERT_GE(reports.size(), 2);
    EXPECT_DOUBLE_EQ(reports.front().first, 0.25);
    EXPECT_NEAR(reports.back().first, 0.5, 1e-6);
    EXPECT_EQ(reports.back().second, QColor(0, 255, 255));

    // Past the ends the value stays in the range.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(213, 7));
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.0);

    // The value is still 1.0 here, so a click that got through at x = 50 would show as a changed
    // value.
    reports.clear();
    slider.setEnabled(false);
    EXPECT_EQ(slider.currentColor(), QColor(251, 251, 251));
    EXPECT_DOUBLE_EQ(slider.shadowOpacity(), 0.1);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(50, 7));
    EXPECT_FALSE(slider.isTracking());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.0);
}

} // namespace
