#include "devices/QVTcpClient.h"

#include "devices/CertificatePins.h"
#include "devices/ClientIdentity.h"
#include "platform/Log.h"
#include "platform/StdText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>

namespace pravelo::devices {

namespace {
using platform::text;

// "30 s", or "0.5 s" for a shortened time-out.
QString secondsText(std::chrono::milliseconds time)
{
    return QString::number(static_cast<double>(time.count()) / 1000.0) + QStringLiteral(" s");
}
} // namespace

QVTcpClient::QVTcpClient(pravelo::platform::UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults),
      socket_(new QSslSocket(this))
{
    // Cameras are reached on the local network directly, never through a configured proxy.
    socket_->setProxy(QNetworkProxy::NoProxy);
    connectTimer_.setSingleShot(true);
    answerTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        fail(QVTcpError::Kind::Timeout, QStringLiteral("no secured connection within %1").arg(secondsText(connectTimeout_)));
    });
    connect(&answerTimer_, &QTimer::timeout, this, [this] {
        fail(QVTcpError::Kind::Timeout, QStringLiteral("no answer within %1").arg(secondsText(answerTimeout_)));
    });
    connect(socket_, &QAbstractSocket::connected, this, &QVTcpClient::onTcpConnected);
    connect(socket_, &QSslSocket::encrypted, this, &QVTcpClient::onEncrypted);
    connect(socket_, &QIODevice::readyRead, this, &QVTcpClient::onReadyRead);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &QVTcpClient::onSocketError);
    connect(socket_, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        connected_.store(state == QAbstractSocket::ConnectedState);
        if (state == QAbstractSocket::UnconnectedState)
            onUnconnected();
    });
}

QVTcpClient::~QVTcpClient()
{
    // Nothing is reported from a client that is going away.
    socket_->disconnect(this);
    socket_->abort();
}

QString QVTcpError::logText() const
{
    const char *cause = "network error";
    switch (kind) {
    case Kind::Socket: break;
    case Kind::NothingListening: cause = "nothing listening"; break;
    case Kind::ClosedByCamera: cause = "closed by the camera"; break;
    case Kind::Tls: cause = "TLS failure"; break;
    case Kind::Timeout: cause = "time-out"; break;
    case Kind::NoClientIdentity: cause = "no client identity"; break;
    case Kind::CertificateMismatch: cause = "certificate changed"; break;
    case Kind::FrameTooLong: cause = "frame too long"; break;
    case Kind::Busy: cause = "camera busy"; break;
    case Kind::PasswordRefused: cause = "password refused"; break;
    }
    return QString::fromLatin1(cause) + QStringLiteral(": ") + description;
}

void QVTcpClient::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds answer)
{
    connectTimeout_ = connect;
    answerTimeout_ = answer;
}

bool QVTcpClient::connectToHost(const QString &host, quint16 port)
{
    if (host.isEmpty()) {
        PV_LOG_ERROR("Connect error {}", "no host to connect to");
        return false;
    }
    if (active_ || socket_->state() != QAbstractSocket::UnconnectedState) {
        PV_LOG_ERROR("Connect error {}", "a connection is already open or opening");
        return false;
    }
    readBuf.clear();
    host_ = host;
    active_ = true;
    closeAsked_ = false;
    handshaking_ = false;
    heardFromCamera_ = false;
    error_.reset();
    ++generation_;
    answerTimer_.stop();
    connectTimer_.start(connectTimeout_);
    socket_->connectToHost(host, port);
    return true;
}

void QVTcpClient::disConnect()
{
    if (!active_)
        return;
    closeAsked_ = true;
    socket_->abort();
}

void QVTcpClient::send(const QByteArray &frame)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, frame] { send(frame); }, Qt::QueuedConnection);
        return;
    }
    if (!connected_.load())
        return;
    if (!answerTimer_.isActive())
        answerTimer_.start(answerTimeout_);
    socket_->write(frame);
}

