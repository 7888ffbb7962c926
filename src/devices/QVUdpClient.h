#pragma once
// The LAN search socket: one UDP socket on the search port of every IPv4 interface, a member of
// the search group, which sends the search request every 2 s while a search runs and passes every
// datagram it receives to its delegate (parsed when it is a JSON object) and any "online_notice"
// to the online callback. A bind or join that fails is logged and tried again by the next
// bindService() (the discovery service calls it on every network change), each step once it
// succeeded is kept. On the loopback interface its multicast never leaves the computer.
// Main thread.

#include "devices/PortTool.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QUdpSocket;

namespace pravelo::devices {

class QVUdpClient;

class QVUdpClientDelegate {
public:
    virtual ~QVUdpClientDelegate() = default;
    // object is null when the datagram is not a JSON object.
    virtual void udpClientDidReceiveDictionary(QVUdpClient *client, const QJsonObject *object,
                                               const QString &address) = 0;
    virtual void udpClientDidClose(QVUdpClient *, const QString & /*error*/) {}
};

struct QVUdpClientOptions {
    quint16 port = 2022;
    QHostAddress group{QStringLiteral("224.0.0.251")};
    QNetworkInterface multicastInterface; // invalid: the system's choice
    std::chrono::milliseconds searchInterval{2000};
    QString installationId; // the studio's id (getUuid of its store), sent as "fromId"
};

class QVUdpClient : public QObject {
    Q_OBJECT

public:
    using Options = QVUdpClientOptions;
    using OnlineBlock = std::function<void(const QJsonObject &)>;

    explicit QVUdpClient(Options options = {}, QObject *parent = nullptr);
    ~QVUdpClient() override;

    // Binds, joins the group and enables receiving; true when the socket is ready. Steps already
    // done are not repeated.
    bool bindService();
    bool isReady() const { return bound_ && joined_; }

    void startCast();
    void stopCast();
    bool isCasting() const { return timer_.isActive(); }
    void searchDevices();
    void sendCastMessageWithIp(const QHostAddress &address);
    // The request: {"head":{"msgValue":11001,"msg":"search_tovan_device","fromId":id}}.
    static QByteArray searchRequest(const QString &installationId);

    void chargeDeviceOnlineStateNotice(OnlineBlock block) { onlineBlock_ = std::move(block); }
    void setDelegate(QVUdpClientDelegate *delegate) { delegate_ = delegate; }
    QVUdpClientDelegate *delegate() const { return delegate_; }

    static bool isPortAvailable(quint16 port) { return PortTool::isPortAvailable(port); }

private:
    void readDatagrams();
    void handleDatagram(const QByteArray &data, const QHostAddress &sender);

    Options options_;
    QString installationId_;
    QUdpSocket *udpSocket_;
    QTimer timer_;
    bool bound_ = false;
    bool joined_ = false;
    QVUdpClientDelegate *delegate_ = nullptr; // not owned; clears itself before it goes
    OnlineBlock onlineBlock_;
};

} // namespace pravelo::devices
