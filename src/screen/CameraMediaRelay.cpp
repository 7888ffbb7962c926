#include "screen/CameraMediaRelay.h"

#include "screen/CameraFileInput.h"

#include "platform/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace pravelo::screen {

namespace {

// A request's head larger than this is no player's.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
constexpr qint64 kChunkBytes = 64 * 1024;

// The camera's headers a player needs; the others stay behind.
const char *const kPassedHeaders[] = {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges", "Last-Modified"};

} // namespace

// The relay's own thread's side: the listening port, the network access manager and the requests.
class CameraMediaRelayWorker : public QObject {
public:
    explicit CameraMediaRelayWorker(std::function<void(const QString &)> refused)
        : server_(new QTcpServer(this)), network_(new QNetworkAccessManager(this)), refused_(std::move(refused))
    {
        connect(server_, &QTcpServer::newConnection, this, &CameraMediaRelayWorker::onConnection);
    }

    QUrl relay(const QUrl &cameraUrl);
    QUrl cameraUrl() const { return camera_; }
    QString path() const { return path_; }
    QNetworkAccessManager &network() { return *network_; }
    void tellRefused(const QString &reason) { refused_(reason); }

private:
    void onConnection();

    QTcpServer *server_;
    QNetworkAccessManager *network_;
    const std::function<void(const QString &)> refused_;
    QUrl camera_;
    QString path_;
};

namespace {

// One player request: read from its socket, asked of the camera, the answer written back.
class RelayedRequest : public QObject {
public:
    RelayedRequest(QTcpSocket *socket, CameraMediaRelayWorker &relay) : QObject(&relay), relay_(relay), socket_(socket)
    {
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, &RelayedRequest::readHead);
        connect(socket_, &QTcpSocket::bytesWritten, this, &RelayedRequest::pump);
        connect(socket_, &QTcpSocket::disconnected, this, &RelayedRequest::end);
        readHead();
    }

private:
    void readHead()
    {
        if (reply_ || answered_)
            return;
        head_ += socket_->readAll();
        const qsizetype end = head_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head_.size() > kMaxHeadBytes)
                answer(431, "Request Header Fields Too Large");
            return;
        }
        const QList<QByteArray> lines = head_.left(end).split('\n');
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() != 3 || (request[0] != "GET" && request[0] != "HEAD")) {
            answer(405, "Method Not Allowed");
            return;
        }
        if (relay_.path().isEmpty() || request[1] != relay_.path().toUtf8()) {
            answer(404, "Not Found");
            return;
        }
        at_ = relay_.cameraUrl();
        QNetworkRequest ask(at_);
        // The camera's redirects are judged one by one below.
        ask.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        // The bytes as the camera stores them, so that lengths and ranges stay true.
        ask.setRawHeader("Accept-Encoding", "identity");
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("Range", Qt::CaseInsensitive) == 0)
                ask.setRawHeader("Range", line.mid(colon + 1).trimmed());
        }
        reply_ = request[0] == "HEAD" ? relay_.network().head(ask) : relay_.network().get(ask);
        reply_->setParent(this);
        reply_->setReadBufferSize(CameraMediaRelay::kBufferBytes);
        connect(reply_, &QNetworkReply::redirected, this, &RelayedRequest::judgeRedirect);
        connect(reply_, &QNetworkReply::readyRead, this, &RelayedRequest::pump);
        connect(reply_, &QNetworkReply::finished, this, &RelayedRequest::finish);
    }

    void judgeRedirect(const QUrl &to)
    {
        // Judged from the address that answered (the reply's own may already name the target).
        const QUrl from = at_;
        if (isCameraMediaRedirect(from, to)) {
            at_ = to;
            emit reply_->redirectAllowed();
            return;
        }
        const QString reason = refusedRedirectText(from, to);
        PV_LOG_ERROR("CameraMediaRelay: {}", reason.toStdString());
        QNetworkReply *gone = std::exchange(reply_, nullptr);
        gone->disconnect(this);
        gone->abort();
        gone->deleteLater();
        relay_.tellRefused(reason);
        answer(502, "Bad Gateway");
    }

    // The camera's status line and the headers a player needs, once.
    void writeHead()
    {
        if (answered_)
            return;
        answered_ = true;
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            PV_LOG_WARN("CameraMediaRelay: the camera did not answer: {}", reply_->errorString().toStdString());
            writeStatus(502, "Bad Gateway", "Content-Length: 0\r\n");
            return;
        }
        QByteArray headers;
        for (const char *name : kPassedHeaders)
            if (reply_->hasRawHeader(name))
                headers += QByteArray(name) + ": " + reply_->rawHeader(name) + "\r\n";
        writeStatus(status, reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), headers);
        bodyFollows_ = true;
    }

    void writeStatus(int status, const QByteArray &reason, const QByteArray &headers)
    {
        socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers +
                       "Connection: close\r\n\r\n");
    }

    void answer(int status, const QByteArray &reason)
    {
        if (!answered_) {
            answered_ = true;
            writeStatus(status, reason, "Content-Length: 0\r\n");
        }
        socket_->disconnectFromHost();
    }

    // Moves what the camera sent while the player keeps up: the camera waits while
    // kBufferBytes are on their way to the player.
    void pump()
    {
        if (!reply_)
            return;
        if (!answered_ && reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            writeHead();
        if (!bodyFollows_)
            return;
        while (socket_->bytesToWrite() < CameraMediaRelay::kBufferBytes && reply_->bytesAvailable() > 0)
            socket_->write(reply_->read(kChunkBytes));
        if (reply_->isFinished() && reply_->bytesAvailable() == 0)
            socket_->disconnectFromHost(); // once what is written has gone
    }

    void finish()
    {
        if (!reply_)
            return;
        writeHead();
        if (!bodyFollows_) {
            socket_->disconnectFromHost();
            return;
        }
        // The rest is at most the reply's buffer: written at once.
        socket_->write(reply_->readAll());
        socket_->disconnectFromHost();
    }

    void end()
    {
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
        }
        deleteLater();
    }

    CameraMediaRelayWorker &relay_;
    QTcpSocket *socket_;
    QNetworkReply *reply_ = nullptr;
    QUrl at_; // the address that answers now: the camera's, or where an allowed redirect led
    QByteArray head_;
    bool answered_ = false;   // a status line went to the player
    bool bodyFollows_ = false; // the camera's body follows it
};

} // namespace

