/*
 * Keeps one accepted password in value_ and mirrors it into two line edits lying on top of each
 * other. A user's edit in the visible field goes through handleTextChange(), which takes or
 * refuses it, cuts it to the limit and writes the outcome into both fields before the owner's
 * callback runs. Since the two fields then hold the same text, the eye button only has to swap
 * which one is hidden. The constructor makes both fields before setupUI(), whose simulated click
 * already shows and hides them.
 */
#include "uikit/PasswordTextField.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>

#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectTextField.h"
#include "uikit/TextUtility.h"
#include "uikit/ViewExtensions.h"

namespace pravelo::uikit {

namespace {

constexpr double kCornerRadius = 4;

// What both fields share beyond the white label's look: the password placeholder and Latin input
// asked of the input method.
void styleField(QLineEdit *field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, colorFromHexString(MacroColor::secondaryText));
    field->setPalette(palette);
    field->setPlaceholderText(L10n::basePassword.text());
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhLatinOnly);
}

// One matching character anywhere is enough. The pattern is static, so it is built once and not at
// every keystroke.
bool holdsIdeograph(const QString &text)
{
    static const QRegularExpression ideographs(QStringLiteral("[\\x{4e00}-\\x{9fff}]+"));
    return ideographs.match(text).hasMatch();
}

} // namespace

PasswordTextField::PasswordTextField(const QRect &frame, QWidget *parent)
    : BaseView(frame, parent),
      secureTextfield_(new RectSecureTextField({}, this)),
      inputTextfield_(editableWhiteLabel(this))
{
    // Font and palette are copied before styleField() runs, so that the placeholder colour it puts
    // into the palette is not overwritten.
    secureTextfield_->setFont(inputTextfield_->font());
    secureTextfield_->setPalette(inputTextfield_->palette());
    styleField(secureTextfield_);
    styleField(inputTextfield_);
    setupUI();
}

void PasswordTextField::setupUI()
{
    lockImageView_ = makeClearImageView(this);
    lockImageView_->setPixmap(appImage(QStringLiteral("setting_pwd_icon")));

    toggleButton_ = new CustomButton({}, QString(), Qt::white, Qt::white, appImage(QStringLiteral("setting_pwd_show")),
                                     appImage(QStringLiteral("setting_pwd_hidden")), this);
    connect(toggleButton_, &CustomButton::clicked, this, &PasswordTextField::toggleObscuring);
    // isObscuring_ begins as false and this click turns it true through toggleObscuring(), so the
    // connection has to be made first.
    toggleButton_->click(); // starts masked

    clearButton_ = new CustomButton({}, QString(), Qt::white, Qt::white, appImage(QStringLiteral("setting_pwd_clear")),
                                    QPixmap(), this);
    connect(clearButton_, &CustomButton::clicked, this, &PasswordTextField::clearText);

    for (QLineEdit *field : {inputTextfield_, secureTextfield_}) {
        // Only the user's edits are checked; text written back here is already accepted.
        connect(field, &QLineEdit::textEdited, this, &PasswordTextField::handleTextChange);
    }
    layoutSubviews();
}

void PasswordTextField::updateFieldVisibility()
{
    inputTextfield_->setHidden(isObscuring_);
    secureTextfield_->setHidden(!isObscuring_);
}

void PasswordTextField::toggleObscuring()
{
    toggleButton_->isSelected = !toggleButton_->isSelected;
    toggleButton_->refreshAppearance();
    isObscuring_ = !isObscuring_;
    updateFieldVisibility();
}

void PasswordTextField::clearText()
{
    // Clearing a line edit from code does not emit textEdited, so handleTextChange() does not run;
    // value_ is emptied and the callback called here instead.
    inputTextfield_->clear();
    secureTextfield_->clear();
    value_.clear();
    if (textDidChange)
        textDidChange();
}

void PasswordTextField::handleTextChange()
{
    const QString candidate = (isObscuring_ ? secureTextfield_ : inputTextfield_)->text();
    // A refused candidate leaves value_ as it was, and the loop below then puts that old text back
    // into the visible field.
    if (!holdsIdeograph(candidate))
        value_ = candidate;
    // The cut takes the end of the text, not the character just typed: with maxLength 6, typing X
    // in front of abcdef leaves Xabcde.
    if (maxLength >= 1)
        value_ = prefixSubstring(value_, maxLength);
    for (QLineEdit *field : {inputTextfield_, secureTextfield_}) {
        // setText() moves the cursor to the end, so a field that already matches is left alone and
        // the user can go on typing in mid-text. It does not emit textEdited, so this method is
        // not entered again.
        if (field->text() != value_)
            field->setText(value_);
    }
    if (textDidChange)
        textDidChange();
}

void PasswordTextField::layoutSubviews()
{
    if (!toggleButton_)
        return;
    const int W = width(), H = height();
    const QSize lock = lockImageView_->pixmap().deviceIndependentSize().toSize();
    lockImageView_->setGeometry(10, (H - lock.height()) / 2, lock.width(), lock.height());
    const QSize eye = toggleButton_->sizeHint();
    toggleButton_->setGeometry(W - eye.width(), (H - eye.height()) / 2, eye.width(), eye.height());
    const QSize clear = clearButton_->sizeHint();
    clearButton_->setGeometry(toggleButton_->x() - clear.width(), (H - clear.height()) / 2, clear.width(),
                              clear.height());
    // QRect::right() is the last column inside the rectangle, hence the + 1: a lock 20 wide covers
    // 10 to 29 and the text starts at 35.
    const int left = lockImageView_->geometry().right() + 1 + 5;
    // The placeholder is in the interface's language: the field holds its line in any of them.
    for (QLineEdit *field : {inputTextfield_, secureTextfield_}) {
        const int fieldHeight = std::min(H, lineHeight(field->font()));
        field->setGeometry(left, (H - fieldHeight) / 2, std::max(0, clearButton_->x() - left), fieldHeight);
    }
}

void PasswordTextField::resizeEvent(QResizeEvent *event)
{
    BaseView::resizeEvent(event);
    layoutSubviews();
}

void PasswordTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRoundedBox(painter, QRectF(rect()), colorFromHexString(backgroundColor), colorFromHexString(borderColor),
                    kCornerRadius);
}

} // namespace pravelo::uikit
