/*
 * Builds the font panel and keeps three things in step: the controls, the FontSettingModel and the
 * text box that is both input and preview. A choice in a menu, the colour dialog, a style button
 * or the slider goes into model_ and ends in refreshBox, which puts the model's styled text back
 * into the box. Typing runs the other way: textDidChange cuts the text, sets the counter and calls
 * applyCaseConvert, which stores the text in the model and refreshes too. The box reports the
 * panel's own writes just like typing, so updating_ is raised around them.
 */
#include "assist/FontSettingView.h"

#include "assist/AssistControls.h"

#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/ColorPickerView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/SettingSliderCell.h"

#include <QFontDatabase>
#include <QLabel>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextEdit>

namespace pravelo::assist {

namespace {
constexpr int kSide = 32;
constexpr int kRowHeight = 28;
constexpr int kStyleSide = 20;
constexpr const char *kCounterGrey = "#949597";
constexpr const char *kInputGround = "#070E13";

// The position in this table is the style index used throughout: 0 to 3 are switches, 4 to 6 are
// alignments, and the tag is kFirstStyleTag plus the index. Reordering it means changing kTypes in
// tapStyle and the flags in setupModel too.
const char *const kStyleImages[7] = {"material_font_bold",   "material_font_underline", "material_font_tilt",
                                     "material_font_centerline", "material_font_left", "material_font_center",
                                     "material_font_right"};

// Row n of the menu stands for size n + 8, so the 33 rows give 8 to 40. chooseSize turns the row
// back into a size with the same offset and limits; change them together.
QStringList sizeTitles()
{
    QStringList titles;
    for (int size = 8; size <= 40; ++size)
        titles << QString::number(size);
    return titles;
}
} // namespace

FontSettingView::FontSettingView(QWidget *parent) : QWidget(parent), fontNames_(QFontDatabase::families())
{
    resize(kWidth, kHeight);
    // The order matters: setupStyleViews places its row and the input box by caseConvertBtn_, and
    // bindActions ends with a textDidChange that touches the box, the counter and the model.
    setupUI();
    setupStyleViews();
    bindActions();
}

void FontSettingView::setupUI()
{
    fontNameBtn_ = framedButton(QRect(kSide, 16, 184, kRowHeight), this, true, 14);
    fontSizeBtn_ = framedButton(QRect(fontNameBtn_->geometry().right() + 1 + 16, 16, 69, kRowHeight), this, true, 14);
    // The swatch: three blocks in the colour, as large as the 56-wide button holds them.
    colorPick_ = framedButton(QRect(fontSizeBtn_->geometry().right() + 1 + 16, 16, 56, kRowHeight), this, true, 12);
    caseConvertBtn_ = framedButton(QRect(kSide, 16 + kRowHeight + 16, 69, kRowHeight), this, true, 14);
    setDropTitle(fontNameBtn_, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    setDropTitle(fontSizeBtn_, QStringLiteral("14"));
    setDropTitle(caseConvertBtn_, QLatin1String(kCaseTitles[1]));
    showColorSwatch(Qt::white);
}

void FontSettingView::setupStyleViews()
{
    // With the case button at y 60 and 28 high, center() rounds down to 73. The + 1 below makes up
    // for that, so the 20-high icons start at 64 and share the button's true middle, 74.
    const int rowCentre = caseConvertBtn_->geometry().center().y();
    for (int i = 0; i < 7; ++i) {
        const QString image = QLatin1String(kStyleImages[i]);
        auto *button = new uikit::CustomButton(QRect(115 + 40 * i, rowCentre - kStyleSide / 2 + 1, kStyleSide, kStyleSide),
                                               QString(), Qt::white, Qt::white, uikit::appImage(image),
                                               uikit::appImage(image + QStringLiteral("_sel")), this);
        button->setProperty("tag", kFirstStyleTag + i);
        button->refreshAppearance();
        styleButtons_[static_cast<size_t>(i)] = button;
    }

    const int inputTop = caseConvertBtn_->geometry().bottom() + 1 + 25;
    inputBackView_ = new QWidget(this);
    inputBackView_->setGeometry(kSide, inputTop, kWidth - 2 * kSide, 140);
    inputBackView_->setObjectName(QStringLiteral("fontInputBack"));
    // A plain QWidget paints a style sheet background only with this attribute. The sheet selects
    // by object name so that the border does not also appear on the child widgets.
    inputBackView_->setAttribute(Qt::WA_StyledBackground);
    inputBackView_->setStyleSheet(QStringLiteral("#fontInputBack { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                      .arg(QLatin1String(kInputGround), QLatin1String(kFrameBorder)));
    contentInputTF_ = new QTextEdit(inputBackView_);
    contentInputTF_->setGeometry(10, 10, inputBackView_->width() - 20, 110);
    contentInputTF_->setAcceptRichText(false); // pasted rich text arrives as plain text
    contentInputTF_->setFrameShape(QFrame::NoFrame);
    contentInputTF_->setPlaceholderText(uikit::localized("globalInputPlease"));
    QPalette palette = contentInputTF_->palette();
    palette.setColor(QPalette::Base, uikit::colorFromHexString(kInputGround));
    palette.setColor(QPalette::Text, Qt::white);
    contentInputTF_->setPalette(palette);
    contentCountLabel_ = new QLabel(inputBackView_);
    QFont small = contentCountLabel_->font();
    small.setPixelSize(12);
    contentCountLabel_->setFont(small);
    setCounter(0, true);

    sliderView_ = new uikit::SettingSliderCell(uikit::localized("matFontStroke"), QStringLiteral("%"), 0, 0, 100, 0, this);
    sliderView_->setGeometry(kSide, inputBackView_->geometry().bottom() + 1 + 15, kWidth - 2 * kSide, 90);
    sliderView_->showMinMax(false);
    sliderView_->setValue(0);
}

void FontSettingView::bindActions()
{
    connect(fontNameBtn_, &uikit::CustomButton::clicked, this, [this] {
        auto *menu = new uikit::PopoverView();
        menu->show(fontNameBtn_, fontNames_, {}, false, 184, [this](int index) { chooseFont(index); });
    });
    connect(fontSizeBtn_, &uikit::CustomButton::clicked, this, [this] {
        auto *menu = new uikit::PopoverView();
        menu->show(fontSizeBtn_, sizeTitles(), {}, false, 69, [this](int index) { chooseSize(index); });
    });
    connect(caseConvertBtn_, &uikit::CustomButton::clicked, this, [this] {
        auto *menu = new uikit::PopoverView();
        menu->show(caseConvertBtn_, {kCaseTitles[0], kCaseTitles[1], kCaseTitles[2]}, {}, false, 69,
                   [this](int index) { chooseCase(index); });
    });
    connect(colorPick_, &uikit::CustomButton::clicked, this, [this] {
        auto *picker = new uikit::ColorPickerView();
        QColor opaque = model_.fontColor;
        opaque.setAlphaF(1.0f);
        picker->choseColor = opaque;
        picker->alpha = model_.fontColorAlpha;
        picker->updateRGBFields();
        picker->updateHSBPicker();
        picker->updateAlphaField();
        picker->colorChosen = [this](const QColor &color, double alpha) { chooseColor(color, alpha); };
        auto *sheet = new uikit::AlertView();
        sheet->show(QString(), QString(), picker, uikit::AlertViewTitleType::closeButtonTitle,
                    uikit::AlertViewButtonType::noButton);
    });
    for (int i = 0; i < 7; ++i)
        connect(styleButtons_[static_cast<size_t>(i)], &uikit::CustomButton::clicked, this, [this, i] { tapStyle(i); });
    sliderView_->slidingCallback = [this](double value) { slideOutline(qRound(value)); };
    connect(contentInputTF_, &QTextEdit::textChanged, this, &FontSettingView::textDidChange);
    textDidChange(); // the handlers run once when they are set up
}

uikit::CustomButton *FontSettingView::styleButton(int tag) const
{
    const int index = tag - kFirstStyleTag;
    return index >= 0 && index < 7 ? styleButtons_[static_cast<size_t>(index)] : nullptr;
}

// A new finder stands at 0, so each step to a boundary passes one cluster and -1 ends the walk. An
// emoji made of several UTF-16 units therefore adds 1, and empty text gives 0.
int FontSettingView::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Cuts at a cluster boundary, so a surrogate pair or a letter with its combining mark is not
// split. Text with fewer than count clusters comes back whole, since end then rests on the last
// boundary.
QString FontSettingView::firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

QString FontSettingView::convertCase(const QString &text, int64_t option)
{
    switch (option) {
    case 0:
        return text.toUpper();
    case 1: {
        // The whole text is one sentence: its first character up, the rest down.
        const QString first = firstCharacters(text, 1);
        // The size of first is taken before the upper-casing, because toUpper can lengthen it: "ß"
        // becomes "SS". For "hELLO World" the result is "Hello world".
        return first.toUpper() + text.mid(first.size()).toLower();
    }
    case 2:
        return text.toLower();
    default:
        return text;
    }
}

// Sets the controls directly rather than through the choose methods, which would each refresh the
// box; one refreshBox at the end does for them all. The stored text is not converted here.
void FontSettingView::setupModel(const FontSettingModel &model)
{
    model_ = model;
    setDropTitle(fontNameBtn_, model_.fontName);
    setDropTitle(fontSizeBtn_, QString::asprintf("%.f", model_.fontSize));
    // A stored option outside the three shows as "Aa" and is kept as it is until the user chooses.
    const bool knownCase = model_.caseConvert >= 0 && model_.caseConvert <= 2;
    setDropTitle(caseConvertBtn_, QLatin1String(kCaseTitles[knownCase ? model_.caseConvert : 1]));
    caseTag_ = model_.caseConvert;
    const bool flags[4] = {model_.bold, model_.underline, model_.italic, model_.strikeline};
    for (int i = 0; i < 4; ++i)
        if (flags[i]) {
            styleButtons_[static_cast<size_t>(i)]->isSelected = true;
            styleButtons_[static_cast<size_t>(i)]->refreshAppearance();
        }
    const int64_t alignment = model_.alinment == 1 || model_.alinment == 2 ? model_.alinment : 0;
    selectAlignment(styleButtons_[static_cast<size_t>(4 + alignment)]);
    showColorSwatch(model_.fontColor);
    // The inverse of slideOutline: an outline of 30 gives 100 and 20 gives 50. An outline of 0
    // would give -50, which max brings up to 0.
    sliderView_->setValue(std::max(0.0, model_.outline * 5 - 50));
    updating_ = true;
    contentInputTF_->setPlainText(model_.contentStr);
    updating_ = false;
    setCounter(characterCount(model_.contentStr), false);
    refreshBox();
}

void FontSettingView::chooseFont(int index)
{
    if (index < 0 || index >= fontNames_.size())
        return;
    setDropTitle(fontNameBtn_, fontNames_[index]);
    model_.updateFontName(fontNames_[index]);
    refreshBox();
}

void FontSettingView::chooseSize(int index)
{
    if (index < 0 || index > 32)
        return;
    setDropTitle(fontSizeBtn_, QString::number(index + 8));
    model_.updateFontSize(index + 8);
    refreshBox();
}

void FontSettingView::chooseCase(int index)
{
    if (index < 0 || index > 2)
        return;
    setDropTitle(caseConvertBtn_, QLatin1String(kCaseTitles[index]));
    applyCaseConvert(index);
}

void FontSettingView::chooseColor(const QColor &color, double alpha)
{
    QColor shown = color;
    shown.setAlphaF(static_cast<float>(alpha));
    showColorSwatch(shown);
    model_.fontColorAlpha = alpha;
    model_.setFontColor(color);
    refreshBox();
}

void FontSettingView::tapStyle(int index)
{
    if (index < 0 || index > 6)
        return;
    uikit::CustomButton *button = styleButtons_[static_cast<size_t>(index)];
    if (index <= 3) {
        button->isSelected = !button->isSelected;
        button->refreshAppearance();
        static constexpr FontStyleType kTypes[4] = {FontStyleType::bold, FontStyleType::underline, FontStyleType::italic,
                                                    FontStyleType::strikeline};
        model_.updateStyle(kTypes[index], button->isSelected);
        // Bold and italic exclude each other: the other button follows the model.
        if (index == 0 || index == 2) {
            uikit::CustomButton *other = styleButtons_[index == 0 ? 2 : 0];
            other->isSelected = index == 0 ? model_.italic : model_.bold;
            other->refreshAppearance();
        }
    } else {
        selectAlignment(button);
        // Buttons 4, 5 and 6 become the enum values 0, 1 and 2, so FontStyleType must keep the
        // alignments at those numbers.
        model_.updateStyle(static_cast<FontStyleType>(index - 4), true);
    }
    refreshBox();
}

void FontSettingView::slideOutline(int value)
{
    if (sliderView_->value() != value)
        sliderView_->setValue(value);
    // Slider 1 gives 10.2 and 100 gives 30; 0 is set apart because the formula would turn it into
    // an outline of 10 instead of none.
    model_.setOutline(value == 0 ? 0.0 : (value + 50) / 5.0);
    refreshBox();
}

void FontSettingView::applyCaseConvert(int64_t option)
{
    // Works on the box's text, not on model_.contentStr, so what was just typed is included; the
    // model takes the result afterwards. refreshBox comes last and outside the guard, because it
    // lowers updating_ itself.
    const QString converted = convertCase(contentInputTF_->toPlainText(), option);
    updating_ = true;
    replaceBoxText(converted);
    updating_ = false;
    caseTag_ = option;
    // An option outside the three leaves the stored one as it is.
    if (option >= 0 && option <= 2)
        model_.caseConvert = option;
    model_.contentStr = contentInputTF_->toPlainText();
    refreshBox();
}

void FontSettingView::textDidChange()
{
    // Changes made by the panel itself stop here. Without this check refreshBox, whose formatting
    // also raises textChanged, would come back through applyCaseConvert without end.
    if (updating_)
        return;
    QString text = contentInputTF_->toPlainText();
    // True from 200 characters on. At exactly 200 the cut changes nothing; with 205 in the box the
    // last 5 go, and the counter then reads 200/200 in red.
    if (characterCount(text) > kMaxCharacters - 1) {
        text = firstCharacters(text, kMaxCharacters);
        updating_ = true;
        replaceBoxText(text);
        updating_ = false;
        model_.contentStr = text;
    }
    setCounter(characterCount(text), true);
    applyCaseConvert(caseTag_);
}

void FontSettingView::setCounter(int count, bool recolour)
{
    contentCountLabel_->setText(QStringLiteral("%1/%2").arg(count).arg(kMaxCharacters));
    if (recolour) {
        QPalette palette = contentCountLabel_->palette();
        palette.setColor(QPalette::WindowText,
                         count >= kMaxCharacters ? QColor(Qt::red) : uikit::colorFromHexString(kCounterGrey));
        contentCountLabel_->setPalette(palette);
    }
    // Sized to the new text before it is moved, because the position is reckoned from the label's
    // width: the right edge stays 10 from the box's edge whether it shows 5/200 or 150/200.
    contentCountLabel_->adjustSize();
    contentCountLabel_->resize(std::min(contentCountLabel_->width(), 300), std::min(contentCountLabel_->height(), 300));
    contentCountLabel_->move(inputBackView_->width() - 10 - contentCountLabel_->width(),
                             inputBackView_->height() - contentCountLabel_->height());
}

void FontSettingView::refreshBox()
{
    const StyledText styled = model_.makeAttributedString();
    // textChanged is raised for formatting as well as for text, so the guard spans both. It is a
    // plain flag, not a counter: it is down again when refreshBox returns, whatever the caller had
    // set.
    updating_ = true;
    replaceBoxText(styled.text);
    QTextCursor all(contentInputTF_->document());
    all.select(QTextCursor::Document);
    all.setCharFormat(styled.format);
    QTextBlockFormat block;
    block.setAlignment(styled.alignment.value_or(Qt::AlignLeft));
    all.mergeBlockFormat(block);
    // Formatting the selection has no character to work on in an empty box; this makes the next
    // typed one carry the style.
    contentInputTF_->setCurrentCharFormat(styled.format);
    updating_ = false;
}

void FontSettingView::replaceBoxText(const QString &text)
{
    // setPlainText resets the caret and clears the undo history, so equal text is left untouched.
    if (contentInputTF_->toPlainText() == text)
        return;
    const QTextCursor before = contentInputTF_->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    contentInputTF_->setPlainText(text);
    QTextCursor after(contentInputTF_->document());
    const int end = static_cast<int>(text.size());
    // The anchor is set first and the caret then moved with KeepAnchor, which restores a selection
    // in its own direction. A caret at 205 in text cut to 200 code units lands at 200, as
    // setPosition needs a place inside the document.
    after.setPosition(std::min(anchor, end));
    after.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    contentInputTF_->setTextCursor(after);
}

// alinBtnSel_ is null until the first choice. Tapping the selected button again keeps it selected,
// so one alignment stays lit once one has been chosen.
void FontSettingView::selectAlignment(uikit::CustomButton *button)
{
    if (alinBtnSel_ && alinBtnSel_ != button) {
        alinBtnSel_->isSelected = false;
        alinBtnSel_->refreshAppearance();
    }
    alinBtnSel_ = button;
    button->isSelected = true;
    button->refreshAppearance();
}

void FontSettingView::showColorSwatch(const QColor &color) { showSwatch(colorPick_, color); }

void FontSettingView::setDropTitle(uikit::CustomButton *button, const QString &value)
{
    button->setTitle(QStringLiteral("  ") + value);
}

} // namespace pravelo::assist
