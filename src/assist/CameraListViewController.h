#pragma once
// The camera page: one row per connected camera, in the connected-device service's order, rebuilt
// from the service's list at every add, remove, connect and disconnect notice. A click on a row
// puts its camera on air; a row's delete asks first and then deletes exactly that camera. The add
// button opens the camera search. The page also runs director mode on a one-second timer, spins
// a row while its camera restarts, tells the user when a camera's connection is lost (the camera
// went offline; its row's "Connect" brings it back), and at start tells the user how to allow the
// cameras' HID access when it is missing.
//
// Cameras are always found by identity in the service's snapshot, never by row number, so a
// rebuild in between never redirects an action to another camera.
//
// Threads: GUI thread only; the service's notices are signals of the GUI thread.

#include "assist/CameraListEnvironment.h"
#include "devices/QVTcpClient.h"
#include "uikit/BaseView.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QVBoxLayout;
class QScrollArea;

namespace pravelo::uikit {
class AlertView;
class RectButton;
} // namespace pravelo::uikit

namespace pravelo::assist {

class CameraListCellView;

class CameraListViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 104;
    static constexpr const char *kBackground = "#0D2534";

    explicit CameraListViewController(CameraListEnvironment environment = {}, QWidget *parent = nullptr);
    ~CameraListViewController() override;

    // Rebuilds every row from the service's list.
    void reloadData();
    const std::vector<CameraListCellView *> &rows() const { return rows_; }
    CameraListCellView *rowFor(const devices::QVDeviceEntity *camera) const;

    // A click on a row: its camera goes on air.
    void selectRow(CameraListCellView *row);
    // The director timer's tick.
    void directorChosen();
    int count() const { return count_; }
    // A row asks to delete its camera: the question, then the delete of that camera.
    void cameraListCellViewDidDelete(CameraListCellView *row);
    // The camera settings asked a camera to restart: its row spins and the camera reconnects
    // after the delay. A camera that is not listed changes nothing.
    void beginReconnect(devices::QVDeviceEntity *camera);
    // A listed camera's control connection ended with an error, or its reconnection failed: the
    // reconnection-failure dialog with the cause the connection ended with.
    void reconnectedFailure(devices::QVDeviceEntity *camera);
    // That dialog: its text, `cause` (when known) on a line under it, and its button that opens
    // the camera search once the dialog has gone.
    void showReconnectionFailure(const std::optional<devices::QVTcpError> &cause);
    // The add button: the camera search dialog.
    void showSearch();
    // The HID access check of start-up; the prompt follows after its delay when access is missing.
    void checkInputMonitoring();

    uikit::RectButton *addBtn() const { return addBtn_; }
    QTimer *directorTimer() const { return directorTimer_; }
    // The dialog the page opened last.
    uikit::AlertView *lastAlert() const;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildView();
    void addNotication();
    void retranslate();
    // Deletes `camera` when the service still lists it.
    void deleteCamera(const devices::EntityPtr &camera);
    uikit::AlertView *question(const QString &title, const QString &message, std::function<void()> confirm);

    std::shared_ptr<const CameraListEnvironment> env_;
    QScrollArea *scrollView_ = nullptr;
    QWidget *tableView_ = nullptr;
    QVBoxLayout *tableLayout_ = nullptr;
    uikit::RectButton *addBtn_ = nullptr;
    QTimer *directorTimer_ = nullptr;
    int count_ = 0;
    std::vector<CameraListCellView *> rows_;
    QPointer<uikit::AlertView> lastAlert_;
};

} // namespace pravelo::assist
