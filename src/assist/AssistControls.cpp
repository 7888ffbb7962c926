/*
 * Builds and restyles the widgets of the assist pages and their editors, leaving texts and click
 * handling mostly to the caller. Larger pieces are made from smaller ones: an editor section is a
 * plainLabel, itself a makePlain, above a lineView. No state is kept here; it lives in the
 * widgets, as a property naming the shown image or as CustomButton's public fields, whose changes
 * are followed by refreshAppearance(). The background colour functions tie a swatch to a
 * FontSettings: the dialog starts from the style, applyBackgroundColor writes a choice to both,
 * and showBackgroundSwatch redraws from the style.
 */
#include "assist/AssistControls.h"

#include "output/material/FontSettingModelProtocol.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/ColorPickerView.h"
#include "uikit/L10n.h"
#include "uikit/CustomButton.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

#include <QIcon>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPalette>

namespace pravelo::assist {

namespace {
// Key of a dynamic Qt property, shared by showImage, which writes it, and shownImageName, which
// reads it.
constexpr const char *kImageProperty = "pravelo_image";

// Stores the name beside the icon because a QIcon made from a pixmap can't tell which image it
// came from.
void showImage(uikit::RectButton *button, const QString &name)
{
    button->setIcon(QIcon(uikit::appImage(name)));
    button->setProperty(kImageProperty, name);
    button->update();
}
} // namespace

uikit::RectButton *imageButton(const QRect &frame, QWidget *parent, const QString &off, const QString &on)
{
    auto *button = new uikit::RectButton(frame, parent);
    button->setGeometry(frame);
    button->setIconSize(frame.size());
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    // toggled fires only on a change, so the first image has to be set by hand.
    showImage(button, off);
    // Without an `on` image nothing is connected and the button keeps `off`. The names are
    // captured by value because the references end with this call, and the button is also the
    // connection's context, so the lambda can't run after it is destroyed.
    if (!on.isEmpty())
        QObject::connect(button, &uikit::RectButton::toggled, button,
                         [button, off, on](bool checked) { showImage(button, checked ? on : off); });
    return button;
}

// Gives an empty string for a button on which showImage never ran.
QString shownImageName(const uikit::RectButton *button) { return button->property(kImageProperty).toString(); }

uikit::RectTextField *plainLabel(const QRect &frame, QWidget *parent, int pointSize, const QColor &color,
                                 Qt::Alignment alignment)
{
    return makePlain(new uikit::RectTextField(frame, parent), frame, pointSize, color, alignment);
}

// The font is set before the growth loop, which measures the first line against the label's
// height. Growth adds one pixel a step and moves the top up on every second one, starting with the
// first: a 19-high frame at y = 100 becomes 20 high at 99, then 21 high at 99, then 22 high at 98.
// It stops at twice the frame's height at the latest, so the returned label may be larger than
// `frame`.
uikit::RectTextField *makePlain(uikit::RectTextField *label, const QRect &frame, int pointSize, const QColor &color,
                                Qt::Alignment alignment)
{
    label->setGeometry(frame);
    label->setReadOnly(true);
    label->setFocusPolicy(Qt::NoFocus);
    label->setFrame(false);
    QFont font = label->font();
    // `pointSize` is applied in pixels, so 16 gives a 16-pixel font whatever the screen's DPI.
    font.setPixelSize(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Base, Qt::transparent);
    label->setPalette(palette);
    label->setAlignment(alignment);
    // Clicks go through to the widget underneath, so a label laid over a row doesn't block it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Taller about its centre until a line of any interface language keeps its descent inside.
    for (int grown = 0; grown < frame.height() && uikit::RectTextFieldCell::firstLineBottom(*label) > label->height();
         ++grown)
        label->setGeometry(frame.x(), frame.y() - (grown + 2) / 2, frame.width(), frame.height() + grown + 1);
    return label;
}

QWidget *lineView(const QRect &frame, QWidget *parent, const QColor &color)
{
    auto *line = new QWidget(parent);
    line->setGeometry(frame);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    // A plain child QWidget doesn't paint its Window colour unless this is on; the line would be
    // invisible.
    line->setAutoFillBackground(true);
    return line;
}

// The returned pointers own nothing: `parent` owns the scroll area, setWidget passes it the table
// view, and the table view owns the layout.
ScrollingList scrollingList(QWidget *parent, const QPalette &palette)
{
    ScrollingList list;
    list.scrollView = new QScrollArea(parent);
    list.scrollView->setFrameShape(QFrame::NoFrame);
    list.scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the table view follow the viewport's width, which matters because there is no
    // horizontal bar to reach anything wider.
    list.scrollView->setWidgetResizable(true);
    list.scrollView->setPalette(palette);
    list.tableView = new QWidget();
    list.tableView->setPalette(palette);
    list.tableView->setAutoFillBackground(true);
    list.layout = new QVBoxLayout(list.tableView);
    list.layout->setContentsMargins(0, 0, 0, 0);
    list.layout->setSpacing(0);
    // Takes up the spare height so that a few rows stay at the top. A row appended after it would
    // be pushed to the bottom; insert at count() - 1 instead.
    list.layout->addStretch(1);
    list.scrollView->setWidget(list.tableView);
    return list;
}

} // namespace pravelo::assist

