#pragma once
// The LAN search side of a network camera for tests and demos. It listens on the search group's
// address itself (group:port, shared), so a unicast answer to 127.0.0.1:port reaches only the
// studio and several cameras can run side by side; it answers every search request from a second
// socket to the sender's address and port with the camera's description. Every search request is
// kept for the test to read. It can fall silent, announce itself with "online_notice" to the group,
// and send any bytes. On the loopback interface its multicast never leaves the computer.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

class QUdpSocket;

namespace pravelo::camsim {

struct DiscoveryProfile {
    QString deviceId = QStringLiteral("SIM-CAMERA-0001");
    QString deviceName = QStringLiteral("TOVAN Sim Cam");
    QString ssid = QStringLiteral("HomeNet");
    QString controlAddress = QStringLiteral("127.0.0.1"); // "ip" of the answer: the Wi-Fi address, empty for none
    QString wiredAddress;                                  // "wiredIP": the cable's address, empty for none
    quint16 controlPort = 0;
    QString version = QStringLiteral("1.0.0");
    int deviceType = 1;
    int isUsing = 0;
    int battery = 80;
    int charge = 0;    // non-zero while charging
    int wifiRssi = 75; // signal on a 0-100 scale
    bool numbersAsText = false; // "port": "7000" instead of 7000, and so on
};

class DiscoveryResponder : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kDefaultGroup = "224.0.0.251";

    explicit DiscoveryResponder(DiscoveryProfile profile = {}, QObject *parent = nullptr);
    ~DiscoveryResponder() override;

    // Listens on group:port and joins the group on the interface (the system's choice when
    // invalid). False, with errorString(), when a step fails.
    bool start(quint16 port, const QNetworkInterface &interface = {},
               const QHostAddress &group = QHostAddress(QLatin1String(kDefaultGroup)));
    QString errorString() const { return error_; }

    DiscoveryProfile &profile() { return profile_; }
    // Stops answering (requests are still recorded).
    void setSilent(bool silent) { silent_ = silent; }
    const QList<QByteArray> &requests() const { return requests_; }

    // The camera's answer to a search, as it goes on the wire.
    QByteArray searchReply() const;
    // {"head":{"msg":"online_notice", ...head}} to the group.
    void sendOnlineNotice(const QJsonObject &head = {});
    // Bytes as they are, to the address and port.
    void sendRaw(const QByteArray &bytes, const QHostAddress &address, quint16 port);

signals:
    void requestReceived(const QByteArray &request);

private:
    void readGroup();

    DiscoveryProfile profile_;
    QUdpSocket *groupSocket_;
    QUdpSocket *sendSocket_;
    QHostAddress group_;
    quint16 port_ = 0;
    QString error_;
    bool silent_ = false;
    QList<QByteArray> requests_;
};

} // namespace pravelo::camsim
