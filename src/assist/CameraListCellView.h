#pragma once
// One row of the camera page: a connected camera's live thumbnail with its link, battery,
// SD-recording and direct-live icons, its short name, and either the online panel (screen-off
// switch, image settings, camera settings, the more menu) or, while its control connection is
// down, the offline panel (delete, connect). A blue border marks the camera on air.
//
// The row acts on its own camera only: the one it was configured with, held weakly; once the
// camera is gone every action does nothing. It asks its owner to delete the camera through
// deleteRequested; the owner asks the user and deletes.
//
// Threads: a widget of the GUI thread. The camera hands it every decoded picture on the camera's
// delivery thread ("device.entity"); the thumbnail feed converts it there through the rendering
// service into the video view's one-slot mailbox, which posts at most one pending repaint. No
// widget is touched off the GUI thread. Camera replies arrive on the GUI thread (the session's).

#include "assist/CameraListEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QVariantAnimation;

namespace pravelo::uikit {
class AlertView;
class AppImageView;
class LayerView;
class PopoverView;
class RectButton;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::assist {

class CameraFeedLink;

class CameraListCellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 324;
    static constexpr int kHeight = 104;
    static constexpr int kMenuItemWidth = 120;
    static constexpr const char *kChosenBorder = "#3BABF5";
    static constexpr int kStopDirectLiveCode = 11029;
    static constexpr int kDirectLiveStateCode = 11030;
    static constexpr int kSdRecordStateCode = 12004;

    explicit CameraListCellView(std::shared_ptr<const CameraListEnvironment> environment, QWidget *parent = nullptr);
    ~CameraListCellView() override;

    // Binds the row to its camera once: frames, icons, online or offline, and the camera's own
    // live state (11030). Nothing without a camera.
    void configure(const devices::EntityPtr &device);
    // The row's camera while the service still lists it; none once it was deleted.
    devices::EntityPtr deviceEntity() const;

    bool isConnected() const { return isConnected_; }
    // The connection-state update; offline also clears the camera's direct-live flag and, when
    // this camera is on air, moves the output to the next usable camera.
    void setIsConnected(bool connected);

    void startRefreshAnimation();
    // The reconnect ended (it failed): the refresh mark stands still again.
    void stopRefreshAnimation();
    bool isRefreshing() const;

    // Reads the camera's reported state again and updates the icons and the border.
    void refreshState();

    // --- actions (GUI thread); each does nothing once the camera is gone
    void switchScreen();
    void openImageSettings();
    void openCameraSettings();
    uikit::PopoverView *showMoreMenu();
    // What choosing entry `index` of the more menu does.
    void chooseMoreEntry(int index);
    void switchDirectLive();
    void reconnectDevice();

    // --- what the row shows (tests and screenshots)
    uikit::RectButton *switchBtn() const { return switchBtn_; }
    uikit::RectButton *imageBtn() const { return imageBtn_; }
    uikit::RectButton *carmeraBtn() const { return carmeraBtn_; }
    uikit::RectButton *moreBtn() const { return moreBtn_; }
    uikit::RectButton *connectBtn() const { return connectBtn_; }
    uikit::RectButton *deleteBtn() const { return deleteBtn_; }
    uikit::RectTextField *nameTextField() const { return nameTextField_; }
    QString linkImage() const;
    QString batteryImage() const;
    bool cardShown() const;
    bool livingShown() const;
    bool offlineMaskShown() const;
    bool onlinePanelShown() const;
    QColor borderColor() const;
    QWidget *thumbnail() const { return videoView_; }
    // Pictures the thumbnail has been handed so far.
    std::uint64_t thumbnailFrames() const;
    // The dialog the row opened last (a question or the live chooser).
    uikit::AlertView *lastAlert() const;

    // The menu entries for a camera: "liveDirect" or "liveStopDirect", then "baseDelete".
    static QStringList moreMenuKeys(bool deviceLiving);

signals:
    void deleteRequested(pravelo::assist::CameraListCellView *row);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildCard();
    void buildConnectView();
    void buildDisconnectView();
    void retranslate();
    void readDirectLiveState(const devices::EntityPtr &camera);
    void updateBattery(int battery, bool charging);
    void updateBorder(bool chosen);
    // Only the camera on air moves the output.
    void moveOutputIfOnAir(const devices::EntityPtr &camera);
    void stopDirectLive(const devices::EntityPtr &camera);
    void stopSdRecordThenLive(const devices::EntityPtr &camera);
    void showLiveChooser(const devices::EntityPtr &camera);

    std::shared_ptr<const CameraListEnvironment> env_;
    std::weak_ptr<devices::QVDeviceEntity> device_;
    std::unique_ptr<CameraFeedLink> feed_; // the thumbnail joined to this row's camera
    bool isConnected_ = true;

    uikit::LayerView *bgView_ = nullptr;
    QWidget *connectView_ = nullptr;
    QWidget *disconnectView_ = nullptr;
    QWidget *videoView_ = nullptr;
    uikit::AppImageView *videoOfflieView_ = nullptr;
    uikit::RectTextField *nameTextField_ = nullptr;
    uikit::RectTextField *nameLabel_ = nullptr;
    uikit::RectTextField *disconnectLabel_ = nullptr;
    uikit::RectButton *switchBtn_ = nullptr;
    uikit::RectButton *imageBtn_ = nullptr;
    uikit::RectButton *carmeraBtn_ = nullptr;
    uikit::RectButton *moreBtn_ = nullptr;
    uikit::RectButton *connectBtn_ = nullptr;
    uikit::RectButton *deleteBtn_ = nullptr;
    uikit::AppImageView *wifiImage_ = nullptr;
    uikit::AppImageView *powerImage_ = nullptr;
    uikit::AppImageView *cardImage_ = nullptr;
    uikit::AppImageView *livingImage_ = nullptr;
    uikit::AppImageView *refreshImageView_ = nullptr;
    QVariantAnimation *rotation_ = nullptr;
    QPointer<uikit::AlertView> lastAlert_;
};

} // namespace pravelo::assist
