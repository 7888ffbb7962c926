#pragma once
// A loopback HTTPS server for update checks: it answers every GET with one feed document and
// counts the requests it was sent. Its certificate is the development web server's; making one
// also makes this process trust the development authority that signed it.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include "support/TestPaths.h"

#include <initializer_list>

namespace pravelo::test {

// A loopback HTTPS server that answers every GET with one feed document.
class FeedServer : public QObject {
public:
    FeedServer()
    {
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificates(QSslCertificate::fromPath(devCertPath("ca.pem")));
        QSslConfiguration::setDefaultConfiguration(trusted);
        QSslConfiguration served = trusted;
        served.setLocalCertificate(QSslCertificate::fromPath(devCertPath("web.pem")).value(0));
        served.setPrivateKey(QSslKey(readPem(devCertPath("web.key")), QSsl::Rsa));
        served.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(served);
        server_.setHandshakeTimeout(60000); // a busy machine may take long over the handshake
        QObject::connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/Pravelo/macOS_Pravelo_Update.xml").arg(server_.serverPort()));
    }

    int status = 200;
    QByteArray body;
    int requests = 0;
    QByteArray lastRequestLine;

private:
    static QByteArray readPem(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void answer(QTcpSocket *socket)
    {
        QByteArray &pending = buffers_[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        ++requests;
        lastRequestLine = pending.left(pending.indexOf("\r\n"));
        pending.clear();
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/xml\r\n"
                      "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QSslServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

inline QByteArray feedOf(std::initializer_list<const char *> versions)
{
    QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Pravelo</title>"
                      "<link>https://example.org/</link>";
    for (const char *version : versions)
        feed += QByteArray("<item><title>Pravelo ") + version + "</title><version>" + version
                + "</version><link>https://example.org/pravelo/" + version + "</link></item>";
    return feed + "</channel></rss>";
}

} // namespace pravelo::test
