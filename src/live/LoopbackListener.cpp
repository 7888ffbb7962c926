/*
 * Takes connections on one or two loopback servers, gathers each connection's bytes until the
 * blank line that ends the headers, rebuilds the asked-for address on the bound callback and sends
 * back the handler's answer. listen opens the servers and fixes callback_; from there
 * newConnection leads to accept and readyRead to read, which answers a socket once. What a
 * connection has sent so far lives in dynamic properties of its socket, so the listener keeps no
 * table of connections. A request that completes while no handler is set gets a 400.
 */
#include "live/LoopbackListener.h"

#include "platform/Log.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace pravelo::live {

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Error";
    }
}

void reply(QTcpSocket *socket, const ListenerAnswer &answer)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonOf(answer.status) + "\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\n";
    // The page must not be kept or shown to another site: it is the end of a sign-in.
    out += "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n";
    out += "Content-Length: " + QByteArray::number(answer.html.size()) + "\r\n";
    out += "Connection: close\r\n\r\n" + answer.html;
    socket->write(out);
    // Closes only after the queued bytes have gone out, so the page is not cut short.
    socket->disconnectFromHost();
}

} // namespace

LoopbackListener::LoopbackListener(QObject *parent) : QObject(parent) {}

LoopbackListener::~LoopbackListener() = default;

bool LoopbackListener::bind(const QHostAddress &address, quint16 port)
{
    auto *server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        delete server;
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
    servers_.append(server);
    return true;
}

bool LoopbackListener::listen(const QUrl &callback)
{
    close();
    const QString host = callback.host();
    const bool localhost = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    const QHostAddress v4(QHostAddress::LocalHost);
    // A host name that is not an address parses to a null QHostAddress and so fails here, as does
    // a literal ::1.
    if (!localhost && QHostAddress(host) != v4)
        return false;
    // A callback without a port counts as 0, for which the system picks a free one; serverPort
    // then tells which, and the IPv6 server has to take the same number because callback_ carries
    // just one.
    const int wanted = callback.port(0);
    if (wanted < 0 || wanted > 65535 || !bind(v4, static_cast<quint16>(wanted)))
        return false;
    const quint16 port = servers_.front()->serverPort();
    // "localhost" may resolve to ::1 in the browser: listen there too when the machine has it.
    if (localhost && !bind(QHostAddress(QHostAddress::LocalHostIPv6), port))
        PV_LOG_DEBUG("sign-in listener: no ::1 on port {}; 127.0.0.1 only", port);
    callback_ = callback;
    callback_.setPort(port);
    return true;
}

void LoopbackListener::close()
{
    for (QTcpServer *server : std::as_const(servers_)) {
        server->close();
        server->deleteLater();
    }
    servers_.clear();
}

bool LoopbackListener::isListening() const
{
    return !servers_.isEmpty();
}

QList<QHostAddress> LoopbackListener::addresses() const
{
    QList<QHostAddress> out;
    for (const QTcpServer *server : servers_)
        out.append(server->serverAddress());
    return out;
}

void LoopbackListener::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // The socket belongs to the listener, not to a server that may close first.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void LoopbackListener::read(QTcpSocket *socket)
{
    if (socket->property("answered").toBool())
        return;
    // The headers may come in pieces: "GET /cb?co" is stored, and "de=1 HTTP/1.1" with the blank
    // line completes it on a later call.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer.size() > kMaxRequest) {
            socket->setProperty("answered", true);
            reply(socket, {400, "<html><body>Request too large</body></html>"});
        } else {
            socket->setProperty("buffer", buffer);
        }
        return;
    }
    // Set before the handler runs, so bytes that arrive later are ignored instead of drawing a
    // second answer.
    socket->setProperty("answered", true);
    const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
    if (first.size() != 3 || first[0] != "GET" || !first[1].startsWith('/')) {
        reply(socket, {405, "<html><body>Not allowed</body></html>"});
        return;
    }
    // The callback is cut down to scheme, host and port, and the target, which must begin with a
    // slash, follows directly: port 5000 and "/cb?code=1" join as ":5000/cb?code=1".
    QUrl requested(callback_.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                      QUrl::StripTrailingSlash) +
                       QString::fromLatin1(first[1]),
                   QUrl::StrictMode);
    if (!requested.isValid() || !handler_) {
        reply(socket, {400, "<html><body>Bad request</body></html>"});
        return;
    }
    reply(socket, handler_(requested));
}

} // namespace pravelo::live
