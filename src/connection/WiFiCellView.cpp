/*
 * Turns one Wi-Fi entry into a row of pictures, labels and a button placed by hand, without a Qt
 * layout. configure() stores the entry, derives the marker widths and the action of the button
 * from it, then has layoutSubviews() place everything. The widths are the shared state: zero means
 * that a marker is absent, and the same number drives both its position and its visibility. A
 * resize runs the placement again from the stored widths, so the entry is not needed for it.
 */
#include "connection/WiFiCellView.h"

#include <QFontMetrics>

#include "connection/ConnectionLooks.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

namespace pravelo::connection {

using namespace pravelo::devices;
using namespace pravelo::uikit;

namespace {

constexpr int kWifiIconSize = 32;
constexpr int kGap = 8;
constexpr int kSsidHeight = 19;
constexpr int kChannelHeight = 14;
constexpr int kComputerIconHeight = 23;
constexpr int kSavedHeight = 17;
constexpr int kLockSize = 16;
constexpr int kCellButtonWidth = 96;
constexpr int kCellButtonHeight = 28;
constexpr double kCellButtonRadius = 14;
constexpr int kSeparatorHeight = 2;
constexpr int kTitleSize = 14;
constexpr int kDetailSize = 12;
constexpr const char *kDetailColor = "#949597";

} // namespace

// The initializers create the child widgets with this row as parent, so Qt deletes them with it.
// Until configure() runs, the row shows placeholder pictures and the set-up title.
WiFiCellView::WiFiCellView(QWidget *parent)
    : QWidget(parent), wifiIcon_(new AppImageView(QStringLiteral("net_not_connected"), this)),
      computerIcon_(new AppImageView(QStringLiteral("net_pc"), this)),
      lockIcon_(new AppImageView(QStringLiteral("net_lock_nomal"), this)),
      ssidLabel_(displayLabel(this, kTitleSize, Qt::white)),
      channelLabel_(displayLabel(this, kDetailSize, colorFromHexString(kDetailColor))),
      savedLabel_(displayLabel(this, kDetailSize, colorFromHexString(kDetailColor), L10n::baseSave.text())),
      connnectButton_(new RectButton({}, this)), separator_(new QWidget(this))
{
    // The computer marker keeps its picture's shape in whatever width the row gives it.
    computerIcon_->setScaledContents(false);
    computerIcon_->setAlignment(Qt::AlignCenter);
    savedLabel_->setAlignment(Qt::AlignCenter);

    connnectButton_->layerBackground = primaryButtonPattern(QSizeF(kCellButtonWidth, 48));
    connnectButton_->layerCornerRadius = kCellButtonRadius;
    setButtonTitle(connnectButton_, L10n::connectSetupWifi.text(), kDetailSize, Qt::white);

    // A plain child widget does not paint its palette's Window colour by itself; without this flag
    // the line would be invisible.
    separator_->setAutoFillBackground(true);
    QPalette palette = separator_->palette();
    palette.setColor(QPalette::Window, colorFromHexString(separatorColor));
    separator_->setPalette(palette);

    // The type is read from the member at the moment of the click, so one connection made here
    // serves every later configure().
    connect(connnectButton_, &RectButton::clicked, this, [this] { emit connectTap(this, connectType_); });
    resize(472, kRowHeight);
    // Qt holds back the resize event of a widget that is not shown yet, so the first placement is
    // asked for directly.
    layoutSubviews();
}

// Measures the translated word in the label's font size and adds 6, which leaves 3 pixels on each
// side of the centred text.
int WiFiCellView::savedTagWidth()
{
    return QFontMetrics(systemFont(kDetailSize)).horizontalAdvance(L10n::baseSave.text()) + 6;
}

void WiFiCellView::configure(const QVTk5WiFiModel &wifiModel)
{
    wifiModel_ = wifiModel;
    ssidLabel_->setText(wifiModel.ssid);
    channelLabel_->setText(wifiModel.channel);
    isLocked_ = wifiModel.type == 1;
    lockWidth_ = isLocked_ ? kLockSize : 0;
    savedWidth_ = wifiModel.recorded ? savedTagWidth() : 0;
    computerWidth_ = wifiModel.samePCNetwork ? kComputerIconWidth : 0;

    // State 0 is not joined, 1 is joining, and other values count as joined. A recorded entry in
    // state 0 becomes connectable with the "connect" title; an unrecorded one becomes set-up.
    const LocalizedString *title = &L10n::connectSetupWifi;
    switch (wifiModel.connectState) {
    case 0:
        connectType_ = wifiModel.recorded ? NetWorkConnectType::connectTypeConnectable
                                          : NetWorkConnectType::connectTypeSetUp;
        title = wifiModel.recorded ? &L10n::baseConnect : &L10n::connectSetupWifi;
        break;
    case 1:
        connectType_ = NetWorkConnectType::connectTypeConnecting;
        title = &L10n::connectConnectingHint;
        break;
    default:
        connectType_ = NetWorkConnectType::connectTypeConnected;
        title = &L10n::baseDisconnect;
        break;
    }
    setButtonTitle(connnectButton_, title->text(), kDetailSize, Qt::white);
    connnectButton_->setEnabled(connectType_ != NetWorkConnectType::connectTypeConnecting);
    layoutSubviews();
}

void WiFiCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

// Places the right side from the button leftwards, each item starting from the left edge of the
// one before, so the order of these lines matters. An absent marker has width 0 but its gap of 8
// remains. At 472 x 64 with only the padlock, the button starts at 376, the padlock at 352 and the
// empty computer marker at 336, which leaves the text 288 pixels from 40 on.
void WiFiCellView::layoutSubviews()
{
    const int w = width();
    const int h = height();
    const int middle = h / 2;
    wifiIcon_->setGeometry(0, middle - kWifiIconSize / 2, kWifiIconSize, kWifiIconSize);
    connnectButton_->setGeometry(w - kCellButtonWidth, middle - kCellButtonHeight / 2, kCellButtonWidth, kCellButtonHeight);
    const int lockRight = connnectButton_->x() - kGap;
    lockIcon_->setGeometry(lockRight - lockWidth_, middle - kLockSize / 2, lockWidth_, kLockSize);
    const int savedRight = lockIcon_->x() - kGap;
    savedLabel_->setGeometry(savedRight - savedWidth_, middle - kSavedHeight / 2, savedWidth_, kSavedHeight);
    const int computerRight = savedLabel_->x() - kGap;
    computerIcon_->setGeometry(computerRight - computerWidth_, middle - kComputerIconHeight / 2, computerWidth_,
                               kComputerIconHeight);
    const int textLeft = wifiIcon_->geometry().right() + 1 + kGap;
    // In a narrow row the markers can reach past the start of the text; the width then stops at 0
    // instead of going negative.
    const int textWidth = std::max(0, computerIcon_->x() - kGap - textLeft);
    ssidLabel_->setGeometry(textLeft, wifiIcon_->y(), textWidth, kSsidHeight);
    channelLabel_->setGeometry(textLeft, wifiIcon_->geometry().bottom() + 1 - kChannelHeight, textWidth,
                               kChannelHeight);
    lockIcon_->setVisible(lockWidth_ > 0);
    savedLabel_->setVisible(savedWidth_ > 0);
    computerIcon_->setVisible(computerWidth_ > 0);
    separator_->setGeometry(0, h - kSeparatorHeight - 2, w, kSeparatorHeight);
}

} // namespace pravelo::connection
