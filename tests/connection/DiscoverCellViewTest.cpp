// The found-camera row filled from real discovery entries: icons by battery, charge and signal,
// the link icon, the connect state and its button, the occupied band and the USB button, and
// the clicks reported with the row.

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/RowModels.h"

#include "connection/DiscoverCellView.h"
#include "connection/OccupancyTipView.h"
#include "support/WidgetPicture.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/LayerView.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

using namespace pravelo::connection;
using namespace pravelo::devices;
using namespace pravelo::uikit;
using namespace pravelo::test;

namespace {

// Fills rows with made-up cameras and reads back their icon names, texts, geometry, hidden flags
// and pixels. A camera comes from lanCamera, from RowModels::usb, or from both when it is found on
// the network and on the cable; configure then derives the connect state that the button shows.
// Only the click test and the band check show the row, so the tests read isHidden, as isVisible is
// false for children of an unshown row. A row keeps some looks from an earlier fill, so case
// tables use a new row for each case unless that carry-over is what they test.
constexpr QRect kRowFrame(0, 0, 440, DiscoverCellView::kRowHeight);

// The colour the main button shows along its top, inside its rounded shape and above any title.
QColor netButtonFill(DiscoverCellView &row)
{
    // Magenta lies behind the row, so a clear pixel could not pass for a button colour.
    const QImage picture = pravelo::test::drawnOver(row, Qt::magenta);
    // mapTo turns a point in the button into one in the row. With the panel at (24, 16) and the
    // button at (271, 11) in it, the middle of the top edge, 2 down, is (348, 29).
    const QPoint inButton = row.netButton()->mapTo(&row, QPoint(row.netButton()->width() / 2, 2));
    return picture.pixelColor(inButton);
}

// Each test gets its own fixture, so models start fresh and outlive the rows a test declares as
// locals.
class DiscoverCellViewTest : public ::testing::Test {
protected:
    // `connectType` is how this computer is connected to the camera: 0 not at all, 1 over the
    // network, 2 over USB.
    QVDiscoverModel lanCamera(DiscoveryProfile profile = RowModels::answer(), int connectType = 0)
    {
        return models.lan(profile, connectType);
    }

    RowModels models;
};

TEST_F(DiscoverCellViewTest, ANewRowIsLaidOutAsDesignedAndShowsNoBand)
{
    DiscoverCellView row(kRowFrame);
    // The panel is placed in the row, and the parts below are placed in the panel: 392 is its
    // width, 80 its height.
    EXPECT_EQ(row.bgView()->geometry(), QRect(24, 16, 392, 80));
    EXPECT_EQ(row.bgView()->background().color(), colorFromHexString(DiscoverCellView::panelColor));
    EXPECT_EQ(row.cameraImageView()->geometry(), QRect(8, 8, 64, 64));
    EXPECT_EQ(row.cameraImageView()->imageName(), "scan_camera");
    EXPECT_EQ(row.netButton()->geometry(), QRect(392 - 15 - 106, 11, 106, 32));
    // The USB link: a line of any of the three scripts high, its title's width (at least the connect
    // button's) wide, right-aligned under it.
    const QRect usb = row.usbButton()->geometry();
    // right() is the last column inside the rectangle, hence the + 1: with right() at 376 the last
    // 106 columns start at 271. Only these are compared, so a longer title may widen the button to
    // the left.
    EXPECT_EQ(QRect(usb.right() - 106 + 1, usb.top(), 106, usb.height()), QRect(392 - 15 - 106, 53, 106, 18));
    EXPECT_GE(usb.width(), 106);
    // The band covers the lowest 30 of the panel's 80 pixels, where the USB button also lies.
    EXPECT_EQ(row.occupancyView()->geometry(), QRect(0, 50, 392, 30));
    EXPECT_EQ(row.nameLabel()->geometry().topLeft(), QPoint(88, 8));
    EXPECT_EQ(row.nameLabel()->height(), 17);
    EXPECT_EQ(row.batteryImageView()->geometry(), QRect(88, 25, 24, 24));
    EXPECT_EQ(row.batteryLabel()->x(), 88 + 24 + 4);
    EXPECT_EQ(row.batteryLabel()->geometry().right(), row.nameLabel()->geometry().right());
    // The icon of a row not yet filled. Later tests rely on it to tell that a value left the icon
    // alone.
    EXPECT_EQ(row.batteryImageView()->imageName(), "electricity_level_5");
    EXPECT_EQ(row.wifiImageView()->imageName(), "scan_wifi");
    EXPECT_EQ(row.usbImageView()->imageName(), "scan_usb");
    EXPECT_TRUE(row.occupancyView()->isHidden());
    EXPECT_TRUE(row.netButton()->text().isEmpty());
    EXPECT_EQ(row.usbButton()->text(), L10n::connectByUsbMode.text());
    EXPECT_FALSE(row.model.has_value());

    const QImage picture = pravelo::test::drawnOver(row, Qt::magenta);
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::magenta)) << "the row around the panel is clear";
    // This point lies 76 down in the panel, inside the band's area, so the panel colour here also
    // shows that the band is not drawn.
    EXPECT_EQ(picture.pixelColor(24 + 200, 16 + 76), colorFromHexString(DiscoverCellView::panelColor));
}

