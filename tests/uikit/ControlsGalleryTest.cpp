// One dark window holding every standard control in each of its states, drawn as a user sees it.
// With PRAVELO_SCREENSHOT_DIR set the picture is saved there for review.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/DevicePlaceholderView.h"
#include "uikit/MacroColor.h"
#include "uikit/PasswordTextField.h"
#include "uikit/RectButton.h"
#include "uikit/RectSlider.h"
#include "uikit/RectTextField.h"
#include "uikit/StepTextField.h"

using namespace pravelo::uikit;

namespace {

// Without the variable nothing is written, so an ordinary run leaves no files. The result of
// save() is not looked at, so a picture that cannot be written does not fail the test.
void saveForReview(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(QDir(dir).filePath(name));
}

// The radius and colours are plain fields, so refreshAppearance() has to come after the last of
// them. Half the height as radius gives round ends: a frame 36 high gets 18.
CustomButton *textButton(QWidget *parent, const QRect &frame, const QString &title)
{
    auto *button = new CustomButton(frame, title, Qt::white, Qt::white, QPixmap(), QPixmap(), parent);
    button->setAlignment(Qt::AlignHCenter);
    button->cornerRadius = frame.height() / 2.0;
    button->defaultBackColor = colorFromHexString("#1B3A4E");
    button->selectedBackColor = colorFromHexString(MacroColor::themeBlue);
    button->defaultBorderColor = colorFromHexString(MacroColor::buttonBorder);
    button->selectedBorderColor = colorFromHexString(MacroColor::themeBlue);
    button->refreshAppearance();
    return button;
}

// A widget hands out its palette read-only, so a copy is changed in one role and set back. The
// parent owns the label.
QLabel *caption(QWidget *parent, int x, int y, const QString &text)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colorFromHexString(MacroColor::secondaryText));
    label->setPalette(palette);
    label->move(x, y);
    return label;
}

