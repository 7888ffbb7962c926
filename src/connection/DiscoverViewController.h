#pragma once
// The list of found cameras (440 x 552), in a dialog the search screen opens once the search has
// found one: free cameras and cameras found only over USB first, then cameras another computer
// uses, each group in discovery order; the title counts every entry. From a row the user connects
// a network camera (answering its access-password gate), connects a USB camera (then is told when
// the computer's camera or microphone access is missing), gives a USB camera on no network the
// Wi-Fi a camera last joined (or opens its Wi-Fi list), or removes a connected camera. When the
// discovery list becomes empty the screen closes its dialog and a new search dialog opens.
//
// Main thread only. Every reply, notice and delayed step checks that the screen, its dialogs, the
// panel and the device still exist and does only the steps left. A typed access password is sent
// only over the camera's pinned control connection, stored in the SecretStore under
// QVTcpDevice::accessPasswordKey(deviceName) only once the camera accepted it, and never logged.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "connection/WiFiListViewController.h"
#include "devices/QVDiscoverModel.h"
#include "uikit/AlertView.h"

class QScrollArea;
class QVBoxLayout;

namespace pravelo::platform {
class SecretStore;
}

namespace pravelo::devices {
class DeviceServices;
class QVConnectedService;
class QVTcpDevice;
} // namespace pravelo::devices

namespace pravelo::uikit {
class AlertView;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::connection {

class DiscoverCellView;
class MediaPermissionCheck;
class PasswordView;

struct DiscoverOptions {
    devices::QVConnectedService *connectedService = nullptr;
    platform::SecretStore *secrets = nullptr;            // a store of the screen's own when null
    std::shared_ptr<const MediaPermissionCheck> permissions; // none asked when null
    WiFiListOptions wifi;                                // discovery, USB manager, global manager
    std::chrono::milliseconds passwordAnswerLimit{30000};
    std::chrono::milliseconds permissionCheckDelay{1000};
    std::chrono::milliseconds removedReloadDelay{200};
    std::chrono::milliseconds newSearchDelay{100};
    // Opens a new search dialog (the search screen sets it).
    std::function<void()> openSearchDialog;

    // The studio's cameras and services, remembering joins in `settings`.
    static DiscoverOptions studio(devices::StudioSettings &settings, devices::DeviceServices &devices);
};

class DiscoverViewController : public QWidget {
    Q_OBJECT
public:
    using Options = DiscoverOptions;
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 552;

    explicit DiscoverViewController(Options options, QWidget *parent = nullptr);
    ~DiscoverViewController() override;

    // The dialog that shows the screen; cleared by its close handler.
    QPointer<uikit::AlertView> superView;

    // Rebuilds the rows from the discovery list (an empty list closes the screen once); nothing
    // before the screen has been shown.
    void reloadDevices();
    void updateTitle(int count);
    // The row actions.
    void discoverCellDidClickNetButton(DiscoverCellView *cell);
    void discoverCellDidClickUsbButton(DiscoverCellView *cell);
    // The access-password gate of a connecting network camera.
    void showPasswordPanel(devices::QVTcpDevice *device);
    void checkMediaPermissions();

    int deviceCount() const { return deviceCount_; }
    const QList<devices::QVDiscoverModel> &dataArr() const { return dataArr_; }
    QList<DiscoverCellView *> rows() const { return rows_; }
    uikit::RectTextField *titleLabel() const { return titleLabel_; }
    uikit::AlertView *directlyAlert() const { return directlyAlert_; }

signals:
    // A dialog this screen opened: the saved-Wi-Fi prompt, a Wi-Fi list, a password dialog or a
    // permission dialog (for the owner's and the tests' eyes).
    void dialogOpened(pravelo::uikit::AlertView *dialog);

protected:
    // The first showing makes the first reload; nothing is reloaded before it.
    void showEvent(QShowEvent *event) override;

private:
    void buildView();
    void connectOverNetwork(DiscoverCellView *cell);
    void removeCamera(DiscoverCellView *cell);
    void setUpWifi(DiscoverCellView *cell);
    void showWiFiList(const devices::QVDiscoverModel &model);
    void showPermissionAlert(const QString &message, const QUrl &pane);
    void passwordAnswered(QPointer<devices::QVTcpDevice> device, QPointer<uikit::AlertView> dialog,
                          QPointer<PasswordView> panel, const QString &password, const QJsonObject &answer);
    void storeAccessPassword(const QString &deviceName, const QString &password);

    Options options_;
    int deviceCount_ = -1;
    QList<devices::QVDiscoverModel> dataArr_;
    QList<DiscoverCellView *> rows_;
    QPointer<uikit::AlertView> directlyAlert_;
    bool closing_ = false;
    bool appeared_ = false;

    uikit::RectTextField *titleLabel_ = nullptr;
    uikit::RectTextField *tipLabel_ = nullptr;
    QScrollArea *tableView_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
};

} // namespace pravelo::connection