TEST_F(DiscoverCellViewTest, BatteryAndChargePickTheIconOfTheirBand)
{
    struct Case {
        int battery;
        int charge;
        const char *icon;
    };
    // Both edges of the bands are tried. On battery there are five icons, one for every 20
    // percent; while charging there are four, and 41 to 80 share one. So 80 gives
    // electricity_level_4 on battery but charge_level_3 on the cable. There is no lower limit: -1
    // falls in the first band.
    const Case cases[] = {
        {20, 0, "electricity_level_1"},  {21, 0, "electricity_level_2"}, {40, 0, "electricity_level_2"},
        {41, 0, "electricity_level_3"},  {60, 0, "electricity_level_3"}, {61, 0, "electricity_level_4"},
        {80, 0, "electricity_level_4"},  {81, 0, "electricity_level_5"}, {100, 0, "electricity_level_5"},
        {-1, 0, "electricity_level_1"},  {0, 1, "charge_level_1"},       {21, 1, "charge_level_2"},
        {41, 1, "charge_level_3"},       {80, 1, "charge_level_3"},      {81, 1, "charge_level_4"},
        {101, 0, "electricity_level_5"}, // a value no camera means: the new row's icon stays
    };
    for (const Case &c : cases) {
        DiscoverCellView row(kRowFrame);
        row.configure(lanCamera(RowModels::answer(c.battery, c.charge)));
        EXPECT_EQ(row.batteryImageView()->imageName(), c.icon) << c.battery << " charge " << c.charge;
        // The label shows the number as it came, even where the icon ignores it: 101 reads "101%".
        EXPECT_EQ(row.batteryLabel()->text(), QString::number(c.battery) + "%");
    }

    // The table cannot tell whether 101 keeps the icon or picks the fifth, as both look the same
    // in a new row. Here the row first shows a charging icon, and that one has to stay.
    DiscoverCellView row(kRowFrame);
    row.configure(lanCamera(RowModels::answer(50, 1)));
    row.configure(lanCamera(RowModels::answer(101, 0)));
    EXPECT_EQ(row.batteryImageView()->imageName(), "charge_level_3") << "above 100 keeps the previous icon";
}