CameraMediaRelay::CameraMediaRelay(QObject *parent)
    : QObject(parent), worker_(new CameraMediaRelayWorker([this](const QString &reason) {
          // Told on the owner's thread; dropped when the relay has gone meanwhile.
          QMetaObject::invokeMethod(this, [this, reason] { emit refused(reason); }, Qt::QueuedConnection);
      }))
{
    thread_.setObjectName(QStringLiteral("camera.media.relay"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

CameraMediaRelay::~CameraMediaRelay()
{
    // The worker, its port and its transfers go on their own thread.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { delete worker; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QUrl CameraMediaRelay::relay(const QUrl &cameraUrl)
{
    QUrl relayed;
    QMetaObject::invokeMethod(worker_, [&] { relayed = worker_->relay(cameraUrl); }, Qt::BlockingQueuedConnection);
    if (!relayed.isEmpty())
        camera_ = cameraUrl;
    return relayed;
}

QUrl CameraMediaRelayWorker::relay(const QUrl &cameraUrl)
{
    if (!server_->isListening() && !server_->listen(QHostAddress::LocalHost, 0)) {
        PV_LOG_ERROR("CameraMediaRelay: no loopback port for the player: {}", server_->errorString().toStdString());
        return {};
    }
    camera_ = cameraUrl;
    const quint64 token[2] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
    path_ = QStringLiteral("/recording/") +
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(token), sizeof(token)).toHex());
    QUrl relayed;
    relayed.setScheme(QStringLiteral("http"));
    relayed.setHost(QStringLiteral("127.0.0.1"));
    relayed.setPort(server_->serverPort());
    relayed.setPath(path_);
    return relayed;
}

void CameraMediaRelayWorker::onConnection()
{
    while (QTcpSocket *socket = server_->nextPendingConnection())
        new RelayedRequest(socket, *this);
}

} // namespace pravelo::screen
