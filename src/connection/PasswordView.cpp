/*
 * Builds a fixed-size panel with a name row, a password row, one shared place for the busy or
 * error row, and two buttons. Both field rows exist whatever the style; layoutRows() collapses the
 * one not asked for. Join shows the busy row and hands the texts to completeBlock, and the owner
 * answers with showError() or closes the panel. No separate state is kept: isBusy() reads it back
 * from the busy row and its icon.
 */
#include "connection/PasswordView.h"

#include <QValidator>

#include "connection/ConnectionLooks.h"
#include "devices/QVTk5Device.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/LayerView.h"
#include "uikit/MacroColor.h"
#include "uikit/PasswordTextField.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"
#include "uikit/ViewExtensions.h"

namespace pravelo::connection {

using namespace pravelo::uikit;

namespace {

constexpr int kPanelWidth = 347;
constexpr int kTallHeight = 260;
constexpr int kShortHeight = 200;
constexpr int kSide = 24;
constexpr int kFirstRowTop = 32;
constexpr int kRowHeight = 41;
constexpr int kRowGap = 15;
constexpr double kRowRadius = 8;
constexpr double kRowBorderWidth = 2;
constexpr int kNameInset = 10;
constexpr int kStatusHeight = 30;
constexpr int kStatusIconSize = 20;
constexpr int kStatusTextGap = 8;
constexpr int kStatusTextHeight = 20;
constexpr int kButtonWidth = 128;
constexpr int kButtonHeight = 40;
constexpr int kButtonBottom = 40;
constexpr double kButtonRadius = 20;
constexpr int kFieldFontSize = 14;
constexpr int kStatusFontSize = 12;
constexpr int kCancelFontSize = 16;
constexpr int kJoinFontSize = 14;

// The panel and the device class each have their own limit; changing only one of them stops the
// build.
static_assert(PasswordView::kNetworkNameMaxBytes == devices::QVTk5Device::kMaxSsidBytes);

// Refuses an edit or paste that would make the name longer than a Wi-Fi name may be; the text
// before the edit stays.
class NetworkNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Counts UTF-8 bytes, not characters: 16 two-byte letters make 32 and pass, a 17th makes
        // 34 and is refused. An empty name passes, so the owner has to deal with it.
        return input.toUtf8().size() <= PasswordView::kNetworkNameMaxBytes ? Acceptable : Invalid;
    }
};

} // namespace

QSize PasswordView::panelSize(PasswordInputStyle style)
{
    return {kPanelWidth, style == PasswordInputStyle::accountPassword ? kTallHeight : kShortHeight};
}

PasswordView::PasswordView(PasswordInputStyle inputStyle, QWidget *parent)
    : QWidget(parent), inputStyle_(inputStyle)
{
    setFixedSize(panelSize(inputStyle_));

    accountView_ = makeFieldRow();
    accountTextField_ = new RectTextField({}, accountView_);
    accountTextField_->setFont(systemFont(kFieldFontSize));
    QPalette palette = accountTextField_->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, colorFromHexString(placeholderColor));
    accountTextField_->setPalette(palette);
    accountTextField_->setPlaceholderText(L10n::pleaseEnterTheNetworkName.text());
    // A line edit does not take ownership of its validator; the parent given here is what deletes
    // it.
    accountTextField_->setValidator(new NetworkNameValidator(accountTextField_));

    passwordView_ = makeFieldRow();
    secureTextField_ = new PasswordTextField({}, passwordView_);
    secureTextField_->maxLength = kDefaultPasswordMaxLength;

    linkIcon_ = new SpinningIconView(appImage(QStringLiteral("net_link_refresh")));
    linkView_ = makeStatusRow(linkIcon_, displayLabel(nullptr, kStatusFontSize, colorFromHexString(busyTextColor),
                                                      L10n::connectConnectingHint.text()));
    errorLabel_ = displayLabel(nullptr, kStatusFontSize, colorFromHexString(errorTextColor), L10n::basePswError.text());
    errorView_ = makeStatusRow(new AppImageView(QStringLiteral("net_error")), errorLabel_);

    cancelButton_ = new RectButton({}, this);
    cancelButton_->layerCornerRadius = kButtonRadius;
    cancelButton_->layerBorderColor = colorFromHexString(fieldBorderColor);
    cancelButton_->layerBorderWidth = kRowBorderWidth;
    setButtonTitle(cancelButton_, L10n::baseCancel.text(), kCancelFontSize, colorFromHexString(fieldBorderColor));

    joinButton_ = new RectButton({}, this);
    joinButton_->layerBackground = primaryButtonPattern();
    joinButton_->layerCornerRadius = kButtonRadius;
    setButtonTitle(joinButton_, L10n::baseJoin.text(), kJoinFontSize, Qt::white);

    connect(cancelButton_, &RectButton::clicked, this, &PasswordView::cancel);
    connect(joinButton_, &RectButton::clicked, this, &PasswordView::join);

    layoutRows();
    // Both status rows must be hidden explicitly, or they would appear together as soon as the
    // panel is shown. isBusy() also relies on the busy row starting hidden.
    errorView_->hide();
    linkView_->hide();
}