TEST_F(DiscoverCellViewTest, SignalAndLinkPickTheNetworkIcon)
{
    struct Case {
        QString wifiAddress;
        QString wiredAddress;
        int rssi;
        const char *icon;
        QVDeviceConnectState state;
    };
    const auto reachable = QVDeviceConnectState::NotConnected;
    // Signal bands end at 30 and 70, with no lower limit. The signal counts only with a Wi-Fi
    // address: a wired address alone gives the link icon even at 90, and no address at all leaves
    // the starting icon and asks for reconfiguration.
    const Case cases[] = {
        {"192.168.1.40", "", 30, "rssi_level_1", reachable},
        {"192.168.1.40", "", 31, "rssi_level_2", reachable},
        {"192.168.1.40", "", 70, "rssi_level_2", reachable},
        {"192.168.1.40", "", 71, "rssi_level_3", reachable},
        {"192.168.1.40", "", -5, "rssi_level_1", reachable},
        {"192.168.1.40", "", 101, "scan_wifi", reachable}, // a value no camera means: unchanged
        {"", "10.0.0.7", 90, "device_list_line_link", reachable},
        {"192.168.1.40", "10.0.0.7", 90, "rssi_level_3", reachable}, // the Wi-Fi signal wins
        {"", "", 90, "scan_wifi", QVDeviceConnectState::NeedsReconfiguration},
    };
    for (const Case &c : cases) {
        DiscoveryProfile answer = RowModels::answer(80, 0, c.rssi);
        answer.controlAddress = c.wifiAddress;
        answer.wiredAddress = c.wiredAddress;
        DiscoverCellView row(kRowFrame);
        row.configure(lanCamera(answer));
        // Names the case in each failure message, since the loop runs the same checks for all of
        // them.
        const std::string label = c.wifiAddress.toStdString() + "/" + c.wiredAddress.toStdString() + " rssi " +
                                  std::to_string(c.rssi);
        EXPECT_EQ(row.wifiImageView()->imageName(), c.icon) << label;
        EXPECT_FALSE(row.wifiImageView()->isHidden()) << label;
        // configure writes the derived state into the row's own model, which is where the button
        // takes it from.
        EXPECT_EQ(row.model->connectState, c.state) << label;
        const LocalizedString title = c.state == reachable ? L10n::baseConnect : L10n::cameraReconfigure;
        EXPECT_EQ(row.netButton()->text(), title.text()) << label;
        EXPECT_EQ(row.ssidLabel()->text(), "StudioNet");
        EXPECT_EQ(row.nameLabel()->text(), "Desk Cam");
        EXPECT_TRUE(row.usbImageView()->isHidden());
        // Hiding alone would leave a gap; the width of 0 lets the name move up to 88 + 24 + 4 =
        // 116.
        EXPECT_EQ(row.usbImageView()->width(), 0);
        EXPECT_EQ(row.ssidLabel()->x(), 88 + 24 + 4) << "the network name follows the one link icon";
        EXPECT_TRUE(row.usbButton()->isHidden());
    }
}

TEST_F(DiscoverCellViewTest, ConnectStatesTitleTheButtonAndConnectingTurnsItGreyForGood)
{
    DiscoverCellView row(kRowFrame);
    row.configure(lanCamera());
    // Sampled before any connecting step, as the button does not get this colour back afterwards.
    const QColor gradient = netButtonFill(row);
    const QColor grey = colorFromHexString(DiscoverCellView::connectingColor);
    // If the two colours were equal, the loop below could not tell them apart.
    EXPECT_NE(gradient, grey);

    struct Step {
        unsigned state;
        LocalizedString title;
        bool grey;
    };
    // The order is the test: states 0, 1 and 3 run once before connecting and once after it. Their
    // titles change back each time, but the grey that state 2 brings stays.
    const Step steps[] = {
        {0, L10n::cameraReconfigure, false}, {1, L10n::baseConnect, false}, {3, L10n::baseDisconnect, false},
        {2, L10n::connectConnectingHint, true}, {1, L10n::baseConnect, true},  {3, L10n::baseDisconnect, true},
        {0, L10n::cameraReconfigure, true},
    };
    for (const Step &step : steps) {
        // The state is set directly and only the button is updated, because configure would derive
        // the state anew from the camera.
        row.model->connectState = static_cast<QVDeviceConnectState>(step.state);
        row.updateConnectButton();
        EXPECT_EQ(row.netButton()->text(), step.title.text()) << step.state;
        EXPECT_EQ(netButtonFill(row), step.grey ? grey : gradient) << step.state;
        EXPECT_TRUE(row.netButton()->isEnabled());
    }
    EXPECT_EQ(row.netButton()->font().pixelSize(), 14);
    EXPECT_EQ(row.netButton()->palette().color(QPalette::ButtonText), QColor(Qt::white));

    // A state outside 0-3 changes nothing, and neither does a row without a camera.
    row.model->connectState = static_cast<QVDeviceConnectState>(7);
    row.updateConnectButton();
    EXPECT_EQ(row.netButton()->text(), L10n::cameraReconfigure.text());
    DiscoverCellView empty(kRowFrame);
    empty.updateConnectButton();
    EXPECT_TRUE(empty.netButton()->text().isEmpty());
}

