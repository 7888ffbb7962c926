#pragma once
// A loopback HTTP server for update checks: it answers every GET with one feed document and
// counts the requests it was sent.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <initializer_list>

namespace pravelo::test {

// A loopback HTTP server that answers every GET with one feed document.
class FeedServer : public QObject {
public:
    FeedServer()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/Pravelo/macOS_Pravelo_Update.xml").arg(server_.serverPort()));
    }

    int status = 200;
    QByteArray body;
    int requests = 0;
    QByteArray lastRequestLine;

private:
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

    QTcpServer server_;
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
