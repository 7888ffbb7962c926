/*
 * Runs the camera's TLS control connection: it accepts one studio at a time, cuts the incoming
 * bytes into frames, records each message and sends the answers ControlReplies produces. An
 * accepted command can also start or stop a media push, trigger a notice or close the connection.
 * Frames that break the protocol are noted in a list of violations, and reading goes on. listen()
 * loads the TLS files before it opens the port, and everything after that is driven by socket
 * signals and timers.
 */
#include "camera-sim/ControlServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace pravelo::camsim {

namespace {
// Leaves *error alone on success, so several reads can share one string and be checked once
// afterwards. If more than one fails, the last message remains.
QByteArray readAll(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    return file.readAll();
}
} // namespace

ControlServer::ControlServer(CameraProfile profile, TlsFiles tls, QObject *parent)
    : QObject(parent), profile_(std::move(profile)), tls_(std::move(tls)), server_(new QSslServer(this))
{
    server_->setProxy(QNetworkProxy::NoProxy);
    // A busy test machine (sanitizers, many test processes) can take longer than Qt's 5 s default
    // for a handshake; a camera that hangs up then would fail a test for the machine's load.
    server_->setHandshakeTimeout(60'000);
    // QSslServer announces a connection here once its handshake is done, so onPendingConnection()
    // receives sockets that are already encrypted.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &ControlServer::onPendingConnection);
    // A connection that fails its handshake never becomes client_, so the studio already connected
    // is not disturbed.
    connect(server_, &QSslServer::errorOccurred, this, [this](QSslSocket *socket, QAbstractSocket::SocketError) {
        ++failedHandshakes_;
        emit handshakeFailed(socket->errorString());
    });
}

ControlServer::~ControlServer()
{
    if (client_) {
        // Signals are cut first because abort() can emit disconnected, and its handler would use
        // members of an object that is being destroyed.
        client_->disconnect(this);
        client_->abort();
    }
}

bool ControlServer::loadTls()
{
    QString error;
    const QByteArray certificate = readAll(tls_.certificate, &error);
    const QByteArray key = readAll(tls_.privateKey, &error);
    const QByteArray authority = readAll(tls_.clientAuthority, &error);
    if (!error.isEmpty()) {
        error_ = error;
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certificate, QSsl::Pem));
    config.setPrivateKey(QSslKey(key, QSsl::Rsa, QSsl::Pem));
    config.setCaCertificates(QSslCertificate::fromData(authority, QSsl::Pem));
    // Only a studio holding a certificate from the authority may control the camera.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Unreadable PEM data raises no error by itself; it yields null objects or an empty list, so
    // the result has to be checked here.
    if (config.localCertificate().isNull() || config.privateKey().isNull() || config.caCertificates().isEmpty()) {
        error_ = QStringLiteral("the camera's certificate, key or client authority does not load");
        return false;
    }
    // Reached only when everything has loaded, so a failed reload leaves the server with the
    // configuration it had.
    server_->setSslConfiguration(config);
    return true;
}

bool ControlServer::listen(const QHostAddress &address, quint16 port)
{
    // Loaded first, so that no port is open when the TLS files are unusable.
    if (!loadTls())
        return false;
    if (!server_->listen(address, port)) {
        error_ = server_->errorString();
        return false;
    }
    return true;
}

// With port 0 passed to listen(), the system picks a free port, and this returns the one it chose.
quint16 ControlServer::port() const { return server_->serverPort(); }

// Can be called while the server is listening: later handshakes use the new certificate, and an
// established connection keeps its own.
bool ControlServer::setServerCertificate(const QString &certificate, const QString &privateKey)
{
    tls_.certificate = certificate;
    tls_.privateKey = privateKey;
    return loadTls();
}

QList<QJsonObject> ControlServer::receivedNamed(const QString &msg) const
{
    QList<QJsonObject> named;
    for (const QJsonObject &message : received_) {
        if (message.value(QLatin1String("head")).toObject().value(QLatin1String("msg")).toString() == msg)
            named.append(message);
    }
    return named;
}

// The socket object can outlive its connection, because it is deleted only later, so its state is
// checked too.
bool ControlServer::hasClient() const { return client_ && client_->state() == QAbstractSocket::ConnectedState; }

void ControlServer::onPendingConnection()
{
    while (server_->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(server_->nextPendingConnection());
        if (!socket)
            continue;
        // The newest connection wins. Cutting the old socket's signals first means no
        // clientDisconnected is emitted for it, and it also removes the handler that would have
        // deleted it, hence the explicit deleteLater().
        if (client_) {
            client_->disconnect(this);
            client_->abort();
            client_->deleteLater();
        }
        client_ = socket;
        // A fresh reader, so half a frame left over from the previous connection is not joined to
        // the first bytes of this one.
        reader_ = FrameReader();
        ++connections_;
        connect(socket, &QIODevice::readyRead, this, &ControlServer::onReadyRead);
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            socket->deleteLater();
            // Only the current connection may stop the push and report the loss; a socket that has
            // been replaced just deletes itself.
            if (socket == client_) {
                pusher_.stop();
                emit clientDisconnected();
            }
        });
        emit clientConnected();
        // Bytes may have arrived before readyRead was connected. Without this call they would wait
        // until the studio sent something more.
        if (socket->bytesAvailable() > 0)
            onReadyRead();
    }
}