TEST_F(DiscoverCellViewTest, TheDiscoveryStateOverridesTheConnectState)
{
    Tk5OnUsb tk5(RowModels::tk5Profile());
    struct Case {
        int connectedAs;       // how the service finds this computer connected: 0, 1 network, 2 USB
        unsigned askedState;   // the owner's own mark, 1 = a network connection was asked for
        QVDeviceConnectState state;
        LocalizedString title;
        bool usbButton;
    };
    // The two numberings differ: connected over USB is 2 in both, but connected over the network
    // is 1 for the service and 3 as discoverState. The USB button stays on offer until a
    // connection exists, even while one is being made.
    const Case cases[] = {
        {0, 0, QVDeviceConnectState::NotConnected, L10n::baseConnect, true},
        {0, 1, QVDeviceConnectState::Connecting, L10n::connectConnectingHint, true},
        {2, 2, QVDeviceConnectState::Connected, L10n::baseDisconnect, false},
        {1, 3, QVDeviceConnectState::Connected, L10n::baseDisconnect, false},
    };
    for (const Case &c : cases) {
        QVDiscoverModel camera = RowModels::usb(tk5.device(), lanCamera(RowModels::answer(), c.connectedAs));
        // The owner's mark is set only on a camera that is not connected. For the others the model
        // already holds the state that came from the service, which the next line confirms.
        if (c.connectedAs == 0)
            camera.discoverState = c.askedState;
        ASSERT_EQ(camera.discoverState, c.askedState);
        DiscoverCellView row(kRowFrame);
        row.configure(camera);
        EXPECT_EQ(row.model->connectState, c.state) << c.askedState;
        EXPECT_EQ(row.netButton()->text(), c.title.text()) << c.askedState;
        EXPECT_EQ(row.usbButton()->isHidden(), !c.usbButton) << c.askedState;
        EXPECT_FALSE(row.netButton()->isHidden());
        if (c.askedState == 1)
            EXPECT_EQ(netButtonFill(row), colorFromHexString(DiscoverCellView::connectingColor));
    }
}

TEST_F(DiscoverCellViewTest, AnotherComputersCameraShowsTheBandInPlaceOfTheButtons)
{
    Tk5OnUsb tk5(RowModels::tk5Profile());
    DiscoveryProfile inUse = RowModels::answer();
    // isUsing does not say who uses the camera. It means another computer only when this one is
    // not connected, so the same answer gives a band for 0 and none for 1 and 2.
    inUse.isUsing = 1;

    struct Case {
        int connectedAs;
        bool band;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        DiscoverCellView row(kRowFrame);
        // The camera is on the cable too, so a hidden USB button is the band's doing and not for
        // want of a cable.
        row.configure(RowModels::usb(tk5.device(), lanCamera(inUse, c.connectedAs)));
        EXPECT_EQ(row.occupancyView()->isHidden(), !c.band) << c.connectedAs;
        EXPECT_EQ(row.netButton()->isHidden(), c.band) << c.connectedAs;
        if (c.band) {
            EXPECT_TRUE(row.usbButton()->isHidden());
            EXPECT_EQ(row.model->connectState, QVDeviceConnectState::NotConnected)
                << "an occupied camera keeps the state the USB side derived";
        }
    }

    // Free again and filled again: the band goes, both buttons come back.
    DiscoverCellView row(kRowFrame);
    row.configure(RowModels::usb(tk5.device(), lanCamera(inUse)));
    ASSERT_FALSE(row.occupancyView()->isHidden());
    row.configure(RowModels::usb(tk5.device(), lanCamera(RowModels::answer())));
    EXPECT_TRUE(row.occupancyView()->isHidden());
    EXPECT_FALSE(row.netButton()->isHidden());
    EXPECT_FALSE(row.usbButton()->isHidden());
    EXPECT_EQ(row.netButton()->text(), L10n::baseConnect.text());

    // The band itself, shown: the red text on the translucent blue strip.
    row.configure(RowModels::usb(tk5.device(), lanCamera(inUse)));
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    OccupancyTipView *band = row.occupancyView();
    EXPECT_EQ(band->textLabel()->text(), L10n::connectDeviceOccupy.text());
    EXPECT_EQ(band->iconView()->geometry(), QRect(13, 8, 13, 13));
    // Starts at 34, after the icon and its margins, and takes the remaining 358 up to the panel's
    // right edge.
    EXPECT_EQ(band->textLabel()->geometry(), QRect(13 + 13 + 8, 0, 392 - 34, 30));
    const QImage strip = pravelo::test::drawnOver(*band, Qt::black);
    const QColor blue = colorFromHexString(OccupancyTipView::bandColor);
    // Near the right end at the top, clear of the icon on the left.
    const QColor shown = strip.pixelColor(380, 2);
    // Over black a colour at 90 percent opacity keeps 0.9 of each channel, so 100 reads 90; 2 is
    // left for rounding.
    EXPECT_NEAR(shown.red(), blue.red() * 0.9, 2);
    EXPECT_NEAR(shown.blue(), blue.blue() * 0.9, 2);
}

