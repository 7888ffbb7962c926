#pragma once
// One row of the list of found cameras: the camera's short name, how it was found (USB icon,
// network icon), its battery and charge, its Wi-Fi signal or wired link, the network it is on, a
// main button titled by its connect state and a text button that offers USB. While another
// computer uses the camera, the row shows the occupied band instead of both buttons.
//
// The row decides nothing about connecting: each click is reported with the row itself, and the
// owner acts on the row's model. Filling the row does write the model's connect state (from the
// LAN answer's addresses, then from the discovery state), and the owner relies on that value.
//
// The owner makes a row per list position (96 high), stores the camera in `model`, calls
// configure() and connects the two click signals. Main thread only.

#include <QWidget>

#include <optional>

#include "devices/QVDiscoverModel.h"

namespace pravelo::uikit {
class AppImageView;
class LayerView;
class RectButton;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::connection {

class OccupancyTipView;

class DiscoverCellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 96;
    static constexpr const char *panelColor = "#072734";
    static constexpr const char *connectingColor = "#49515D";

    explicit DiscoverCellView(const QRect &frame = {}, QWidget *parent = nullptr);

    // The camera shown; the owner stores it here and may change its connect state (then calls
    // updateConnectButton()).
    std::optional<devices::QVDiscoverModel> model;

    // Stores the camera in `model` and fills the row from it; no camera changes nothing.
    void configure(const std::optional<devices::QVDiscoverModel> &camera);
    // The battery icon for a charge in percent: above 100 keeps the icon, below 0 counts as 0.
    void updateBattery(int level, bool charging);
    // The network icon for a signal of 0-100: above 100 keeps the icon, below 0 counts as 0.
    void updateSignal(int rssi);
    // Shows the occupied band in place of both buttons, or hides it and derives the model's
    // connect state from the LAN answer's addresses.
    void showOccupancy(bool occupied);
    // Titles the main button by the model's connect state; nothing without a model or for a state
    // outside 0-3. The connecting state turns the button flat grey for the rest of the row's life.
    void updateConnectButton();

    uikit::LayerView *bgView() const { return bgView_; }
    uikit::AppImageView *cameraImageView() const { return cameraImageView_; }
    uikit::RectTextField *nameLabel() const { return nameLabel_; }
    uikit::RectTextField *batteryLabel() const { return batteryLabel_; }
    uikit::AppImageView *usbImageView() const { return usbImageView_; }
    uikit::AppImageView *wifiImageView() const { return wifiImageView_; }
    uikit::AppImageView *batteryImageView() const { return batteryImageView_; }
    uikit::RectTextField *ssidLabel() const { return ssidLabel_; }
    uikit::RectButton *netButton() const { return netButton_; }
    uikit::RectButton *usbButton() const { return usbButton_; }
    OccupancyTipView *occupancyView() const { return occupancyView_; }

signals:
    // A click on the main button, respectively the USB button, of a row that has a camera.
    void discoverCellDidClickNetButton(pravelo::connection::DiscoverCellView *cell);
    void discoverCellDidClickUsbButton(pravelo::connection::DiscoverCellView *cell);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSubviews();
    // Only a row with a camera reports a click: its owner reads the camera from it.
    void reportClick(void (DiscoverCellView::*signal)(DiscoverCellView *));

    uikit::LayerView *bgView_;
    uikit::AppImageView *cameraImageView_;
    uikit::RectTextField *nameLabel_;
    uikit::AppImageView *batteryImageView_;
    uikit::RectTextField *batteryLabel_;
    uikit::AppImageView *usbImageView_;
    uikit::AppImageView *wifiImageView_;
    uikit::RectTextField *ssidLabel_;
    uikit::RectButton *netButton_;
    uikit::RectButton *usbButton_;
    OccupancyTipView *occupancyView_;
    // The link icons' widths: 24 while the camera was found that way, 0 otherwise.
    int usbIconWidth_ = 0;
    int wifiIconWidth_ = 0;
};

} // namespace pravelo::connection
