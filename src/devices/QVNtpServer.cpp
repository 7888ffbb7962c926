/*
 * Answers clock requests from cameras on a UDP socket: bindService takes the port, and onReadyRead
 * then sends back a reply from reponseData for each datagram of the right length. The time is
 * passed into reponseData, so its result depends on its arguments alone.
 */
#include "devices/QVNtpServer.h"

#include "platform/Log.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>
#include <QtEndian>

#include <chrono>
#include <cstring>

namespace pravelo::devices {

QVNtpServer::QVNtpServer(QObject *parent) : QObject(parent), udpSocket(new QUdpSocket(this))
{
    udpSocket->setProxy(QNetworkProxy::NoProxy); // cameras ask on the local network
    connect(udpSocket, &QUdpSocket::readyRead, this, &QVNtpServer::onReadyRead);
    connect(udpSocket, &QAbstractSocket::errorOccurred, this, [this] {
        // An error that leaves the socket bound, such as a single failed send, is not logged.
        if (udpSocket->state() != QAbstractSocket::BoundState)
            PV_LOG_ERROR("NTP server close: {}", udpSocket->errorString().toStdString());
    });
}

bool QVNtpServer::bindService(quint16 port)
{
    if (!udpSocket->bind(QHostAddress::Any, port)) {
        PV_LOG_ERROR("bind to port error: {}", udpSocket->errorString().toStdString());
        return false;
    }
    return true;
}

quint16 QVNtpServer::localPort() const { return udpSocket->localPort(); }

double QVNtpServer::now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

QByteArray QVNtpServer::reponseData(const QByteArray &request, double nowSeconds)
{
    QByteArray reply(kMessageBytes, '\0');
    // The double's bits travel as an integer so that the byte order can be fixed: 1.0 is
    // 0x3FF0000000000000 and goes out as six zero bytes, then F0 3F.
    quint64 bits = 0;
    std::memcpy(&bits, &nowSeconds, sizeof bits);
    qToLittleEndian<quint64>(bits, reply.data());
    // Needs a request of at least 32 bytes; onReadyRead checks the length before calling.
    std::memcpy(reply.data() + 8, request.constData() + 24, 8);
    qToLittleEndian<quint64>(bits, reply.data() + 16);
    qToLittleEndian<quint64>(bits, reply.data() + 24);
    return reply;
}

void QVNtpServer::onReadyRead()
{
    // One signal can stand for several datagrams, and leaving any unread would hold back the next
    // signal.
    while (udpSocket->hasPendingDatagrams()) {
        const QNetworkDatagram request = udpSocket->receiveDatagram();
        // Only a whole request has a transmit time to send back; anything else is not answered,
        // so no reply ever carries bytes from beyond a datagram.
        if (!request.isValid() || request.data().size() != kMessageBytes)
            continue;
        udpSocket->writeDatagram(request.makeReply(reponseData(request.data(), now())));
    }
}

} // namespace pravelo::devices