TEST_F(DiscoverCellViewTest, AUsbOnlyCameraShowsItsVendorDeviceAsCharging)
{
    Tk5OnUsb tk5(RowModels::tk5Profile());
    // The texts and icons below follow from these two values, so the test stops here if the
    // helper's profile changes.
    ASSERT_EQ(tk5.device()->battery(), 57);
    ASSERT_EQ(tk5.device()->rssi(), 80);

    DiscoverCellView row(kRowFrame);
    row.configure(RowModels::usb(tk5.device()));
    EXPECT_EQ(row.nameLabel()->text(), "Desk Cam");
    EXPECT_EQ(row.batteryLabel()->text(), "57%");
    // 57 falls in the charging band from 41 to 80. The device gives no charge value here; being on
    // the cable decides it.
    EXPECT_EQ(row.batteryImageView()->imageName(), "charge_level_3") << "a camera on the cable is charging";
    EXPECT_EQ(row.ssidLabel()->text(), L10n::connectUsbList.text());
    EXPECT_FALSE(row.usbImageView()->isHidden());
    EXPECT_TRUE(row.wifiImageView()->isHidden());
    // The mirror of a camera on the network only: now the network icon gives up its width, and the
    // text again starts at 116.
    EXPECT_EQ(row.wifiImageView()->width(), 0);
    EXPECT_EQ(row.ssidLabel()->x(), 88 + 24 + 4);
    EXPECT_TRUE(row.occupancyView()->isHidden());
    EXPECT_EQ(row.model->connectState, QVDeviceConnectState::NeedsReconfiguration);
    EXPECT_EQ(row.netButton()->text(), L10n::cameraReconfigure.text());
    EXPECT_FALSE(row.usbButton()->isHidden());

    // Without a vendor device the battery is not known.
    DiscoverCellView plain(kRowFrame);
    plain.configure(RowModels::usb(nullptr));
    EXPECT_TRUE(plain.batteryLabel()->text().isEmpty());
    // With no battery value the icon is left as in a new row, so it says nothing about the charge.
    EXPECT_EQ(plain.batteryImageView()->imageName(), "electricity_level_5");
    EXPECT_FALSE(plain.usbButton()->isHidden());
}

