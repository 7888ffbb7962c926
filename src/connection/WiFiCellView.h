#pragma once
// One row of a USB camera's Wi-Fi list (64 high): the network icon, the name and band, and at the
// right the markers that apply (this computer's network, "saved", a padlock) beside one button
// titled by the join state. The row decides nothing: a click on its button is reported with the
// row and its NetWorkConnectType, as it was when the row was last configured; a disabled button
// (joining) reports nothing. Absent markers take no width, so the others stay by the button.
//
// The owner makes a row per entry, connects connectTap and calls configure(). Main thread only.

#include <QWidget>

#include <optional>

#include "connection/NetWorkConnectType.h"
#include "devices/QVTk5WiFiModel.h"

namespace pravelo::uikit {
class AppImageView;
class RectButton;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::connection {

class WiFiCellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kComputerIconWidth = 96;
    static constexpr const char *separatorColor = "#01446A";

    explicit WiFiCellView(QWidget *parent = nullptr);

    // Keeps the entry and fills the row from it.
    void configure(const devices::QVTk5WiFiModel &wifiModel);

    const std::optional<devices::QVTk5WiFiModel> &wifiModel() const { return wifiModel_; }
    NetWorkConnectType connectType() const { return connectType_; }
    bool isLocked() const { return isLocked_; }

    uikit::AppImageView *wifiIcon() const { return wifiIcon_; }
    uikit::AppImageView *computerIcon() const { return computerIcon_; }
    uikit::AppImageView *lockIcon() const { return lockIcon_; }
    uikit::RectTextField *ssidLabel() const { return ssidLabel_; }
    uikit::RectTextField *channelLabel() const { return channelLabel_; }
    uikit::RectTextField *savedLabel() const { return savedLabel_; }
    uikit::RectButton *connnectButton() const { return connnectButton_; }

signals:
    void connectTap(pravelo::connection::WiFiCellView *cell, pravelo::connection::NetWorkConnectType type);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSubviews();
    static int savedTagWidth();

    uikit::AppImageView *wifiIcon_;
    uikit::AppImageView *computerIcon_;
    uikit::AppImageView *lockIcon_;
    uikit::RectTextField *ssidLabel_;
    uikit::RectTextField *channelLabel_;
    uikit::RectTextField *savedLabel_;
    uikit::RectButton *connnectButton_;
    QWidget *separator_;
    std::optional<devices::QVTk5WiFiModel> wifiModel_;
    NetWorkConnectType connectType_ = NetWorkConnectType::connectTypeSetUp;
    bool isLocked_ = true;
    int lockWidth_ = 16;
    int savedWidth_ = 0;
    int computerWidth_ = 40;
};

} // namespace pravelo::connection
