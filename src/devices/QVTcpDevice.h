#pragma once
// The control session of one network camera. It owns the camera's TLS connection (QVTcpClient),
// opens it as soon as it is made, and runs the start-up, each step when the previous answer comes:
//   1. connect;  2. secured: check_device (verification);  3. verified ("code" 32): one heartbeat
//   tick at once, the heartbeat timer, the stream addresses from "client_ip_address", and
//   get_device_info;  4. identity: "deviceName" and "needPassword";  5. when a password is needed:
//   the stored access password, checked with check_password;  6. kQVTcpDeviceConnectedNotification.
// Afterwards it carries every command to the camera in the message envelope and hands each reply
// or notice to the callback registered under its name. Nothing times out; the session never
// reconnects by itself, and its heartbeat closes a connection that stopped answering on the sixth
// tick after the last "heartbeat_resp".
//
// Access passwords live in the SecretStore under "<deviceName>-access_pwd"; they never reach the
// settings or the log. A camera that says it needs a password is always asked to check one.
//
// Threads: lives on the main thread, where every reply, callback and signal runs. The send
// operations and setCallBack() may be called from any thread: they are carried out, in call
// order, on the session's thread.

#include "devices/QVSocketMessage.h"
#include "devices/QVTcpClient.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pravelo::platform {
class SecretStore;
class UserDefaults;
} // namespace pravelo::platform

namespace pravelo::devices {

class StreamPortLedger;

class QVTcpDevice : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kQVTcpDeviceConnectedNotification = "kQVTcpDeviceConnectedNotification";
    static constexpr const char *kQVTcpDeviceBackConnectedFailureNotification =
        "kQVTcpDeviceBackConnectedFailureNotification";
    static constexpr const char *kQVTcpDeviceDisconnectedNotification = "kQVTcpDeviceDisconnectedNotification";
    static constexpr const char *kQVTcpDeviceConnectBeforeCheckNotification =
        "kQVTcpDeviceConnectBeforeCheckNotification";

    // Unsolicited notices of the camera.
    static constexpr const char *kShutdownNotice = "shutdown_notice";
    static constexpr const char *kStatusChangedNotice = "status_changed_notice";

    // What the camera is told about this computer in the verification.
    static constexpr const char *kVerifyTag = "TOVAN Kolvihub";
    static constexpr const char *kVerifyOs = "macOS"; // the cameras' firmware expects this value

    static constexpr int kMissedHeartbeatsBeforeClose = 6;

    // Message types.
    static constexpr unsigned kSessionMessageType = 2;
    static constexpr unsigned kCameraMessageType = 6;

    using CallBack = std::function<void(const QJsonObject &answer)>;
    // The stream parameters of a quality key such as "720p" (the global manager's presets).
    using StreamPresetLookup = std::function<std::optional<QJsonObject>(const QString &qualityKey)>;

    struct Options {
        std::chrono::milliseconds heartbeatInterval{5000};
        // The ports handed to the live sessions, shared by the sessions of one studio (a session
        // may outlive the service that made it); the session keeps a ledger of its own when null.
        std::shared_ptr<StreamPortLedger> ports;
        // Where access passwords are kept; the session keeps a store of its own when null.
        pravelo::platform::SecretStore *secrets = nullptr;
        // Installation id, certificate pins and client identity settings. Required; it outlives
        // the session (the camera entity gives its settings' store when the caller gives none).
        pravelo::platform::UserDefaults *defaults = nullptr;
        // Presets for set_stream_resolution (the settings' "realtime" presets); none when empty.
        StreamPresetLookup streamPreset;
        // Whether a local UDP port is free; PortTool::isPortAvailable when empty.
        std::function<bool(quint16)> portIsFree;
        // How long the secured connection and each answer may take (tests shorten them).
        std::chrono::milliseconds connectTimeout = QVTcpClient::kConnectTimeout;
        std::chrono::milliseconds answerTimeout = QVTcpClient::kAnswerTimeout;
    };

    // Makes the session and starts connecting at once. `deviceId` is the camera's id (its
    // certificate is pinned under it); `ssid` its Wi-Fi network.
    QVTcpDevice(const QString &host, quint16 port, const QString &ssid, const QString &deviceId, Options options,
                QObject *parent = nullptr);
    QVTcpDevice(const QString &host, quint16 port, const QString &ssid, const QString &deviceId,
                QObject *parent = nullptr);
    ~QVTcpDevice() override;

