#pragma once
// The time service for cameras on UDP port 2021. A camera sends 32 bytes (four little-endian
// IEEE-754 doubles; only the fourth, its transmit time T1, is read) and gets 32 bytes back:
//   offset 0  now;  offset 8  the request's bytes 24..31 unchanged (T1);  offset 16  now (T2);
//   offset 24 now (T3)
// all in seconds since 1970-01-01 UTC, the clock read once per reply (T2 = T3). Datagrams of any
// other length are not answered. Lives on the main thread; nothing is logged per request.

#include <QObject>

class QUdpSocket;

namespace pravelo::devices {

class QVNtpServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 2021;
    static constexpr qsizetype kMessageBytes = 32;

    explicit QVNtpServer(QObject *parent = nullptr);

    // Binds the port on all interfaces (IPv4 and IPv6) and starts answering; false (logged) when
    // the port cannot be bound.
    bool bindService(quint16 port = kPort);
    quint16 localPort() const;

    // The 32-byte reply to a 32-byte request, with `nowSeconds` as the server's time.
    static QByteArray reponseData(const QByteArray &request, double nowSeconds);
    // Seconds since 1970 with the fractional part.
    static double now();

private:
    void onReadyRead();

    QUdpSocket *udpSocket = nullptr;
};

} // namespace pravelo::devices
