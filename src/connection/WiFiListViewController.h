#pragma once
// The Wi-Fi list of a camera attached by USB (520 x 480): it reads the camera's current network,
// lets it scan for its search window (8 s), and lists what it found in the camera's order, the
// computer's own network marked and the camera's network joined, followed by two rows for a hidden
// network (secured, then open). A row's button joins (at once for an open network, without a
// password for a remembered one, else through the join panel), or leaves the joined network. A
// join through the panel that succeeds is kept as the global manager's `netConfig` (memory only),
// which the search screens offer to the next camera. A menu switches to another camera attached by
// USB; unplugging this camera closes the list and its join sheet.
//
// Rows hold copies of the camera's entries; the list's own copy (`wifiArray()`) changes on the
// main thread only, from the camera's replies, which the camera delivers on the main thread. Every
// reply checks that the list, the camera and the row it was for still exist; a reply for rows that
// have since been read again does nothing. Nothing typed is logged; the join panel's password cap
// is 64.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

#include "connection/NetWorkConnectType.h"
#include "connection/PasswordView.h"
#include "connection/WiFiTool.h"
#include "devices/QVDiscoverModel.h"
#include "uikit/AlertView.h"
#include "devices/QVTk5WiFiModel.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pravelo::devices {
class DeviceServices;
class QVDiscoverService;
class QVTk5Device;
class StudioSettings;
class QVUsbDeviceManager;
} // namespace pravelo::devices

namespace pravelo::uikit {
class AlertView;
class AppImageView;
class RectButton;
class RectTextField;
class SpinningIconView;
} // namespace pravelo::uikit

namespace pravelo::connection {

class PasswordView;
class WiFiCellView;

struct WiFiListOptions {
    devices::QVDiscoverService *discoverService = nullptr; // the camera menu; empty menu when null
    devices::QVUsbDeviceManager *usbManager = nullptr;     // removal notices; none when null
    devices::StudioSettings *globalManager = nullptr;      // where a panel join is remembered
    std::chrono::milliseconds leaveDelay{1000};            // a left network shows as left after this
    std::chrono::milliseconds computerNetworkWait = WiFiTool::kDefaultWait; // bound of the NetworkManager question

    // The studio's services, remembering joins in `settings`.
    static WiFiListOptions studio(devices::StudioSettings &settings, devices::DeviceServices &devices);
};

class WiFiListViewController : public QWidget {
    Q_OBJECT
public:
    using Options = WiFiListOptions;
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 480;
    static constexpr int kMenuItemWidth = 472;
    static constexpr double kSpinSecondsPerTurn = 2.0;

    // Builds the screen for this camera and starts reading its list.
    explicit WiFiListViewController(const devices::QVDiscoverModel &camera, Options options, QWidget *parent = nullptr);
    ~WiFiListViewController() override;

    // Opens the list of this camera in a new dialog (back button, no buttons) and returns it.
    static WiFiListViewController *showFor(const devices::QVDiscoverModel &camera, Options options);

    // The dialog that shows the list; the list closes it when its camera is unplugged.
    QPointer<uikit::AlertView> superView;

    const std::optional<devices::QVDiscoverModel> &currentModel() const { return currentModel_; }
    const QList<devices::QVTk5WiFiModel> &wifiArray() const { return wifiArray_; }
    uikit::AlertView *psAlertView() const;
    PasswordView *passwordPanel() const;
    QList<WiFiCellView *> rows() const { return rows_; }
    uikit::RectButton *devicesButton() const { return devicesButton_; }
    QScrollArea *tableView() const { return tableView_; }
    uikit::RectButton *refreshButton() const { return refreshButton_; }
    uikit::SpinningIconView *refreshImageView() const { return refreshImageView_; }

    // Reads the current network and then the list of the current camera.
    void loadData();
    // "connectSearchAgain": empties the rows at once and reads again.
    void searchAgain();
    // Makes the camera named `deviceName` of the discovery list the one later actions go to.
    void chooseCamera(const QString &deviceName);
    // What a row's button asks for (also the rows' connectTap).
    void connectTap(WiFiCellView *cell, NetWorkConnectType type);

signals:
    // The rows of a reading are shown.
    void rowsShown();

private:
    void buildView();
    void showCameraMenu();
    void startSpinning();
    // The camera asked has ended its scan: its list, marked, becomes the rows.
    void listArrived(const devices::QVTk5Device &device);
    void showCameraName(const QString &name);
    void reloadData();
    void reloadRow(qsizetype index);
    devices::QVTk5Device *camera() const;
    // Joins the entry at `index` without asking: with its listed values and no password.
    void joinDirectly(qsizetype index, bool remembered);
    void openJoinPanel(qsizetype index);
    void leave(qsizetype index);
    // The entry becomes the joined one; the camera's entries that were joined become remembered.
    void markJoined(qsizetype index);
    void usbDeviceRemoved();
    // True while the entry at `index` is still the one of reading `reading`.
    bool entryLives(quint64 reading, qsizetype index) const;

    Options options_;
    std::optional<devices::QVDiscoverModel> currentModel_;
    QList<devices::QVTk5WiFiModel> wifiArray_;
    QList<WiFiCellView *> rows_;
    quint64 reading_ = 0; // counts the readings; a reply of an older one finds its rows gone
    QPointer<uikit::AlertView> psAlertView_;
    QPointer<PasswordView> passwordPanel_;

    uikit::RectTextField *titleLabel_ = nullptr;
    QLabel *tipLabel_ = nullptr;
    uikit::RectButton *devicesButton_ = nullptr;
    uikit::RectTextField *deviceNameLabel_ = nullptr;
    uikit::AppImageView *pullDown_ = nullptr;
    uikit::RectButton *refreshButton_ = nullptr;
    uikit::SpinningIconView *refreshImageView_ = nullptr;
    uikit::RectTextField *listLabel_ = nullptr;
    QScrollArea *tableView_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
};

} // namespace pravelo::connection
