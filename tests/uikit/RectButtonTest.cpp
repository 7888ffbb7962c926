/*
 * These tests draw a RectButton into an image over a magenta ground and read single pixels to see
 * which background, line, icon or border was painted. Magenta is used by none of the buttons, so
 * finding it proves that nothing was drawn there. Most drawing checks need no window, since the
 * picture is taken from the widget directly; the mouse test shows the button first. The state
 * comes from setDown and from real clicks, which also switch the checked state.
 */
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "support/WidgetPicture.h"

#include "uikit/RectButton.h"

using namespace pravelo::uikit;

namespace {

// The button drawn over a magenta ground, so that "no background" shows as magenta.
QImage drawnOnMagenta(QWidget &view)
{
    return pravelo::test::drawnOver(view, Qt::magenta);
}

TEST(RectButtonTest, WithoutBackgroundColoursTheBackgroundNeverChanges)
{
    RectButton button(QRect(0, 0, 120, 40));
    button.isHasLine = true;
    button.lineSelectedBackgroundColor = QColor(Qt::red);
    button.lineNormalBackgroundColor = QColor(Qt::darkGray);

    // No background colour is set, so the ground shows through above the line.
    EXPECT_EQ(drawnOnMagenta(button).pixelColor(60, 10), QColor(Qt::magenta));
    EXPECT_EQ(drawnOnMagenta(button).pixelColor(60, 40 - 4), QColor(Qt::darkGray)) << "the line in state off";

    button.setDown(true);
    const QImage pressed = drawnOnMagenta(button);
    EXPECT_EQ(pressed.pixelColor(60, 10), QColor(Qt::magenta));
    // Rows 34 and 36 are red and row 39 is not. This fits a stroke 4 wide centred on y 36, which
    // covers rows 34 to 37.
    EXPECT_EQ(pressed.pixelColor(60, 40 - 4), QColor(Qt::red)) << "pressing draws the selected line";
    EXPECT_EQ(pressed.pixelColor(60, 40 - 6), QColor(Qt::red));
    EXPECT_EQ(pressed.pixelColor(60, 40 - 1), QColor(Qt::magenta)) << "the line lies 4 above the edge, 4 wide";
    EXPECT_FALSE(button.shownBackground().has_value());
}

TEST(RectButtonTest, PressShowsTheSelectedBackgroundAndTheClickKeepsIt)
{
    RectButton button(QRect(0, 0, 120, 40));
    button.normalBackgroundColor = QColor(Qt::blue);
    button.selectedBackgroundColor = QColor(Qt::green);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(drawnOnMagenta(button).pixelColor(60, 20), QColor(Qt::blue));

    // Being held down is enough to show the selected background; the button is not checked yet.
    button.setDown(true);
    EXPECT_EQ(drawnOnMagenta(button).pixelColor(60, 20), QColor(Qt::green));
    // setDown changes the pressed look without clicking, so the button is still unchecked when the
    // real click follows.
    button.setDown(false);

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(drawnOnMagenta(button).pixelColor(60, 20), QColor(Qt::green));
    // The last argument waits 300 ms, which keeps this click apart from the one before. It
    // switches the button off again, and the normal colour returns.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(), 300);
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(drawnOnMagenta(button).pixelColor(60, 20), QColor(Qt::blue));
}

TEST(RectButtonTest, OffsetsMoveImageAndTitle)
{
    RectButton button(QRect(0, 0, 120, 40));
    QPixmap icon(16, 16);
    icon.fill(Qt::white);
    button.setIcon(icon);
    button.setIconSize(QSize(16, 16));
    button.setText(QStringLiteral("Mic"));
    // Both rectangles are taken with the offsets still untouched and serve as the base for the
    // moves below.
    const QRectF image = button.imageRect(), title = button.titleRect();

    button.setHorizontalImagePadding(-4);
    button.setVerticalTitlePadding(3);
    // The setter writes through to the cell, which holds the offset.
    EXPECT_EQ(button.cell().horizontalImagePadding, -4);
    EXPECT_EQ(button.imageRect(), image.translated(-4, 0));
    EXPECT_EQ(button.titleRect(), title.translated(0, 3));

    // What is drawn follows: the image's left column moves 4 to the left.
    const auto leftmostWhite = [&button] {
        // The picture is taken anew on each call, then the row through the middle of the icon is
        // scanned from the left for the first white pixel. The result is -1 when there is none.
        const QImage picture = drawnOnMagenta(button);
        const int y = static_cast<int>(button.imageRect().center().y());
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == QColor(Qt::white))
                return x;
        }
        return -1;
    };
    button.setHorizontalImagePadding(0);
    const int before = leftmostWhite();
    // With less than 4 columns to the left, the moved icon would be cut at the edge, and an icon
    // that was not found could not be told from a moved one.
    ASSERT_GE(before, 4);
    button.setHorizontalImagePadding(-4);
    EXPECT_EQ(leftmostWhite(), before - 4);
}

TEST(RectButtonTest, TheLayerFillsRoundsAndBordersTheButton)
{
    RectButton button(QRect(0, 0, 120, 40));
    // The pattern is only 4 wide and repeats across the 120 of the button. It is as high as the
    // button, blue in rows 0 to 19 and green in rows 20 to 39, so a vertical shift would show.
    QImage pattern(4, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 4; ++x)
            pattern.setPixelColor(x, y, y < 20 ? QColor(Qt::blue) : QColor(Qt::green));
    }
    button.layerBackground = QBrush(pattern);
    // A radius of 20 on a height of 40 turns both ends into half circles, so pixel (0, 0) lies
    // outside the shape.
    button.layerCornerRadius = 20;
    button.layerBorderColor = QColor(Qt::red);
    button.layerBorderWidth = 2;
    button.normalBackgroundColor = QColor(Qt::yellow);
    const QImage plain = drawnOnMagenta(button);
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::magenta)) << "the corners are cut";
    EXPECT_EQ(plain.pixelColor(60, 0), QColor(Qt::red)) << "the border lies along the edge";
    EXPECT_EQ(plain.pixelColor(60, 1), QColor(Qt::red)) << "two pixels wide";
    EXPECT_EQ(plain.pixelColor(60, 20), QColor(Qt::yellow)) << "a per-state background lies over the layer's fill";

    button.normalBackgroundColor.reset();
    // A new button has neither border nor background per state, so the layer's fill is seen alone.
    RectButton fresh(QRect(0, 0, 120, 40));
    fresh.layerBackground = button.layerBackground;
    fresh.layerCornerRadius = 20;
    const QImage filled = drawnOnMagenta(fresh);
    EXPECT_EQ(filled.pixelColor(60, 10), QColor(Qt::blue)) << "the pattern is laid from the top-left corner";
    EXPECT_EQ(filled.pixelColor(61, 30), QColor(Qt::green));
    EXPECT_EQ(filled.pixelColor(119, 39), QColor(Qt::magenta));
}

} // namespace