TEST(ControlsGalleryTest, EveryControlInEachState)
{
    QWidget window;
    window.resize(900, 600);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, colorFromHexString(MacroColor::darkBackground));
    window.setPalette(palette);

    caption(&window, 20, 10, QStringLiteral("Buttons: normal, selected, disabled"));
    textButton(&window, QRect(20, 35, 120, 36), QStringLiteral("Confirm"));
    CustomButton *selected = textButton(&window, QRect(150, 35, 120, 36), QStringLiteral("Selected"));
    // Setting this field does not redraw the button, so a second refresh is needed after the one
    // in textButton(). Disabling, as done for the next button, refreshes by itself.
    selected->isSelected = true;
    selected->refreshAppearance();
    textButton(&window, QRect(280, 35, 120, 36), QStringLiteral("Disabled"))->setEnabled(false);
    auto *withImage = new CustomButton(QRect(410, 35, 150, 36), QStringLiteral("Password"), Qt::white, Qt::white,
                                       appImage(QStringLiteral("setting_pwd_icon")), QPixmap(), &window);
    withImage->setAlignment(Qt::AlignHCenter);
    auto *above = new CustomButton(QRect(570, 20, 90, 66), QStringLiteral("Camera"), Qt::white, Qt::white,
                                   appImage(QStringLiteral("setting_pwd_show")), QPixmap(), &window);
    above->setImagePosition(CustomButton::ImagePosition::above);

    caption(&window, 20, 95, QStringLiteral("Line tabs: off, on, pressed"));
    // One tab for each state: the first is neither checked nor down, the second is checked and the
    // third is down. Their left edges are 20, 130 and 240, which leaves 10 between tabs 100 wide.
    for (int i = 0; i < 3; ++i) {
        auto *tab = new RectButton(QRect(20 + i * 110, 115, 100, 40), &window);
        tab->setText(QStringList{QStringLiteral("Cameras"), QStringLiteral("Audio"), QStringLiteral("Materials")}[i]);
        QPalette tabPalette = tab->palette();
        tabPalette.setColor(QPalette::ButtonText, Qt::white);
        tab->setPalette(tabPalette);
        tab->isHasLine = true;
        tab->lineNormalBackgroundColor = Qt::transparent;
        tab->lineSelectedBackgroundColor = colorFromHexString(MacroColor::themeBlue);
        tab->setChecked(i == 1);
        // setDown() keeps the pressed look without a mouse event, so it is still there when the
        // picture is taken.
        tab->setDown(i == 2);
    }
    auto *iconButton = new RectButton(QRect(360, 115, 40, 40), &window);
    iconButton->setIcon(appImage(QStringLiteral("setting_pwd_clear")));
    iconButton->setIconSize(QSize(30, 30));
    iconButton->normalBackgroundColor = colorFromHexString(MacroColor::panelBackground);
    iconButton->selectedBackgroundColor = colorFromHexString(MacroColor::deepBlue);

    caption(&window, 20, 170, QStringLiteral("Zoom slider (21 ticks) and a plain slider"));
    auto *zoom = new RectBlobSlider(QRect(20, 190, 400, 30), &window);
    // 21 ticks from 1 to 3 make 20 steps of 0.1, so 1.6 is the seventh tick and snapping has no
    // reason to move it. The range and ticks come before the value so that it is set against the
    // final scale.
    zoom->setDoubleRange(1, 3);
    zoom->setNumberOfTickMarks(21);
    zoom->setAllowsTickMarkValuesOnly(true);
    zoom->setDoubleValue(1.6);
    auto *plain = new RectSlider(QRect(440, 190, 200, 30), &window);
    plain->setValue(40);

    caption(&window, 20, 235, QStringLiteral("Progress 0 %, 50 %, 100 %"));
    for (int i = 0; i < 3; ++i) {
        // The bars stand at y = 260, 276 and 292 for 0, 0.5 and 1. The pixel checks at the end of
        // the test repeat the first two frames, so they must change together.
        auto *bar = new RectProgressBar(QRect(20, 260 + i * 16, 300, 8), &window);
        bar->setEmptyColor(colorFromHexString(MacroColor::lineColor));
        bar->setTintColor(colorFromHexString(MacroColor::themeBlue));
        bar->doubleValue = i * 0.5;
        bar->updateProgress(i * 0.5);
    }

    caption(&window, 20, 315, QStringLiteral("Text fields: centred, wrapped, secure"));
    auto *field = new RectTextField(QRect(20, 335, 200, 40), &window);
    field->setText(QStringLiteral("Living room camera"));
    // This text is far too long for a field 120 wide, which brings out the wrapped layout.
    auto *wrapped = new RectTextField(QRect(230, 335, 120, 40), &window);
    wrapped->setText(QStringLiteral("rtmp://live.example.com/app/stream-key"));
    auto *secure = new RectSecureTextField(QRect(360, 335, 120, 40), &window);
    secure->setText(QStringLiteral("secret"));
    // A range-for over a braced list needs a single element type, which the casts to the common
    // base provide.
    for (QLineEdit *line : {static_cast<QLineEdit *>(field), static_cast<QLineEdit *>(wrapped),
                            static_cast<QLineEdit *>(secure)}) {
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::Text, Qt::white);
        line->setPalette(linePalette);
        // A field that cannot take the focus shows no blinking cursor, so the picture does not
        // depend on the moment it is taken.
        line->setFocusPolicy(Qt::NoFocus);
    }

    caption(&window, 20, 390, QStringLiteral("Password: masked and plain; step fields with and without stepper"));
    auto *masked = new PasswordTextField(QRect(20, 410, 260, 40), &window);
    masked->secureTextfield()->setText(QStringLiteral("hunter2"));
    // The text goes into the plain field, and the click on the toggle then switches the view as a
    // user would. The masked field above keeps its starting state.
    auto *shown = new PasswordTextField(QRect(290, 410, 260, 40), &window);
    shown->inputTextfield()->setText(QStringLiteral("hunter2"));
    shown->toggleButton()->click();
    // Left without text to show the empty look. Nothing reads the pointer afterwards, hence
    // Q_UNUSED.
    auto *empty = new PasswordTextField(QRect(20, 460, 260, 40), &window);
    Q_UNUSED(empty);
    auto *step = new StepTextField(QRect(570, 415, 60, 28), &window);
    step->setValue(128);
    auto *hex = new StepTextField(QRect(640, 415, 80, 28), &window);
    hex->setShowStep(false);
    hex->textField()->setText(QStringLiteral("3BABF5"));

    auto *placeholder = new DevicePlaceholderView(QRect(640, 100, 250, 250), &window);
    placeholder->setText(QStringLiteral("No camera delivers a picture"));
    // A child widget does not fill its background unless asked to. Without this the window's dark
    // colour would show through in place of the black set in the palette.
    placeholder->setAutoFillBackground(true);
    QPalette placeholderPalette = placeholder->palette();
    placeholderPalette.setColor(QPalette::Window, Qt::black);
    placeholder->setPalette(placeholderPalette);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // CustomButton takes on a new look only on the next turn of the event loop, so pending events
    // have to run before the first picture.
    QApplication::processEvents();
    saveForReview(&window, QStringLiteral("controls-gallery.png"));

    const QImage picture = window.grab().toImage();
    // Looks for one pixel of exactly this colour and stops at the first hit, so blended edge
    // pixels do not count but a single solid one is enough. Alpha plays no part in the comparison.
    // Window coordinates are used directly as pixel coordinates, which holds at a device pixel
    // ratio of 1.
    const auto holds = [&picture](const QRect &area, const QColor &color) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (picture.pixelColor(x, y).rgb() == color.rgb())
                    return true;
            }
        }
        return false;
    };
    // These checks look for a colour that belongs to one control inside that control's own frame,
    // so a control that was not painted at all is noticed.
    EXPECT_TRUE(holds(QRect(20, 190, 400, 30), colorFromHexString(RectBlobSliderCell::tickColor)));
    EXPECT_TRUE(holds(QRect(20, 410, 260, 40), colorFromHexString(PasswordTextField::backgroundColor)));
    // The first bar must hold no pixel of the fill colour, while the second, 16 lower and half
    // full, must hold some. Together they show that the missing fill comes from the value and not
    // from a bar that never draws one.
    EXPECT_FALSE(holds(QRect(20, 260, 300, 8), colorFromHexString(MacroColor::themeBlue))) << "0 % shows no fill";
    EXPECT_TRUE(holds(QRect(20, 276, 300, 8), colorFromHexString(MacroColor::themeBlue)));
}

} // namespace