// The icon is a child widget, deleted by the base class only after this body, so it is still alive
// here.
PasswordView::~PasswordView() { linkIcon_->stopRotationAnimation(); }

LayerView *PasswordView::makeFieldRow()
{
    auto *row = new LayerView(this);
    row->setBackground(colorFromHexString(fieldRowColor));
    row->setCornerRadius(kRowRadius);
    row->setBorder(colorFromHexString(fieldBorderColor), kRowBorderWidth);
    return row;
}

QWidget *PasswordView::makeStatusRow(QWidget *icon, RectTextField *text)
{
    auto *row = new QWidget(this);
    // The icon and text may arrive without a parent; from here the row owns them and their
    // positions count from its corner.
    icon->setParent(row);
    text->setParent(row);
    const int rowWidth = kPanelWidth - 2 * kSide;
    icon->setGeometry(0, (kStatusHeight - kStatusIconSize) / 2, kStatusIconSize, kStatusIconSize);
    const int textLeft = kStatusIconSize + kStatusTextGap;
    text->setGeometry(textLeft, (kStatusHeight - kStatusTextHeight) / 2, rowWidth - textLeft, kStatusTextHeight);
    return row;
}

void PasswordView::layoutRows()
{
    const int rowWidth = kPanelWidth - 2 * kSide;
    // A row the style does not ask for collapses to no height; the password row then sits where
    // the name row would have been, with no gap.
    const int nameHeight = inputStyle_ == PasswordInputStyle::password ? 0 : kRowHeight;
    const int passwordHeight = inputStyle_ == PasswordInputStyle::account ? 0 : kRowHeight;
    // With both rows the password row starts at 32 + 41 + 15 = 88; alone it starts at 32. With the
    // name only, it is an empty row at 88, and the status row begins there.
    const int passwordTop = kFirstRowTop + nameHeight + (nameHeight > 0 ? kRowGap : 0);

    accountView_->setGeometry(kSide, kFirstRowTop, rowWidth, nameHeight);
    accountView_->setHidden(nameHeight == 0);
    accountTextField_->setGeometry(kNameInset, 0, rowWidth - 2 * kNameInset, nameHeight);
    passwordView_->setGeometry(kSide, passwordTop, rowWidth, passwordHeight);
    // Hiding the row, besides giving it no height, keeps the keyboard focus from reaching its
    // field.
    passwordView_->setHidden(passwordHeight == 0);
    secureTextField_->setGeometry(0, 0, rowWidth, passwordHeight);

    // Both status rows share one rectangle, which works because showConnecting() and showError()
    // each hide one when showing the other.
    const QRect statusRow(kSide, passwordTop + passwordHeight, rowWidth, kStatusHeight);
    linkView_->setGeometry(statusRow);
    errorView_->setGeometry(statusRow);

    // Measured from the bottom, so it follows the panel's height: 260 - 40 - 40 = 180 with both
    // rows, 120 with one. The status row ends at 159 with both rows, at 118 with the name only and
    // at 103 with the password only, so it stays clear of the buttons.
    const int buttonTop = height() - kButtonBottom - kButtonHeight;
    cancelButton_->setGeometry(kSide, buttonTop, kButtonWidth, kButtonHeight);
    joinButton_->setGeometry(width() - kSide - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
}

void PasswordView::join()
{
    const QString password = secureTextField_->textFieldStringValue();
    // The busy row comes before the report because the owner may call showError() from inside the
    // block; in the other order the spinner would then replace the error.
    showConnecting();
    if (completeBlock)
        completeBlock(accountTextField_->text(), password, inputStyle_, true);
}

void PasswordView::cancel()
{
    if (completeBlock)
        completeBlock(std::nullopt, std::nullopt, inputStyle_, false);
}

void PasswordView::showConnecting()
{
    linkView_->show();
    linkIcon_->startRotationAnimation(kSpinSecondsPerTurn);
    errorView_->hide();
}

void PasswordView::showError(const QString &text)
{
    linkView_->hide();
    linkIcon_->stopRotationAnimation();
    errorView_->show();
    errorLabel_->setText(text);
}

// isHidden() looks at the row's own state; isVisible() would also be false while the surrounding
// dialog is not on screen.
bool PasswordView::isBusy() const { return !linkView_->isHidden() && linkIcon_->isAnimating(); }

} // namespace pravelo::connection
