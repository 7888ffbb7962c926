#pragma once
// The editor of a custom RTMP target: a name, a server address and a stream key. It creates a
// target (from the custom entry or a delivered service), edits one in place, or hands the address
// straight to the current camera, which then streams to that server by itself.
//
// Two layouts, chosen by the service's name: a named service (every delivered one) gets the free
// layout of three fields; a nameless one the server layout, a menu of the service's servers and
// the key field. Saving from the server layout takes the name and address from the chosen server.
//
// Only rtmp:// and rtmps:// push addresses are stored, and only rtmp:// ones are sent to a camera;
// anything else is refused with a toast. The camera's answer is handled on the GUI thread; an
// answer that comes after the loading time-out still marks the camera as streaming (it does) and
// touches no dialog. A direct start the camera refuses, leaves unanswered or cannot be sent is
// told by the camera's own failure alert (it names the camera and what to do), and the editor
// stays open for another try.
//
// Threads: GUI thread only.

#include "devices/CameraAnswer.h"
#include "live/LiveDialogs.h"
#include "live/LivePlatformChoseInfo.h"
#include "uikit/BaseView.h"

#include <QJsonObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace pravelo::devices {
class QVTcpDevice;
}
namespace pravelo::uikit {
class BaseButton;
class CustomButton;
} // namespace pravelo::uikit

namespace pravelo::live {

class LivePlatformsManager;

class LivePlatformRtmpEditView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 470;
    static constexpr int kNameLimit = 40; // characters as the user sees them
    static constexpr std::chrono::milliseconds kLoadingTimeout{30000};
    static constexpr int kStartDirectLiveCode = 11028;
    static constexpr int kSuccessCode = 32;

    // The camera a direct live start goes to: its control connection (none while it is not
    // connected), how to mark it as streaming by itself, and how to tell the user that its start
    // failed. Installed by the camera settings; none until then.
    struct Camera {
        QPointer<devices::QVTcpDevice> tcpDevice;
        std::function<void(bool living)> setDeviceLiving;
        std::function<void(devices::CameraAnswer)> tellStartFailed;
    };
    using CurrentCamera = std::function<std::optional<Camera>()>;
    static void setCurrentCamera(CurrentCamera currentCamera);

    // Targets are stored in `manager`, which outlives the view.
    explicit LivePlatformRtmpEditView(LivePlatformsManager &manager, bool deviceLiving = false,
                                      QWidget *parent = nullptr);
    ~LivePlatformRtmpEditView() override;

    // How notices are shown; the interface's toasts unless set before loadData().
    void setDialogs(LiveDialogs *dialogs) { dialogs_ = dialogs; }

    bool edit = false;
    bool deviceLiving = false;
    std::optional<LivePlatformListInfo> platformModel;
    LivePlatformChoseInfoPtr editInfo;
    // How long a direct live start waits for the camera; kLoadingTimeout in the product.
    std::chrono::milliseconds loadingTimeout = kLoadingTimeout;

    // Prepares the record (a new target when editInfo is empty) and builds the layout.
    void loadData();
    // Stores the target and closes the dialog: true. Refused (a toast says why): false.
    bool saveRtmpInfo();
    // Sends the address to the current camera; on its success closes the dialog and calls
    // `completion` with true. Without a current camera an alert says so and nothing is sent.
    void startDeviceDirectLive(std::function<void(bool)> completion = {});

    // The value of the direct live command for an address.
    static QJsonObject directLiveValue(const QString &pushAddress);
    // Opens an http(s) page in the browser; anything else opens nothing (false).
    static bool openStreamKeyLink(const QString &link);

    // What the server menu does when server `index` is chosen.
    void chooseServer(int index);

    QLineEdit *rtmpNameTF() const { return rtmpNameTF_; }
    QLineEdit *rtmpURLTF() const { return rtmpURLTF_; }
    QLineEdit *keyTF() const { return keyTF_; }
    uikit::BaseButton *seletctServeBtn() const { return seletctServeBtn_; }
    uikit::CustomButton *getKeyBtn() const { return getKeyBtn_; }
    bool usesServerLayout() const { return serverLayout_; }

private:
    struct DirectStart; // one start's state, shared by its time-out and its answer

    void setupServerUI();
    void setupCustomUI();
    void bindActions();
    void limitName();
    QLabel *heading(const QString &text, int top, int fontSize = 14);
    // The name, server and key of the target as the layout holds them.
    QString typedName() const;
    QString typedServer() const;
    void showFail(const QString &message) const;
    void onDirectLiveAnswer(const std::shared_ptr<DirectStart> &start, const QJsonObject &answer);

    LivePlatformsManager &manager_;
    LiveDialogs *dialogs_ = nullptr;
    QLineEdit *rtmpNameTF_;
    QLineEdit *rtmpURLTF_;
    QLineEdit *keyTF_;
    uikit::BaseButton *seletctServeBtn_;
    uikit::CustomButton *getKeyBtn_;
    bool serverLayout_ = false;
    bool limiting_ = false;
};

} // namespace pravelo::live
