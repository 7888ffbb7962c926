/*
 * Answers JSON search datagrams that arrive on a multicast group. start() has to come first: it
 * binds both sockets and stores the group and port that sendOnlineNotice() sends to. From then on
 * the event loop drives readGroup(), which filters, records, signals and finally replies. Each
 * reply is built afresh from the profile, so a change made through profile() shows in the next
 * answer.
 */
#include "camera-sim/DiscoveryResponder.h"

#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

namespace pravelo::camsim {

namespace {

// On the loopback interface a time-to-live of 0 keeps every multicast datagram on this computer.
void confineMulticast(QUdpSocket &socket, const QNetworkInterface &interface)
{
    // Without a named interface the system's routing and default time-to-live stay in force, so
    // nothing is confined here.
    if (!interface.isValid())
        return;
    socket.setMulticastInterface(interface);
    if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
        socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 0);
}

} // namespace

DiscoveryResponder::DiscoveryResponder(DiscoveryProfile profile, QObject *parent)
    : QObject(parent), profile_(std::move(profile)), groupSocket_(new QUdpSocket(this)),
      sendSocket_(new QUdpSocket(this))
{
    // An application-wide proxy would otherwise apply to these sockets too, and multicast has to
    // reach the local network directly.
    groupSocket_->setProxy(QNetworkProxy::NoProxy);
    sendSocket_->setProxy(QNetworkProxy::NoProxy);
    connect(groupSocket_, &QUdpSocket::readyRead, this, &DiscoveryResponder::readGroup);
}

DiscoveryResponder::~DiscoveryResponder() = default;

bool DiscoveryResponder::start(quint16 port, const QNetworkInterface &interface, const QHostAddress &group)
{
    group_ = group;
    port_ = port;
    if (!groupSocket_->bind(group, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        error_ = QStringLiteral("bind: ") + groupSocket_->errorString();
        return false;
    }
    const bool joined = interface.isValid() ? groupSocket_->joinMulticastGroup(group, interface)
                                            : groupSocket_->joinMulticastGroup(group);
    if (!joined) {
        error_ = QStringLiteral("join: ") + groupSocket_->errorString();
        return false;
    }
    if (!sendSocket_->bind(QHostAddress::AnyIPv4, 0)) {
        error_ = QStringLiteral("bind sender: ") + sendSocket_->errorString();
        return false;
    }
    // This has to follow the bind, because Qt accepts a multicast interface only on a socket that
    // is already bound.
    confineMulticast(*sendSocket_, interface);
    return true;
}

QByteArray DiscoveryResponder::searchReply() const
{
    // Every numeric field passes through this one switch, so a reply never mixes the two forms:
    // battery 80 goes out as 80 or as "80".
    const auto number = [this](int value) {
        return profile_.numbersAsText ? QJsonValue(QString::number(value)) : QJsonValue(value);
    };
    QJsonObject head{
        {QStringLiteral("msg"), QStringLiteral("search_tovan_device_resp")},
        {QStringLiteral("fromID"), profile_.deviceId},
        {QStringLiteral("code"), number(32)},
        {QStringLiteral("deviceName"), profile_.deviceName},
        {QStringLiteral("ssid"), profile_.ssid},
        {QStringLiteral("ip"), profile_.controlAddress},
        {QStringLiteral("port"), number(profile_.controlPort)},
        {QStringLiteral("wiredIP"), profile_.wiredAddress},
        {QStringLiteral("version"), profile_.version},
        {QStringLiteral("deviceType"), number(profile_.deviceType)},
        {QStringLiteral("isUsing"), number(profile_.isUsing)},
        {QStringLiteral("battery"), number(profile_.battery)},
        {QStringLiteral("charge"), number(profile_.charge)},
        {QStringLiteral("wifiRssi"), number(profile_.wifiRssi)},
    };
    return QJsonDocument(QJsonObject{{QStringLiteral("head"), head}}).toJson(QJsonDocument::Compact);
}

void DiscoveryResponder::sendOnlineNotice(const QJsonObject &head)
{
    // The name is inserted after the copy, so it replaces any "msg" the caller put in the head.
    QJsonObject notice = head;
    notice.insert(QStringLiteral("msg"), QStringLiteral("online_notice"));
    sendRaw(QJsonDocument(QJsonObject{{QStringLiteral("head"), notice}}).toJson(QJsonDocument::Compact), group_,
            port_);
}

void DiscoveryResponder::sendRaw(const QByteArray &bytes, const QHostAddress &address, quint16 port)
{
    sendSocket_->writeDatagram(bytes, address, port);
}

void DiscoveryResponder::readGroup()
{
    // Drain the queue completely: Qt does not emit readyRead again while an earlier datagram is
    // still unread.
    while (groupSocket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = groupSocket_->receiveDatagram();
        // Malformed input needs no branch of its own. Bad JSON or a missing "head" turns into an
        // empty object, its "msg" reads as an empty string, and the comparison below skips it.
        const QJsonObject head = QJsonDocument::fromJson(datagram.data()).object().value(QStringLiteral("head")).toObject();
        if (head.value(QStringLiteral("msg")).toString() != QLatin1String("search_tovan_device"))
            continue; // its own notices and other cameras' traffic
        requests_.append(datagram.data());
        // A directly connected slot runs before the silence check, so it can still call
        // setSilent() or edit the profile for this very request.
        emit requestReceived(datagram.data());
        if (!silent_)
            sendSocket_->writeDatagram(searchReply(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace pravelo::camsim
