#pragma once
// The one object through which the camera-settings pages change a camera, and the one that fills
// every connecting camera's models with the camera's settings.
//
// Listening side: observeDeviceConnected(service) (once, at start-up) follows the connected-device
// service's connected notice. For each connected camera, whichever the user looks at: a network
// camera is read over its control connection (NetworkReadOut) and the handlers of its pushed
// notices are installed (CameraNotices); a USB camera is read from its vendor HID device
// (UsbSettings). A network camera's every (re)connection repeats both.
//
// Sending side: the pages hand a command code and a value dictionary. A network camera gets the
// numbered command (message type 6) with the dictionary's entries; a USB camera the vendor HID
// operation of the code, its argument read from the models (the page writes the model first;
// codes without an operation send nothing). The device forms address the camera a page was built
// for; the forms without one address `currentDevice`, which the assist panel's rows set before they
// open a dialog and which nothing clears. Without a camera nothing is sent and no completion runs.
// A command whose answer counts ends exactly once (devices/CameraAnswer.h): confirmed only by an
// integer "code" 32, refused by any other reply, silent when none comes within the limit,
// unreachable without an open control connection.
//
// Threads: main thread. Connected notices from elsewhere are carried there before a model is
// written; the control connection and the HID device deliver there.

#include "camerasettings/CameraNotices.h"
#include "devices/CameraAnswer.h"
#include "devices/QVConnectedService.h"
#include "devices/QVSocketMessage.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace pravelo::platform {
class SecretStore;
}

namespace pravelo::camerasettings {

class CameraSettingManager : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(devices::CameraAnswer answer)>;

    static constexpr std::chrono::milliseconds kDeviceInfoDelay{500};

    struct Environment {
        // Who forgets a reset camera; none when null (observeDeviceConnected names it later).
        devices::QVConnectedService *service = nullptr;
        // Whether the studio is live, or records (the jobs' `living` and `recording`); not when
        // empty.
        std::function<bool()> living;
        std::function<bool()> recording;
        // Stop the studio's live stream and its recordings (the jobs' `stopLiving` and
        // `stopRecording`); nothing to stop when empty.
        std::function<void()> stopLiving;
        std::function<void()> stopRecording;
        // Where cameras' access passwords are kept; a store of the manager's own when null.
        platform::SecretStore *secrets = nullptr;
        std::chrono::milliseconds deviceInfoDelay = kDeviceInfoDelay;
        // How long a command whose answer counts waits for it before it counts as silent.
        std::chrono::milliseconds answerLimit = devices::kCameraAnswerLimit;
    };

    CameraSettingManager();
    explicit CameraSettingManager(Environment environment, QObject *parent = nullptr);
    ~CameraSettingManager() override;

    // Follows the connected and removal notices of `service` from now on, and it forgets a reset
    // camera; a second call changes nothing.
    void observeDeviceConnected(devices::QVConnectedService &service);
    // What a connected notice does for its camera (a null one is ignored).
    void handleDeviceConnected(devices::QVDeviceEntity *camera);

    const devices::EntityPtr &currentDevice() const { return currentDevice_; }
    void setCurrentDevice(devices::EntityPtr camera) { currentDevice_ = std::move(camera); }

    void sendSetting(devices::QVMsgCode code, const QJsonObject &value);
    void sendSetting(const devices::EntityPtr &camera, devices::QVMsgCode code, const QJsonObject &value);
    // 11006 with the dictionary's entries (it holds the password: never logged).
    void setAccessPassword(const QJsonObject &value, Completion completion);
    void setAccessPassword(const devices::EntityPtr &camera, const QJsonObject &value, Completion completion);
    // 11023 {"openStreamState": state, "openStreamAddress": address}.
    void setOpenStreamAddress(int state, const QString &address, Completion completion);
    void setOpenStreamAddress(const devices::EntityPtr &camera, int state, const QString &address,
                              Completion completion);
    // A command of type 6 to a network camera whose answer counts: the completion runs once with
    // how it ended, after the environment's answer limit at the latest (or `limit`, for a command
    // the camera takes longer over). A USB camera or a null one gets nothing and the completion
    // never runs.
    void request(const devices::EntityPtr &camera, devices::QVMsgCode code, const QJsonObject &value,
                 Completion completion);
    void request(const devices::EntityPtr &camera, devices::QVMsgCode code, const QJsonObject &value,
                 std::chrono::milliseconds limit, Completion completion);

signals:
    // A camera left the followed service's list (from observeDeviceConnected() on); pages built
    // for it stop changing it.
    void cameraLeft(pravelo::devices::QVDeviceEntity *camera);

public:
    // The connected-device service whose cameras this manager follows.
    devices::QVConnectedService *service() const;
    // The studio's jobs, as the environment gives them.
    bool studioLiving() const;
    bool studioRecording() const;
    void stopStudioLiving() const;
    void stopStudioRecording() const;
    platform::SecretStore &secrets();

private:
    void readAndFollow(devices::QVDeviceEntity &camera);
    void forget(devices::QVDeviceEntity *camera);

    Environment env_;
    std::unique_ptr<platform::SecretStore> ownSecrets_; // made on first use when env_.secrets is null
    QPointer<devices::QVConnectedService> observed_;
    devices::EntityPtr currentDevice_;
};

} // namespace pravelo::camerasettings