namespace pravelo::assist {

uikit::RectButton *gradientAddButton(QWidget *parent)
{
    constexpr int kWidth = 292;
    constexpr int kHeight = 48;
    auto *button = new uikit::RectButton(QRect(0, 0, kWidth, kHeight), parent);
    button->setFixedSize(kWidth, kHeight);
    button->setCheckable(false);
    // A texture brush repeats its image, so the gradient is made at exactly the button's fixed
    // size. Change the two together.
    button->layerBackground = QBrush(uikit::gradientImage(
        {uikit::colorFromHexString("#5B81FF"), uikit::colorFromHexString("#84CCE6")}, QSizeF(kWidth, kHeight), 270));
    // Half the height, 24, makes both ends half circles.
    button->layerCornerRadius = kHeight / 2.0;
    QFont font = button->font();
    font.setPixelSize(16);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    return button;
}

} // namespace pravelo::assist

namespace pravelo::assist {

uikit::CustomButton *framedButton(const QRect &frame, QWidget *parent, bool withArrow, int fontPixels)
{
    const QPixmap arrow = withArrow ? uikit::appImage(QStringLiteral("setting_btn_down")) : QPixmap();
    // Both states get the same title colour and arrow, and below the same border, so selecting the
    // button doesn't change these. Without an arrow the pixmaps are null.
    auto *button = new uikit::CustomButton(frame, QString(), Qt::white, Qt::white, arrow, arrow, parent);
    button->setGeometry(frame);
    button->setImagePosition(uikit::CustomButton::ImagePosition::right);
    button->setAlignment(Qt::AlignLeft);
    QFont font = button->font();
    font.setPixelSize(fontPixels);
    button->setFont(font);
    button->cornerRadius = 4;
    button->borderWidth = 1;
    button->defaultBorderColor = uikit::colorFromHexString(kFrameBorder);
    button->selectedBorderColor = button->defaultBorderColor;
    button->refreshAppearance();
    return button;
}

void showSwatch(uikit::CustomButton *button, const QColor &color)
{
    // The blocks are text, so the title colour is the swatch colour. It is set for both states to
    // keep the swatch the same when selected.
    button->defaultTitleColor = color;
    button->selectedTitleColor = color;
    button->setTitle(QString(3, QChar(0x2587)));
    button->refreshAppearance();
}

uikit::CustomButton *radioButton(const QString &title, QWidget *parent)
{
    auto *button = new uikit::CustomButton(QRect(), title, Qt::white, uikit::colorFromHexString("#2D9BFF"),
                                           uikit::appImage(QStringLiteral("setting_single_chose")),
                                           uikit::appImage(QStringLiteral("setting_single_chose_sel")), parent);
    button->setImagePosition(uikit::CustomButton::ImagePosition::left);
    button->refreshAppearance();
    // Sized last, once title, images and their position are known. The caller still has to place
    // the button.
    button->resize(button->sizeHint());
    return button;
}

namespace {
// editorSection and moveEditorSection both use these, so a moved section keeps its spacing. With
// top = 100 the line lies at 100 + 19 + 18 = 137 and is 560 - 2 * 33 = 494 wide.
constexpr int kSectionTitleHeight = 19;
constexpr int kSectionGap = 18;
constexpr int kPageWidth = 560;
} // namespace

EditorSection editorSection(QWidget *page, const char *key, int top)
{
    EditorSection section;
    auto *title = plainLabel(QRect(kEditorSide, top, 300, kSectionTitleHeight), page, 16, Qt::white);
    title->setText(uikit::localized(key));
    section.title = title;
    section.line = lineView(QRect(kEditorSide, top + kSectionTitleHeight + kSectionGap, kPageWidth - 2 * kEditorSide, 1),
                            page, kEditorLineColor);
    return section;
}

void moveEditorSection(const EditorSection &section, int top)
{
    section.title->move(kEditorSide, top);
    section.line->move(kEditorSide, top + kSectionTitleHeight + kSectionGap);
}

void prepareEditorColumn(QScrollArea *scroll, QWidget *column, int height)
{
    // The scroll area must already have the page as its parent. The page's size is read once here,
    // so a later resize of the page isn't followed.
    QWidget *page = scroll->parentWidget();
    scroll->setGeometry(page->rect());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setPalette(page->palette());
    column->resize(kPageWidth, height);
    column->setPalette(page->palette());
    column->setAutoFillBackground(true);
}

void selectRadio(uikit::CustomButton *on, uikit::CustomButton *off)
{
    // The two must be different buttons; with the same one passed twice, the second assignment
    // would leave it deselected.
    on->isSelected = true;
    off->isSelected = false;
    on->refreshAppearance();
    off->refreshAppearance();
}

void showBackgroundColorDialog(const output::FontSettings &style,
                               std::function<void(const QColor &color, double alpha)> chosen)
{
    auto *picker = new uikit::ColorPickerView();
    // Read as opaque because the picker holds alpha in a field of its own. The three updates then
    // bring its controls in line with both values.
    picker->choseColor = uikit::colorFromHexString(style.bgColorHex, 1.0);
    picker->alpha = style.bgColorAlpha;
    picker->updateRGBFields();
    picker->updateHSBPicker();
    picker->updateAlphaField();
    // Set after the updates, so filling in the starting values can't reach `chosen`. The style is
    // only read here; storing a choice is up to the callback.
    picker->colorChosen = std::move(chosen);
    auto *sheet = new uikit::AlertView();
    sheet->show(QString(), QString(), picker, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton);
}

// For #2d9bff at alpha 0.5 the swatch turns half transparent, while the style gets "#2D9BFF" and
// 0.5. The hex text is made from `color`, not from `shown`, which carries the alpha. `alpha`
// should lie between 0 and 1, the range setAlphaF takes.
void applyBackgroundColor(uikit::CustomButton *swatch, output::FontSettings &style, const QColor &color, double alpha)
{
    QColor shown = color;
    shown.setAlphaF(static_cast<float>(alpha));
    showSwatch(swatch, shown);
    style.bgColorHex = uikit::hexString(color).toUpper();
    style.bgColorAlpha = alpha;
}

void showBackgroundSwatch(uikit::CustomButton *swatch, const output::FontSettings &style)
{
    showSwatch(swatch, uikit::colorFromHexString(style.bgColorHex, style.bgColorAlpha));
}

} // namespace pravelo::assist