void QVTcpClient::onTcpConnected()
{
    // Built afresh for every connection, so a replaced archive or passphrase takes effect.
    const auto identity = ClientIdentity::load(defaults_);
    if (!identity) {
        fail(QVTcpError::Kind::NoClientIdentity, QStringLiteral("the client identity cannot be loaded"));
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(identity->certificate);
    config.setPrivateKey(identity->key);
    // No authority the studio knows issues the cameras' certificates: the handshake only asks for
    // the camera's certificate, and onEncrypted() judges it by its pin.
    config.setPeerVerifyMode(QSslSocket::QueryPeer);
    socket_->setSslConfiguration(config);
    handshaking_ = true;
    socket_->startClientEncryption();
}

void QVTcpClient::onEncrypted()
{
    handshaking_ = false;
    connectTimer_.stop();
    const QString id = cameraId_.isEmpty() ? host_ : cameraId_;
    CertificatePins pins(defaults_);
    const auto pin = pins.check(id, socket_->peerCertificate());
    switch (pin.verdict) {
    case CertificatePins::Verdict::FirstUse:
        PV_LOG_INFO("QVTcpClient: camera {} seen for the first time; its certificate {} is pinned", text(id),
                    text(pin.presented));
        break;
    case CertificatePins::Verdict::Match: break;
    case CertificatePins::Verdict::Mismatch: {
        const QString why = QStringLiteral("camera %1 shows certificate %2, not the certificate %3 pinned for it")
                                .arg(id, pin.presented.isEmpty() ? QStringLiteral("(none)") : pin.presented,
                                     pin.pinned);
        PV_LOG_ERROR("QVTcpClient: refusing the connection: {}", text(why));
        fail(QVTcpError::Kind::CertificateMismatch, why);
        return;
    }
    }
    emit tcpClientDidSecure();
}

void QVTcpClient::onReadyRead()
{
    heardFromCamera_ = true;
    readBuf.append(socket_->readAll());
    answerTimer_.stop();
    const std::uint64_t generation = generation_;
    for (;;) {
        FrameTake take = takeFrame(readBuf);
        if (take.status == FrameTake::Status::NeedMore)
            return;
        if (take.status == FrameTake::Status::TooLong) {
            PV_LOG_ERROR("QVTcpClient: the camera announced a frame of {} bytes, more than {}; closing the connection",
                         take.announcedLength, kMaxIncomingJsonBytes);
            fail(QVTcpError::Kind::FrameTooLong,
                 QStringLiteral("frame of %1 bytes exceeds the limit").arg(take.announcedLength));
            return;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(take.json, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            PV_LOG_ERROR("tcp read data to json error: {}", text(parseError.errorString()));
            continue;
        }
        if (!document.isObject())
            continue;
        emit tcpClientDidReadData(document.object());
        // The owner may have closed or replaced the connection while handling the message.
        if (generation != generation_ || !active_)
            return;
    }
}

void QVTcpClient::onSocketError()
{
    // A TLS socket reports the state change of a refused connect before its error: the error of
    // a connection that just ended still counts (onUnconnected reads it from the event loop).
    if ((active_ || endingGeneration_ == generation_) && !closeAsked_ && !error_)
        error_ = socketError(socket_->errorString());
}

void QVTcpClient::onUnconnected()
{
    if (!active_)
        return;
    active_ = false;
    connectTimer_.stop();
    answerTimer_.stop();
    endingGeneration_ = generation_;
    // The reason is read once the socket has said all it has about this end.
    QMetaObject::invokeMethod(
        this,
        [this, generation = generation_, closeAsked = closeAsked_] {
            std::optional<QVTcpError> error;
            if (!closeAsked) {
                if (error_ && generation == generation_)
                    error = error_;
                else
                    error = QVTcpError{QVTcpError::Kind::ClosedByCamera, QStringLiteral("the camera closed the connection")};
            }
            if (generation == generation_)
                endingGeneration_ = 0;
            PV_LOG_ERROR("DidDisconnect: {}", error ? text(error->logText()) : std::string("none"));
            emit tcpClientDidDisconnect(error);
        },
        Qt::QueuedConnection);
}

QVTcpError QVTcpClient::socketError(const QString &description) const
{
    // Under TLS 1.3 the camera judges the studio's certificate after the studio has finished its
    // part of the handshake: it refuses by an alert or by closing before it has said anything.
    const QAbstractSocket::SocketError code = socket_->error();
    if (code == QAbstractSocket::ConnectionRefusedError)
        return QVTcpError{QVTcpError::Kind::NothingListening, description};
    const bool tls = handshaking_ || code == QAbstractSocket::SslHandshakeFailedError ||
                     code == QAbstractSocket::SslInternalError || code == QAbstractSocket::SslInvalidUserDataError ||
                     (code == QAbstractSocket::RemoteHostClosedError && socket_->isEncrypted() && !heardFromCamera_);
    if (tls)
        return QVTcpError{QVTcpError::Kind::Tls, description};
    // The camera was reached: it ended the connection itself (turned off, restarted, or its
    // program stopped), which is no network fault.
    if (code == QAbstractSocket::RemoteHostClosedError)
        return QVTcpError{QVTcpError::Kind::ClosedByCamera, description};
    return QVTcpError{QVTcpError::Kind::Socket, description};
}

void QVTcpClient::fail(QVTcpError::Kind kind, const QString &description)
{
    if (!active_)
        return;
    if (!error_)
        error_ = QVTcpError{kind, description};
    socket_->abort();
}

} // namespace pravelo::devices
