/*
 * Works the colour picker through its square, sliders, text fields, swatches and buttons, and
 * checks that the parts agree on one colour. The colour and its alpha are members of the view that
 * tests may set directly, followed by an update call where the fields are to show them. A click or
 * a typed value passes the change on to the other parts, except that the Hex field is only written
 * to. Saved colours live in UserDefaults and pass from one view to the next, so they are cleared
 * before each test.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "support/MainWindowFixture.h"

#include <optional>

#include "platform/UserDefaults.h"
#include "uikit/AlertView.h"
#include "uikit/ColorPickerView.h"
#include "uikit/ColorSlider.h"
#include "uikit/CustomButton.h"
#include "uikit/PopoverView.h"
#include "uikit/StepTextField.h"
#include "uikit/ViewUtility.h"

using namespace pravelo::uikit;
using pravelo::platform::UserDefaults;

namespace {

// Positions in textfileds(), in the order the fields stand from left to right.
enum { R, G, B, Alpha, Hex };

class ColorPickerViewTest : public ::testing::Test {
protected:
    // A list saved by an earlier test would replace the default colours, and the counts and
    // positions expected below would no longer hold.
    void SetUp() override { UserDefaults::standard().remove(QString::fromLatin1(ColorPickerView::usualColorsKey)); }

    static QList<int> rgb(const ColorPickerView &view)
    {
        return {view.textfileds()[R]->value(), view.textfileds()[G]->value(), view.textfileds()[B]->value()};
    }

    // Selecting everything first makes the keys replace the old value instead of adding to it.
    static void type(StepTextField *field, const QString &text)
    {
        field->textField()->selectAll();
        QTest::keyClicks(field->textField(), text);
    }
};

TEST_F(ColorPickerViewTest, LayoutAsSeenOnScreen)
{
    ColorPickerView view;
    EXPECT_EQ(view.size(), QSize(300, 500));
    EXPECT_EQ(view.picker()->geometry(), QRect(10, 10, 280, 280));
    EXPECT_EQ(view.hueSlider()->geometry(), QRect(10, 306, 280, 14));
    EXPECT_EQ(view.alphaSlider()->geometry(), QRect(10, 340, 280, 14));
    EXPECT_EQ(view.alphaSlider()->colorType, ColorSlider::ColorType::alpha);
    // The first four fields are 49 wide with gaps of 4, so each starts 53 after the one before:
    // 10, 63, 116 and so on.
    const int fieldX[] = {10, 63, 116, 169, 222};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.textfileds()[i]->geometry(), QRect(fieldX[i], 374, i == Hex ? 69 : 49, 20)) << i;
    EXPECT_FALSE(view.textfileds()[Hex]->showStep());
    const int buttonX[] = {10, 103, 196};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(view.buttons()[j]->x(), buttonX[j]) << j;
        EXPECT_EQ(view.buttons()[j]->y(), 434) << j;
    }
    EXPECT_EQ(view.collectionView()->geometry(), QRect(10, 474, 280, 20));
    EXPECT_EQ(view.usualColors(), ColorPickerView::defaultUsualColors());
    ASSERT_EQ(view.swatches().size(), 14);
    EXPECT_EQ(view.swatches().front()->backgroundColor(), QColor(Qt::black));
}

TEST_F(ColorPickerViewTest, SwatchHueAndFieldsFollowEachOther)
{
    ColorPickerView view;
    view.alpha = 1.0;
    view.updateAlphaField();

    view.selectSwatch(2); // #FFFFFF
    EXPECT_EQ(rgb(view), (QList<int>{255, 255, 255}));
    EXPECT_EQ(view.textfileds()[Hex]->textField()->text(), QStringLiteral("#FFFFFF"));
    // White has no hue of its own, and the slider goes to 0 for it.
    EXPECT_DOUBLE_EQ(view.hueSlider()->doubleValue(), 0);
    EXPECT_EQ(view.picker()->circleCenter(), QPointF(0, 0)) << "saturation 0, brightness 1: top left";

    // A pale colour from the square, then the hue slider: saturation and brightness back to 1.
    QTest::mouseClick(view.picker(), Qt::LeftButton, {}, QPoint(70, 140));
    EXPECT_NEAR(view.picker()->saturation(), 0.25, 1e-9);
    EXPECT_NEAR(view.picker()->brightness(), 0.5, 1e-9);
    // The middle of the slider, 140 / 280, is hue 0.5. At full saturation and brightness that is
    // cyan: 0, 255, 255.
    QTest::mouseClick(view.hueSlider(), Qt::LeftButton, {}, QPoint(140, 7));
    EXPECT_DOUBLE_EQ(view.picker()->saturation(), 1);
    EXPECT_DOUBLE_EQ(view.picker()->brightness(), 1);
    EXPECT_EQ(view.picker()->circleCenter(), QPointF(280, 0));
    EXPECT_EQ(rgb(view), (QList<int>{0, 255, 255}));

    // Drags past the square's edges stay on them.
    QTest::mousePress(view.picker(), Qt::LeftButton, {}, QPoint(10, 10));
    // The point lies left of the square and below it, so x is held at 0 and y at 280, which is
    // saturation 0 and brightness 0.
    QTest::mouseMove(view.picker(), QPoint(-40, 400));
    QTest::mouseRelease(view.picker(), Qt::LeftButton, {}, QPoint(-40, 400));
    EXPECT_DOUBLE_EQ(view.picker()->saturation(), 0);
    EXPECT_DOUBLE_EQ(view.picker()->brightness(), 0);
    EXPECT_EQ(view.picker()->circleCenter(), QPointF(0, 280));

    // R, G and B move the hue and the circle but not the Hex text.
    view.selectSwatch(3); // #ED213E
    const QString hexBefore = view.textfileds()[Hex]->textField()->text();
    // Taking red and green out of #ED213E leaves only its blue, 0x3E, whose hue is 240 degrees
    // however dark it is.
    type(view.textfileds()[R], QStringLiteral("0"));
    type(view.textfileds()[G], QStringLiteral("0"));
    EXPECT_NEAR(view.hueSlider()->doubleValue(), 240.0 / 360, 0.01) << "blue #00003E";
    EXPECT_EQ(view.textfileds()[Hex]->textField()->text(), hexBefore);
    type(view.textfileds()[Hex], QStringLiteral("FF0000"));
    EXPECT_EQ(view.choseColor, QColor(0, 0, 0x3E)) << "the Hex field is never read";
}

// A component is multiplied by 255 and its fraction dropped: 0.5 gives 127.5 and shows 127. A
// whole value that is typed in must still come back unchanged, as 128 does.
TEST_F(ColorPickerViewTest, ComponentsAreCutNotRounded)
{
    ColorPickerView view;
    view.alpha = 0.5;
    view.updateAlphaField();
    EXPECT_EQ(view.textfileds()[Alpha]->value(), 127);

    type(view.textfileds()[Alpha], QStringLiteral("128"));
    EXPECT_DOUBLE_EQ(view.alphaSlider()->doubleValue(), 128.0 / 255);
    EXPECT_DOUBLE_EQ(*view.alpha, 128.0 / 255);
    EXPECT_EQ(view.textfileds()[Alpha]->value(), 128);

    // 0.999 * 255 = 254.7 shows as 254, where rounding would give 255. The 13 / 255 must not slip
    // to 12 through the cut.
    view.choseColor = QColor::fromRgbF(0.999f, 13 / 255.0f, 0);
    view.updateRGBFields();
    EXPECT_EQ(rgb(view), (QList<int>{254, 13, 0}));
}

TEST_F(ColorPickerViewTest, ConfirmReportsAndCancelDoesNot)
{
    QMainWindow main;
    main.setCentralWidget(new QWidget());
    main.resize(1000, 700);
    // An alert shown with no main window registered does nothing, so this must come before the
    // first show().
    ViewUtility::registerApplicationWindow(&main);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    // Button 0 cancels and button 2 confirms. Both close the dialog around the picker, but only
    // confirm calls colorChosen. Button 1, which saves a colour, is left to the next test.
    for (int button : {0, 2}) {
        QPointer<ColorPickerView> view = new ColorPickerView();
        view->choseColor = QColor(0x2D, 0x9D, 0xFF);
        view->alpha = 0.75;
        std::optional<std::pair<QColor, double>> reported;
        view->colorChosen = [&reported](const QColor &color, double alpha) { reported = {color, alpha}; };
        QPointer<AlertView> alert = new AlertView();
        alert->show(QStringLiteral("Colour"), QString(), view, AlertViewTitleType::closeButtonTitle,
                    AlertViewButtonType::noButton);
        QTest::mouseClick(view->buttons()[button], Qt::LeftButton);
        pravelo::test::settleEvents();
        EXPECT_TRUE(alert.isNull()) << button;
        EXPECT_EQ(reported.has_value(), button == 2);
        if (reported) {
            EXPECT_EQ(reported->first, QColor(0x2D, 0x9D, 0xFF));
            EXPECT_DOUBLE_EQ(reported->second, 0.75);
        }
    }
    EXPECT_TRUE(ViewUtility::subWindows().isEmpty());
}

TEST_F(ColorPickerViewTest, UsualColoursSurviveKeepTheNewestAndScroll)
{
    {
        ColorPickerView first;
        first.choseColor = QColor(0x12, 0x34, 0x56);
        // Saving puts the colour in front and does not look for duplicates: two presses add two
        // entries to the 14 defaults, which makes 16.
        first.handleButton(1);
        first.handleButton(1);
        EXPECT_EQ(first.usualColors().mid(0, 3),
                  (QStringList{QStringLiteral("#123456"), QStringLiteral("#123456"), QStringLiteral("#000000")}));
    }
    // A new view reads the list the first one stored, so the colours are kept without the first
    // view being alive.
    ColorPickerView second;
    EXPECT_EQ(second.usualColors().size(), 16);
    EXPECT_EQ(second.usualColors().front(), QStringLiteral("#123456"));
    EXPECT_EQ(UserDefaults::standard().value(QString::fromLatin1(ColorPickerView::usualColorsKey)).toStringList(),
              second.usualColors());

    // Forty more on top of 16 make 56, and the 6 oldest are dropped to keep 50. The newest is i =
    // 39, which is 0x27 in red.
    for (int i = 0; i < 40; ++i) {
        second.choseColor = QColor(i, 0, 0);
        second.handleButton(1);
    }
    EXPECT_EQ(second.usualColors().size(), ColorPickerView::maxUsualColors);
    EXPECT_EQ(second.usualColors().front(), QStringLiteral("#270000"));
    EXPECT_EQ(second.usualColors().back(), QStringLiteral("#3AD5ED")) << "the oldest beyond 50 are dropped";
    ASSERT_EQ(second.swatches().size(), 50);

    // The strip scrolls sideways so the oldest kept swatch can be reached.
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QScrollBar *bar = second.collectionView()->horizontalScrollBar();
    // Fifty swatches of 20 pixels are 1000 wide, and 280 of that is visible, which leaves 720 to
    // scroll.
    EXPECT_EQ(bar->maximum(), 50 * 20 - 280);
    // An ordinary wheel turns up and down, so its vertical steps must move the strip sideways.
    // Forty steps are sent, and the bar must then stand at its end.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(QPointF(100, 10), second.collectionView()->mapToGlobal(QPointF(100, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(second.collectionView()->viewport(), &wheel);
    }
    EXPECT_EQ(bar->value(), bar->maximum());

    // A number stands where a list of colours is expected. The view must fall back to the defaults
    // and not start with an empty strip.
    UserDefaults::standard().setValue(QString::fromLatin1(ColorPickerView::usualColorsKey), 42);
    ColorPickerView third;
    EXPECT_EQ(third.usualColors(), ColorPickerView::defaultUsualColors()) << "a stored value that is no list";
}

} // namespace