TEST_F(DiscoverCellViewTest, ACameraFoundBothWaysShowsItsLanValues)
{
    Tk5OnUsb tk5(RowModels::tk5Profile());
    DiscoverCellView row(kRowFrame);
    // The two sides differ on purpose: 33 percent, not charging, signal 20 here, against 57 and 80
    // on the cable. Taking the USB values would give charge_level_3 and rssi_level_3 instead.
    row.configure(RowModels::usb(tk5.device(), lanCamera(RowModels::answer(33, 0, 20))));
    EXPECT_EQ(row.batteryLabel()->text(), "33%");
    EXPECT_EQ(row.batteryImageView()->imageName(), "electricity_level_2");
    EXPECT_EQ(row.ssidLabel()->text(), "StudioNet");
    EXPECT_EQ(row.wifiImageView()->imageName(), "rssi_level_1");
    EXPECT_FALSE(row.usbImageView()->isHidden());
    EXPECT_FALSE(row.wifiImageView()->isHidden());
    // Both icons take their 24 pixels, so the text starts at 88 + 24 + 24 + 4 = 140.
    EXPECT_EQ(row.ssidLabel()->x(), 88 + 24 + 24 + 4);
    EXPECT_EQ(row.model->connectState, QVDeviceConnectState::NotConnected);

    // Without an address on its LAN answer, the network icon keeps the USB side's signal.
    DiscoveryProfile noAddress = RowModels::answer();
    noAddress.controlAddress.clear();
    DiscoverCellView unplaced(kRowFrame);
    unplaced.configure(RowModels::usb(tk5.device(), lanCamera(noAddress)));
    // The vendor device reports 80, which is above 70 and so in the top band.
    EXPECT_EQ(unplaced.wifiImageView()->imageName(), "rssi_level_3");
    EXPECT_EQ(unplaced.model->connectState, QVDeviceConnectState::NeedsReconfiguration);
    EXPECT_EQ(unplaced.netButton()->text(), L10n::cameraReconfigure.text());
    EXPECT_FALSE(unplaced.usbButton()->isHidden());
}

TEST_F(DiscoverCellViewTest, ClicksReportTheRowOnlyOnceItHasACamera)
{
    Tk5OnUsb tk5(RowModels::tk5Profile());
    DiscoverCellView row(kRowFrame);
    // The row is shown and exposed first, so that the mouse events reach its buttons as real
    // clicks would.
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QSignalSpy net(&row, &DiscoverCellView::discoverCellDidClickNetButton);
    QSignalSpy usb(&row, &DiscoverCellView::discoverCellDidClickUsbButton);

    QTest::mouseClick(row.netButton(), Qt::LeftButton);
    // An empty point means the middle of the button, and 300 is the wait in milliseconds before
    // the click.
    QTest::mouseClick(row.usbButton(), Qt::LeftButton, {}, QPoint(), 300);
    EXPECT_EQ(net.count() + usb.count(), 0) << "a row without a camera reports nothing";

    row.configure(std::nullopt);
    EXPECT_FALSE(row.model.has_value());
    EXPECT_TRUE(row.netButton()->text().isEmpty());

    // Filled first, then given no camera: the earlier one has to stay, along with its button
    // title.
    row.configure(RowModels::usb(tk5.device(), lanCamera()));
    row.configure(std::nullopt);
    ASSERT_TRUE(row.model.has_value()) << "no camera changes nothing";
    EXPECT_EQ(row.netButton()->text(), L10n::baseConnect.text());

    QTest::mouseClick(row.netButton(), Qt::LeftButton, {}, QPoint(), 300);
    QTest::mouseClick(row.usbButton(), Qt::LeftButton, {}, QPoint(), 300);
    QTest::mouseClick(row.netButton(), Qt::LeftButton, {}, QPoint(), 300);
    // Two network clicks around one USB click: unequal counts would reveal signals that are
    // swapped or sent together.
    ASSERT_EQ(net.count(), 2);
    ASSERT_EQ(usb.count(), 1);
    // The signal carries the row itself, so a receiver that serves several rows can tell which one
    // was clicked.
    EXPECT_EQ(net.at(0).at(0).value<DiscoverCellView *>(), &row);
    EXPECT_EQ(usb.at(0).at(0).value<DiscoverCellView *>(), &row);
    EXPECT_EQ(row.model->connectState, QVDeviceConnectState::NotConnected) << "the row acts on nothing itself";
}

} // namespace
