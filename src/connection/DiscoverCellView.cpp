/*
 * Draws one found camera as a panel of icons, labels and two buttons, and turns button clicks into
 * signals that carry the row. configure() copies the camera into `model` and settles its connect
 * state in a fixed order: first from the LAN addresses, in showOccupancy(), then from the
 * discovery state. Only after that is the main button titled from the result. The icon widths
 * chosen on the way feed layoutSubviews(), which places the children by hand and runs again on
 * every resize.
 */
#include "connection/DiscoverCellView.h"

#include <algorithm>
#include <iterator>

#include "connection/ConnectionLooks.h"
#include "connection/OccupancyTipView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/LayerView.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

namespace pravelo::connection {

using namespace pravelo::devices;
using namespace pravelo::uikit;

namespace {

// The panel inside the row.
constexpr int kPanelSide = 24;
constexpr int kPanelTop = 16;
constexpr double kPanelRadius = 4;
// The camera picture and what lies right of it.
constexpr int kPictureInset = 8;
constexpr int kPictureSize = 64;
// 8 + 64 + 16 = 88, the left edge shared by the name, the battery line and the link line.
constexpr int kTextLeft = kPictureInset + kPictureSize + 16;
constexpr int kNameHeight = 17;
constexpr int kIconSize = 24;
constexpr int kIconTextGap = 4;
constexpr int kNameButtonGap = 8;
// The buttons at the panel's right.
constexpr int kButtonWidth = 106;
constexpr int kNetButtonHeight = 32;
constexpr int kNetButtonTop = 11;
constexpr int kButtonRight = 15;
constexpr double kNetButtonRadius = 16;
constexpr int kUsbButtonGap = 10;
constexpr int kUsbButtonHeight = 18; // a line of Japanese or Chinese at the detail size
constexpr int kUsbTextInset = 8; // room beside the USB link's title
constexpr int kOccupancyHeight = 30;

constexpr int kTitleSize = 14;
constexpr int kDetailSize = 12;
constexpr const char *kUsbButtonColor = "#3BABF5";

QString percentText(int level) { return QString::number(level) + QLatin1Char('%'); }

} // namespace

DiscoverCellView::DiscoverCellView(const QRect &frame, QWidget *parent)
    : QWidget(parent), bgView_(new LayerView(this)),
      cameraImageView_(new AppImageView(QStringLiteral("scan_camera"), bgView_)),
      nameLabel_(displayLabel(bgView_, kTitleSize, Qt::white)),
      batteryImageView_(new AppImageView(QStringLiteral("electricity_level_5"), bgView_)),
      batteryLabel_(displayLabel(bgView_, kDetailSize, colorFromHexString(MacroColor::lightGrayText))),
      usbImageView_(new AppImageView(QStringLiteral("scan_usb"), bgView_)),
      wifiImageView_(new AppImageView(QStringLiteral("scan_wifi"), bgView_)),
      ssidLabel_(displayLabel(bgView_, kDetailSize, colorFromHexString(MacroColor::lightGrayText))),
      netButton_(new RectButton({}, bgView_)), usbButton_(new RectButton({}, bgView_)),
      occupancyView_(new OccupancyTipView(bgView_)), usbIconWidth_(kIconSize), wifiIconWidth_(kIconSize)
{
    bgView_->setBackground(colorFromHexString(panelColor));
    bgView_->setCornerRadius(kPanelRadius);

    // The gradient is laid once; only the connecting state replaces it.
    netButton_->layerBackground = primaryButtonPattern();
    netButton_->layerCornerRadius = kNetButtonRadius;
    setButtonTitle(usbButton_, L10n::connectByUsbMode.text(), kDetailSize, colorFromHexString(kUsbButtonColor));
    occupancyView_->hide();

    connect(netButton_, &RectButton::clicked, this,
            [this] { reportClick(&DiscoverCellView::discoverCellDidClickNetButton); });
    connect(usbButton_, &RectButton::clicked, this,
            [this] { reportClick(&DiscoverCellView::discoverCellDidClickUsbButton); });

    // Sized only once the children exist, because a resize runs layoutSubviews(), which moves each
    // of them. The direct call below is needed too: Qt holds back the resize event of a hidden
    // widget until it is shown.
    setGeometry(frame);
    layoutSubviews();
}

// Takes the signal as a member pointer, so both buttons share the one check for a camera.
void DiscoverCellView::reportClick(void (DiscoverCellView::*signal)(DiscoverCellView *))
{
    if (model)
        emit(this->*signal)(this);
}

void DiscoverCellView::configure(const std::optional<QVDiscoverModel> &camera)
{
    if (!camera)
        return;
    model = camera;
    // A reference, so the connect state written here and the one written by showOccupancy() land
    // in the same stored model.
    QVDiscoverModel &shown = *model;
    // Null while the camera has no LAN answer, so each use below tests it first.
    const CastResponseModel *reply = shown.udpModel.get();
    // A camera in use counts as occupied only while discoverState is 0. With isUsing 1 and
    // discoverState 2 the use is this computer's own, and the row shows it as connected instead.
    const bool occupied = reply && reply->isUsing == 1 && shown.discoverState == 0;
    const bool foundOverUsb = (shown.discoverType & kDiscoverTypeUsb) != 0;
    const bool foundOnLan = (shown.discoverType & kDiscoverTypeLan) != 0;

    nameLabel_->setText(shown.shortDeviceName());

    usbIconWidth_ = foundOverUsb ? kIconSize : 0;
    if (foundOverUsb) {
        ssidLabel_->setText(L10n::connectUsbList.text());
        if (const QVTk5Device *device = shown.hidDevice.data()) {
            // A camera on the USB cable is being charged.
            batteryLabel_->setText(percentText(device->battery()));
            updateBattery(device->battery(), true);
            updateSignal(device->rssi());
        }
        // Shows the buttons again and derives the connect state: without a LAN answer that is
        // NeedsReconfiguration. For a camera found both ways the LAN branch calls it once more and
        // decides.
        showOccupancy(false);
    }

    // Last, so a camera found both ways shows what its LAN answer says.
    wifiIconWidth_ = foundOnLan ? kIconSize : 0;
    if (foundOnLan) {
        ssidLabel_->setText(reply ? reply->ssid : QString());
        const int battery = reply ? reply->battery : 0;
        batteryLabel_->setText(percentText(battery));
        updateBattery(battery, reply && reply->charge != 0);
        // The cable picture goes in first and the signal may replace it: with both addresses and a
        // wifiRssi of 55 the row ends on rssi_level_2, with 101 it keeps the cable.
        if (reply && !reply->wiredIP.isEmpty())
            wifiImageView_->setImageName(QStringLiteral("device_list_line_link"));
        // A camera with a Wi-Fi address shows its signal, even when it has a cable too.
        if (reply && !reply->ip.isEmpty())
            updateSignal(reply->wifiRssi);
        showOccupancy(occupied);
    }

    // The discovery state overrides what the addresses gave; 0 leaves that result standing.
    if (shown.discoverState == 1)
        shown.connectState = QVDeviceConnectState::Connecting;
    else if (shown.discoverState == 2 || shown.discoverState == 3)
        shown.connectState = QVDeviceConnectState::Connected;

    usbImageView_->setHidden(!foundOverUsb);
    wifiImageView_->setHidden(!foundOnLan);
    // Comes after showOccupancy(), which shows the USB button for any free camera; this narrows it
    // to cameras found over USB and not yet connected.
    usbButton_->setHidden(!foundOverUsb || occupied || shown.connectState == QVDeviceConnectState::Connected);
    // Must follow the icon widths set above, since the link line is placed from them.
    layoutSubviews();
    updateConnectButton();
}

void DiscoverCellView::updateBattery(int level, bool charging)
{
    if (level > 100)
        return; // a value no camera means: the last good icon stays
    // One entry per band. There are four charging pictures for five bands, so 41-60 and 61-80
    // share charge_level_3.
    static const char *const chargingImages[] = {"charge_level_1", "charge_level_2", "charge_level_3",
                                                 "charge_level_3", "charge_level_4"};
    static const char *const plainImages[] = {"electricity_level_1", "electricity_level_2", "electricity_level_3",
                                              "electricity_level_4", "electricity_level_5"};
    // 20 or less, 21-40, 41-60, 61-80, 81-100.
    const int band = level <= 20 ? 0 : (level - 1) / 20;
    // The band is 0 to 4: 21 gives 20 / 20 = 1 and 100 gives 99 / 20 = 4. The separate case for 20
    // or less keeps the index from going negative, as -30 would give -31 / 20 = -1.
    batteryImageView_->setImageName(QLatin1String(charging ? chargingImages[band] : plainImages[band]));
}

void DiscoverCellView::updateSignal(int rssi)
{
    if (rssi > 100)
        return;
    // 30 is still the first level, 31 to 70 the second, 71 to 100 the third.
    const char *name = rssi <= 30 ? "rssi_level_1" : rssi <= 70 ? "rssi_level_2" : "rssi_level_3";
    wifiImageView_->setImageName(QLatin1String(name));
}

void DiscoverCellView::showOccupancy(bool occupied)
{
    occupancyView_->setVisible(occupied);
    usbButton_->setHidden(occupied);
    netButton_->setHidden(occupied);
    // An occupied camera keeps the connect state it came with; the addresses count only for a free
    // one.
    if (occupied || !model)
        return;
    // Either address lets the studio reach the camera; without one it needs a network first.
    const CastResponseModel *reply = model->udpModel.get();
    const bool reachable = reply && (!reply->ip.isEmpty() || !reply->wiredIP.isEmpty());
    model->connectState = reachable ? QVDeviceConnectState::NotConnected : QVDeviceConnectState::NeedsReconfiguration;
}

void DiscoverCellView::updateConnectButton()
{
    if (!model)
        return;
    // Indexed by the number of the connect state, so the order here must follow the values of
    // QVDeviceConnectState.
    static const LocalizedString titles[] = {L10n::cameraReconfigure, L10n::baseConnect, L10n::connectConnectingHint,
                                             L10n::baseDisconnect};
    // Unsigned, so a negative state becomes a huge number and the one test below rejects it as
    // well.
    const auto state = static_cast<unsigned>(model->connectState);
    if (state >= std::size(titles))
        return;
    setButtonTitle(netButton_, titles[state].text(), kTitleSize, Qt::white);
    if (model->connectState == QVDeviceConnectState::Connecting)
        netButton_->layerBackground = QBrush(colorFromHexString(connectingColor));
    netButton_->update();
}

void DiscoverCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void DiscoverCellView::layoutSubviews()
{
    // In a row 400 wide and 96 high the panel is 352 x 80. The connect button then starts at 352 -
    // 15 - 106 = 231 and the text ends at 223, leaving the name 135. The zero limits cover a row
    // smaller than its margins.
    bgView_->setGeometry(kPanelSide, kPanelTop, std::max(0, width() - 2 * kPanelSide),
                         std::max(0, height() - kPanelTop));
    const int panelWidth = bgView_->width();
    const int panelHeight = bgView_->height();

    cameraImageView_->setGeometry(kPictureInset, kPictureInset, kPictureSize, kPictureSize);
    const int buttonLeft = panelWidth - kButtonRight - kButtonWidth;
    netButton_->setGeometry(buttonLeft, kNetButtonTop, kButtonWidth, kNetButtonHeight);
    // The USB link takes the width its title needs (a longer translation grows it leftwards),
    // right-aligned under the connect button.
    const QFontMetrics usbMetrics(usbButton_->font());
    // A title 130 wide gives 138, so the link starts 32 left of the connect button and still ends
    // with it.
    const int usbWidth = std::max(kButtonWidth, usbMetrics.horizontalAdvance(usbButton_->text()) + kUsbTextInset);
    usbButton_->setGeometry(buttonLeft + kButtonWidth - usbWidth, kNetButtonTop + kNetButtonHeight + kUsbButtonGap,
                            usbWidth, kUsbButtonHeight);

    // Held at kTextLeft or more, so a narrow row gives the name a width of 0 and not a negative
    // one.
    const int textRight = std::max(kTextLeft, buttonLeft - kNameButtonGap);
    nameLabel_->setGeometry(kTextLeft, kPictureInset, textRight - kTextLeft, kNameHeight);
    const int batteryTop = kPictureInset + kNameHeight;
    batteryImageView_->setGeometry(kTextLeft, batteryTop, kIconSize, kIconSize);
    const int batteryTextLeft = kTextLeft + kIconSize + kIconTextGap;
    batteryLabel_->setGeometry(batteryTextLeft, batteryTop, std::max(0, textRight - batteryTextLeft), kIconSize);

    const int linkTop = batteryTop + kIconSize;
    usbImageView_->setGeometry(kTextLeft, linkTop, usbIconWidth_, kIconSize);
    // With no USB icon its width is 0 and the network icon slides into its place. The text after
    // them starts at 116 with one icon and at 140 with both.
    wifiImageView_->setGeometry(kTextLeft + usbIconWidth_, linkTop, wifiIconWidth_, kIconSize);
    const int ssidLeft = kTextLeft + usbIconWidth_ + wifiIconWidth_ + kIconTextGap;
    ssidLabel_->setGeometry(ssidLeft, linkTop, std::max(0, textRight - ssidLeft), kIconSize);

    // In a panel 80 high the band covers 50 to 80, over the link line at 49 to 73, so it has to be
    // raised above its siblings.
    occupancyView_->setGeometry(0, panelHeight - kOccupancyHeight, panelWidth, kOccupancyHeight);
    occupancyView_->raise();
}

} // namespace pravelo::connection
