/*
 * Sends a JSON search request to a multicast group on a timer and turns each datagram that arrives
 * into a delegate call, plus a callback for online notices. bindService() has to bind the socket
 * before a send has any effect; until then the timer may run, but its ticks send nothing. Bound
 * and joined are tracked apart, and a socket closed by an error clears both, so the next
 * bindService() starts from the beginning.
 */
#include "devices/QVUdpClient.h"

#include "devices/JsonText.h"
#include "devices/QVSocketMessage.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

namespace pravelo::devices {

namespace {
constexpr int kSearchMessage = 11001;
}

QVUdpClient::QVUdpClient(Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)), udpSocket_(new QUdpSocket(this))
{
    installationId_ = options_.installationId;
    udpSocket_->setProxy(QNetworkProxy::NoProxy); // the search stays on the local network
    connect(udpSocket_, &QUdpSocket::readyRead, this, &QVUdpClient::readDatagrams);
    connect(udpSocket_, &QAbstractSocket::errorOccurred, this, [this] {
        // Qt also reports failed sends through this signal, with the socket still bound. A failed
        // bind arrives with bound_ false and is left to bindService()'s return value.
        if (!bound_ || udpSocket_->state() == QAbstractSocket::BoundState)
            return; // a failed send or step, not a closed socket
        PV_LOG_ERROR("udpSocket close: {}", udpSocket_->errorString().toStdString());
        // Both flags are cleared before the delegate is told, so a bindService() made from that
        // callback binds afresh.
        bound_ = joined_ = false;
        if (delegate_)
            delegate_->udpClientDidClose(this, udpSocket_->errorString());
    });
    timer_.setInterval(options_.searchInterval);
    connect(&timer_, &QTimer::timeout, this, &QVUdpClient::searchDevices);
}

QVUdpClient::~QVUdpClient() = default;

bool QVUdpClient::bindService()
{
    if (!bound_) {
        if (udpSocket_->state() != QAbstractSocket::UnconnectedState)
            udpSocket_->abort();
        // The share flags let other programs that share the port bind it too. AnyIPv4 makes this
        // an IPv4 socket, which joining an IPv4 group requires.
        if (!udpSocket_->bind(QHostAddress::AnyIPv4, options_.port,
                              QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            PV_LOG_ERROR("bind to port error: {}", udpSocket_->errorString().toStdString());
            return false;
        }
        // Kept even when the join below fails: the next call then skips the bind and retries only
        // the join.
        bound_ = true;
        if (options_.multicastInterface.isValid()) {
            udpSocket_->setMulticastInterface(options_.multicastInterface);
            // Socket options need an open socket, so this has to come after the bind.
            if (options_.multicastInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
                udpSocket_->setSocketOption(QAbstractSocket::MulticastTtlOption, 0);
        }
    }
    if (!joined_) {
        const bool joined = options_.multicastInterface.isValid()
                                ? udpSocket_->joinMulticastGroup(options_.group, options_.multicastInterface)
                                : udpSocket_->joinMulticastGroup(options_.group);
        if (!joined) {
            PV_LOG_ERROR("join multicast group error: {}", udpSocket_->errorString().toStdString());
            return false;
        }
        joined_ = true;
    }
    // Receiving starts with the bind, and Qt's UDP sockets may send broadcasts: the remaining two
    // steps cannot fail here.
    return true;
}

void QVUdpClient::startCast()
{
    // The interval starts over, so the first request goes out one full interval from now, 2000 ms
    // by default.
    timer_.stop();
    timer_.start();
}

void QVUdpClient::stopCast() { timer_.stop(); }

void QVUdpClient::searchDevices() { sendCastMessageWithIp(options_.group); }

QByteArray QVUdpClient::searchRequest(const QString &installationId)
{
    const QJsonObject head{{QStringLiteral("msgValue"), kSearchMessage},
                           {QStringLiteral("msg"), QVSocketMessage::getMessageWithCode(kSearchMessage).value_or(QString())},
                           {QStringLiteral("fromId"), installationId}};
    return toJsonString(QJsonObject{{QStringLiteral("head"), head}}).toUtf8();
}

void QVUdpClient::sendCastMessageWithIp(const QHostAddress &address)
{
    // A failed send is not reported: the next tick sends again.
    if (bound_ && udpSocket_->writeDatagram(searchRequest(installationId_), address, options_.port) < 0)
        PV_LOG_DEBUG("search not sent: {}", udpSocket_->errorString().toStdString());
}

void QVUdpClient::readDatagrams()
{
    // Qt does not emit readyRead again while a datagram is left unread, so the queue is drained
    // here.
    while (udpSocket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udpSocket_->receiveDatagram();
        if (datagram.isValid())
            handleDatagram(datagram.data(), datagram.senderAddress());
    }
}

void QVUdpClient::handleDatagram(const QByteArray &data, const QHostAddress &sender)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    const bool isObject = error.error == QJsonParseError::NoError && document.isObject();
    if (!isObject) {
        PV_LOG_ERROR("Data to json error: {}",
                     (error.error != QJsonParseError::NoError ? error.errorString()
                                                              : QStringLiteral("not a JSON object"))
                         .toStdString());
    }
    const QJsonObject object = document.object();
    // The pointer refers to a local object, so the delegate has to copy what it keeps beyond the
    // call.
    if (delegate_)
        delegate_->udpClientDidReceiveDictionary(this, isObject ? &object : nullptr, sender.toString());
    // The word is looked for in the raw bytes, not under a key. A datagram holding the array
    // ["online_notice"] thus gives the delegate null and this callback an empty object.
    if (onlineBlock_ && data.contains("online_notice"))
        onlineBlock_(object);
}

} // namespace pravelo::devices