void ControlServer::onReadyRead()
{
    if (!client_)
        return;
    reader_.append(client_->readAll());
    // Remembers whose frames these are, since handling one of them may change client_.
    const QPointer<QSslSocket> socket = client_;
    for (const FrameReader::Frame &frame : reader_.takeFrames()) {
        // An oversized frame is noted but still handled like any other.
        if (frame.frameBytes > kStudioFrameLimit)
            violations_.append(QStringLiteral("a frame of %1 bytes").arg(frame.frameBytes));
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(frame.json, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            violations_.append(QStringLiteral("not a JSON object: %1").arg(QString::fromUtf8(frame.json)));
            continue;
        }
        const QJsonObject message = document.object();
        // Also only noted: the message is kept in received_, but it names no command, so it gets
        // no answer.
        if (!message.value(QLatin1String("head")).isObject())
            violations_.append(QStringLiteral("no head: %1").arg(QString::fromUtf8(frame.json)));
        received_.append(message);
        emit messageReceived(message);
        handle(message);
        // The remaining frames came from a connection that is no longer current, so they are
        // dropped rather than answered to the new one.
        if (client_ != socket)
            return;
    }
}

void ControlServer::handle(const QJsonObject &message)
{
    const QString studio = client_->peerAddress().toString();
    const QString camera = client_->localAddress().toString();
    const QString command = message.value(QLatin1String("head")).toObject().value(QLatin1String("msg")).toString();
    // Looked up here because ControlReplies treats Late like Answer and leaves the waiting to this
    // method.
    const bool late = behaviour_.replyScript.value(command, ReplyMode::Answer) == ReplyMode::Late;
    bool confirmed = false;
    for (const QJsonObject &answer : replies_.answer(message, studio, camera)) {
        // Reads the code actually sent, after scripting, so a reboot whose answer is scripted to
        // another code does not close the connection.
        confirmed = confirmed ||
                    answer.value(QLatin1String("body")).toObject().value(QLatin1String("code")).toInt() == kSuccess;
        if (late) {
            // To the connection that asked, if it is still the camera's.
            QTimer::singleShot(behaviour_.lateBy, this, [this, socket = QPointer<QSslSocket>(client_), answer] {
                if (socket && socket == client_)
                    socket->write(frameOf(answer));
            });
            continue;
        }
        client_->write(frameOf(answer));
        // Follows the write, so that a notice triggered by the command reaches the studio after
        // its answer.
        pushIfAsked(message, answer);
    }
    if (command == QLatin1String("reboot") && !late && confirmed) {
        // The camera restarts: its connection goes once the answer is out.
        client_->flush();
        // disconnectFromHost() lets data already written go out before closing, whereas abort()
        // could discard the answer.
        client_->disconnectFromHost();
        return;
    }
    // Does not depend on the outcome: a refused check_device closes the connection as well.
    if (behaviour_.closeAfterVerification && command == QLatin1String("check_device")) {
        client_->flush();
        client_->disconnectFromHost();
    }
}

void ControlServer::pushIfAsked(const QJsonObject &message, const QJsonObject &answer)
{
    const QJsonObject head = message.value(QLatin1String("head")).toObject();
    const QString command = head.value(QLatin1String("msg")).toString();
    const bool accepted = answer.value(QLatin1String("body")).toObject().value(QLatin1String("code")).toInt() == kSuccess;
    if (command == QLatin1String("start_device_direct_live") && accepted) {
        // The live push has a fixed size of 320 by 240, unlike the RIST push below, which takes
        // its size from the request. It also has its own pusher, so both can run at once, and a
        // studio that disconnects stops only the RIST one.
        if (std::optional<PushTarget> target = parseRtmpUrl(head.value(QLatin1String("liveUrl")).toString())) {
            target->width = 320;
            target->height = 240;
            livePusher_.start(*target);
        }
        return;
    }
    if (command == QLatin1String("stop_device_direct_live") && accepted) {
        livePusher_.stop();
        return;
    }
    if (command == QLatin1String("pair_microphone")) {
        // A paired microphone announces itself after the answer.
        if (accepted)
            pushNotice(QStringLiteral("mic_changed"), {{QStringLiteral("index"), state_.settings.mic}});
        return;
    }
    if (command != QLatin1String("set_stream_resolution") ||
        head.value(QLatin1String("protocol")).toInt() != 1)
        return;
    if (answer.value(QLatin1String("body")).toObject().value(QLatin1String("code")).toInt() != kSuccess)
        return;
    std::optional<PushTarget> target = parseRistUrl(head.value(QLatin1String("ristUrl")).toString());
    // An unusable address is normally refused already, but a scripted success code can hide that
    // refusal, so the parse result is checked again.
    if (!target)
        return;
    // A size missing from the request falls back to 1280 by 720.
    target->width = head.value(QLatin1String("videoWidth")).toInt(1280);
    target->height = head.value(QLatin1String("videoHeight")).toInt(720);
    pusher_.start(*target);
}

void ControlServer::pushNotice(const QString &name, const QJsonObject &body)
{
    // Notices do not pass through answer(), so neither a silent camera nor a reply script holds
    // them back.
    sendRaw(frameOf(replies_.notice(name, body)));
}

// Sends the bytes as they are, without adding a frame, and drops them when there is no client. The
// flush hands them to the network at once, which helps sendInPieces() keep its pieces apart.
void ControlServer::sendRaw(const QByteArray &bytes)
{
    if (client_) {
        client_->write(bytes);
        client_->flush();
    }
}

// The first piece goes out at once and each further one a gap later: three pieces with a 50 ms gap
// leave at about 0, 50 and 100 ms. The list is taken by value because every round removes its
// first piece and hands the rest to the timer.
void ControlServer::sendInPieces(QList<QByteArray> pieces, std::chrono::milliseconds gap)
{
    if (pieces.isEmpty())
        return;
    sendRaw(pieces.takeFirst());
    if (!pieces.isEmpty())
        QTimer::singleShot(gap, this, [this, pieces, gap] { sendInPieces(pieces, gap); });
}

void ControlServer::closeClient()
{
    if (client_)
        client_->disconnectFromHost();
}

} // namespace pravelo::camsim