    // The user-defaults / secret key of a camera's access password.
    static QString accessPasswordKey(const QString &deviceName);
    // The time zone as the cameras read it: "GMT" followed by the signed offset ("GMT+08:00",
    // "GMT-03:30"), or "GMT" alone at offset zero.
    static QString timezoneText(const QDateTime &moment);

    // --- connection
    void connectToHost(const QString &host, quint16 port);
    void reconnect();
    void disconnect();
    bool isConnected() const { return tcpClient->isConnected(); }
    // A connection is being made or is open (the session's thread).
    bool isConnectingOrOpen() const { return tcpClient->isActive(); }

    // --- sending (any thread)
    void sendMessage(unsigned type, QVMsgCode code, const QJsonObject &value = {});
    void sendMessage(unsigned type, QVMsgCode code, const QJsonObject &value, CallBack callBack);
    void sendCameraMessage(QVMsgCode code, const QJsonObject &value, CallBack callBack);
    void setCallBack(CallBack callBack, const QString &key);

    // --- the session's own steps
    void verifyDevice(CallBack callBack);
    void heartbeat();
    void startTimer();
    void stopTimer();
    void getDeviceInfo(CallBack callBack);
    void checkPassword(const QString &password, CallBack callback);
    void sendConnectedNotice();

    // --- stream commands and addresses
    void generateUrl(const QString &appLocalhost);
    void latency(int level, CallBack callBack);
    void resolution(unsigned height, unsigned protocalType, const QString &url, CallBack callBack);
    void getMuteState(CallBack callBack);
    void setMuteState(bool mute, CallBack callback);
    void shutdownNotice(CallBack callBack);
    void statusChangedNotice(CallBack callBack);

    // --- fields
    quint16 port() const { return port_; }
    const QString &host() const { return host_; }
    const QString &serial() const { return serial_; }
    const QString &ssid() const { return ssid_; }
    const QString &deviceName() const { return deviceName_; }
    const QString &appLocalhost() const { return appLocalhost_; }
    const QString &pullRistUrl() const { return pullRistUrl_; }
    const QString &pushRistUrl() const { return pushRistUrl_; }
    std::chrono::milliseconds heartbeatInterval() const { return options_.heartbeatInterval; }
    int noHeartTimes() const { return noHeartTimes_; }

signals:
    // kQVTcpDeviceConnectedNotification: verified, identified, password settled.
    void tcpDeviceConnected(QVTcpDevice *device);
    // kQVTcpDeviceBackConnectedFailureNotification: the connection ended with an error (refused,
    // failed handshake, camera closed it, time-out, a certificate that does not match its pin, a
    // session the camera refused because another computer uses it, a refused password); posted
    // just before tcpDeviceDisconnected.
    void tcpDeviceBackConnectedFailure(QVTcpDevice *device, const QVTcpError &error);
    // kQVTcpDeviceDisconnectedNotification: the connection ended, for any reason.
    void tcpDeviceDisconnected(QVTcpDevice *device);
    // kQVTcpDeviceConnectBeforeCheckNotification: the camera needs an access password and none
    // that is stored was accepted. The connection stays open for the password the user types;
    // refusePassword() ends it when nobody can ask.
    void tcpDeviceConnectBeforeCheck(QVTcpDevice *device);

public:
    // Ends a connection that waits for its access password because nobody can ask the user for
    // one (a camera reconnecting on its own): reported as a failure with a refused password.
    void refusePassword();
    // Drops the certificate pinned for this camera: its next connection pins what it shows.
    void forgetCertificate();

private:
    void onSecured();
    void onMessage(const QJsonObject &message);
    void onDisconnected(const std::optional<QVTcpError> &error);
    void onVerified(const QJsonObject &answer);
    void onIdentity(const QJsonObject &answer);
    void settlePassword();
    // Runs `work` now when called on the session's thread, else posts it there.
    void onOwnerThread(std::function<void()> work);

    Options options_;
    std::unique_ptr<pravelo::platform::SecretStore> ownSecrets_; // when Options::secrets is null
    pravelo::platform::SecretStore *secrets_ = nullptr;
    const QString fromId_; // the installation id, read once

    // Session's thread only, below.
    QVTcpClient *tcpClient = nullptr;
    quint16 port_ = 0;
    QString host_;
    QString serial_;
    QString ssid_;
    QString deviceName_;
    QString appLocalhost_;
    QString pullRistUrl_;
    QString pushRistUrl_;
    std::map<QString, CallBack> cbFuncs;
    QTimer timer_; // the heartbeat
    int noHeartTimes_ = 0;
    std::uint64_t connection_ = 0; // counts connections, so a late answer can tell it is stale
};

} // namespace pravelo::devices
