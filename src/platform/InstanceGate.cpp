#include "platform/InstanceGate.h"

#include "platform/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace pravelo::platform {

namespace {

// A running studio answers within its event loop's next turns; a socket nobody accepts on
// refuses at once. The limits only bound a studio that is alive but stuck.
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;
constexpr qsizetype kRequestLimit = 256;
const QByteArray kAcknowledge = QByteArrayLiteral("ok\n");

} // namespace

QString InstanceGate::defaultSocketPath()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return QDir(runtime).filePath(QString::fromLatin1(kSocketName));
}

InstanceGate::InstanceGate(QString socketPath, QObject *parent) : QObject(parent), socketPath_(std::move(socketPath))
{
}

InstanceGate::~InstanceGate()
{
    if (server_)
        server_->close(); // removes the socket file
}

InstanceGate::Role InstanceGate::claim(const QByteArray &request)
{
    if (handOver(request)) {
        PV_LOG_INFO("InstanceGate: a studio is already running; handed it \"{}\"", request.toStdString());
        return Role::HandedOver;
    }
    listen();
    return Role::Running;
}

bool InstanceGate::handOver(const QByteArray &request)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(kAnswerMs))
        return false;
    // The running studio acknowledges once it has taken the request; a studio that accepted the
    // connection but never answers is stuck, and this start does not wait for it either.
    while (socket.bytesAvailable() < kAcknowledge.size()) {
        if (!socket.waitForReadyRead(kAnswerMs)) {
            PV_LOG_WARN("InstanceGate: the running studio does not answer on {}", socketPath_.toStdString());
            return true;
        }
    }
    return true;
}

void InstanceGate::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceGate::accept);
    if (server_->listen(socketPath_))
        return;
    // Nobody answered on it (handOver failed), so the socket is a crashed studio's: take it over.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        PV_LOG_INFO("InstanceGate: taking over the socket a studio left behind: {}", socketPath_.toStdString());
        QLocalServer::removeServer(socketPath_);
        if (server_->listen(socketPath_))
            return;
    }
    PV_LOG_ERROR("InstanceGate: cannot listen on {}: {}; a second start will open a second studio",
                 socketPath_.toStdString(), server_->errorString().toStdString());
}

void InstanceGate::accept()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kRequestLimit)
                    socket->abort(); // not a studio's request
                return;
            }
            const QByteArray request = socket->readLine(kRequestLimit).trimmed();
            socket->write(kAcknowledge);
            socket->disconnectFromServer();
            PV_LOG_INFO("InstanceGate: a later start asks \"{}\"", request.toStdString());
            emit requested(request);
        });
    }
}

} // namespace pravelo::platform
