/*
 * A small HTTP/1.1 server on the loopback address, plain or TLS, that answers from a table of
 * routes and can be told to misbehave on chosen ones. The bytes of a connection are collected
 * until they hold a whole request, which is recorded, logged and announced before the reply is
 * picked. Faults are looked up ahead of routes, under the same key of method and path. A
 * connection serves at most one request.
 */
#include "platform-sim/PlatformSim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace pravelo::platformsim {

namespace {

constexpr int kMaxRequestBytes = 1 << 20;

QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

// Parses one complete request from the buffer; false while it is still incomplete.
bool parseRequest(const QByteArray &buffer, SimRequest &request)
{
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 2)
        return false;
    request.method = first[0];
    const QByteArray target = first[1];
    // The target /a?b=c gives path /a and query b=c. Both stay percent-encoded, and routes match
    // on the path alone.
    const int q = target.indexOf('?');
    request.path = QString::fromLatin1(q < 0 ? target : target.left(q));
    request.query = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Names are stored in lower case, so lookups must use lower case as well. A line with no
        // name before its colon is dropped.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unreadable length counts as 0, so such a request is complete at its blank line.
    const int length = request.headers.value("content-length", "0").toInt();
    // The 4 is the blank-line separator: with end at 100 and a length of 20, 124 bytes must have
    // arrived. Until then the caller keeps the buffer and parses again when more comes.
    if (buffer.size() < end + 4 + length)
        return false;
    request.body = buffer.mid(end + 4, length);
    return true;
}

} // namespace

QUrlQuery formOf(const SimRequest &request)
{
    QUrlQuery form;
    for (QByteArray pair : request.body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Must come before the percent decoding, or an encoded plus would turn into a space as
        // well: b+c%2Bd has to become "b c+d".
        pair.replace('+', ' ');
        const int equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        form.addQueryItem(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
    }
    return form;
}

QString bearerOf(const SimRequest &request)
{
    const QByteArray header = request.headers.value("authorization");
    return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

SimResponse SimResponse::redirect(const QByteArray &location)
{
    SimResponse r;
    r.status = 302;
    r.contentType = "text/html";
    r.body = "<html><body>Redirecting</body></html>";
    r.headers.append({"Location", location});
    return r;
}

QJsonObject SimRequest::toJson() const
{
    QJsonObject h;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        h.insert(QString::fromLatin1(it.key()), QString::fromLatin1(it.value()));
    return {{"method", QString::fromLatin1(method)},
            {"path", path},
            {"query", query},
            {"headers", h},
            {"body", QString::fromUtf8(body)}};
}

SimResponse SimResponse::json(const QJsonObject &object, int status)
{
    SimResponse r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

PlatformSim::PlatformSim(QObject *parent) : QObject(parent)
{
    // The recording route: answers with what it received.
    setRoute("POST", QStringLiteral("/record"), [](const SimRequest &r) { return SimResponse::json(r.toJson()); });
    setRoute("GET", QStringLiteral("/record"), [](const SimRequest &r) { return SimResponse::json(r.toJson()); });
}

PlatformSim::~PlatformSim() = default;

bool PlatformSim::start(quint16 port, const QSslCertificate &certificate, const QSslKey &key)
{
    // TLS needs both parts; if either is null the server speaks plain HTTP, and origin changes its
    // scheme to match.
    tls_ = !certificate.isNull() && !key.isNull();
    if (tls_) {
        auto *server = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        // Qt gives up a handshake after 5 s; a busy test machine may need longer.
        server->setHandshakeTimeout(60000);
        connect(server, &QSslServer::pendingConnectionAvailable, this, &PlatformSim::accept);
        server_ = server;
    } else {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::pendingConnectionAvailable, this, &PlatformSim::accept);
    }
    // Port 0 lets the system choose a free port, which port() reports afterwards. The result is
    // false when listening fails, for instance on a port already in use.
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 PlatformSim::port() const { return server_ ? server_->serverPort() : 0; }

QString PlatformSim::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

void PlatformSim::setRoute(const QByteArray &method, const QString &path, Route route)
{
    routes_.insert(routeKey(method, path), std::move(route));
}

void PlatformSim::setFault(const QByteArray &method, const QString &path, Fault fault, int delayMs)
{
    faults_.insert(routeKey(method, path), {fault, delayMs});
}

void PlatformSim::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void PlatformSim::readFrom(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // The limit covers headers and body together: 1048576 bytes pass, one more ends the connection
    // without a reply.
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("buffer", buffer);
    SimRequest request;
    // Bytes that arrive after the first complete request are ignored; done keeps it from being
    // recorded and answered twice.
    if (socket->property("done").toBool() || !parseRequest(buffer, request))
        return;
    socket->setProperty("done", true);
    // Recorded ahead of the answer, so a request that a fault leaves unanswered is still in the
    // list and the log.
    requests_.append(request);
    if (!logFile_.isEmpty()) {
        QFile log(logFile_);
        if (log.open(QIODevice::Append))
            log.write(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact) + '\n');
    }
    emit requestLogged(static_cast<int>(requests_.size()));
    answer(socket, request);
}

void PlatformSim::answer(QTcpSocket *socket, const SimRequest &request)
{
    const QString key = routeKey(request.method, request.path);
    const FaultSetting fault = faults_.value(key);
    SimResponse response;
    // The faults that return from this switch never run the route, so its state stays untouched: a
    // code posted to a route set to answer 500 is still unspent afterwards.
    switch (fault.fault) {
    case Fault::Silence:
        // The socket stays open, so the client waits until its own timeout or until it hangs up.
        return;
    case Fault::Close:
        socket->disconnectFromHost();
        return;
    case Fault::Status500:
        send(socket, SimResponse::json({{"error", "internal"}}, 500));
        return;
    case Fault::NotJson:
        response.contentType = "text/html";
        response.body = "<html>not json</html>";
        send(socket, response);
        return;
    case Fault::PlatformError:
        send(socket, SimResponse::json({{"error", QJsonObject{{"message", "Invalid request"}, {"code", 100}}}}, 400));
        return;
    case Fault::None:
    case Fault::Delay:
        break;
    }
    const auto route = routes_.constFind(key);
    if (route != routes_.constEnd())
        response = (*route)(request);
    else if (fallback_)
        response = fallback_(request);
    else
        response = SimResponse::json({{"error", "no such route"}}, 404);
    // The route has already run, so its effects, such as a spent code, come at once; only the
    // reply waits.
    if (fault.fault == Fault::Delay) {
        // The client may hang up during the delay, which deletes the socket; the guarded pointer
        // is then null and nothing is sent.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(fault.delayMs, this, [guarded, response] {
            if (guarded)
                send(guarded, response);
        });
        return;
    }
    send(socket, response);
}

void PlatformSim::send(QTcpSocket *socket, const SimResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Sim\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    // Qt closes the connection only after the pending bytes are written, so the reply is not cut
    // short.
    socket->disconnectFromHost();
}

} // namespace pravelo::platformsim
