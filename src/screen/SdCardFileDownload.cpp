#include "screen/SdCardFileDownload.h"

#include "screen/CameraFileInput.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace pravelo::screen {

SdCardFileDownload::SdCardFileDownload(QNetworkAccessManager &network, const QUrl &url, const QString &targetPath,
                                       std::optional<std::int64_t> expectedBytes, Options options, QObject *parent)
    : QObject(parent), network_(network), url_(url), targetPath_(targetPath), expectedBytes_(expectedBytes),
      options_(options)
{
}

SdCardFileDownload::~SdCardFileDownload()
{
    cancel();
}

void SdCardFileDownload::start()
{
    if (state_ != State::idle)
        return;
    state_ = State::running;
    // A part file left by a crash, or a link planted at its place, is removed (the link itself,
    // not what it points to); the new one is created afresh, never opened through a link.
    QFile::remove(partPath());
    part_.setFileName(partPath());
    if (!part_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QStringLiteral("cannot write %1: %2").arg(partPath(), part_.errorString()));
        return;
    }
    QNetworkRequest request(url_);
    request.setTransferTimeout(options_.transferTimeoutMs);
    // Each redirect of the camera is judged (onRedirected): Qt's own policy would follow one to
    // any other host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    at_ = url_;
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::redirected, this, &SdCardFileDownload::onRedirected);
    reply_->setReadBufferSize(options_.readBufferBytes);
    connect(reply_, &QNetworkReply::readyRead, this, &SdCardFileDownload::onReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &SdCardFileDownload::onProgress);
    connect(reply_, &QNetworkReply::finished, this, &SdCardFileDownload::onFinished);
}

void SdCardFileDownload::onRedirected(const QUrl &to)
{
    if (state_ != State::running)
        return;
    // Judged from the address that answered (the reply's own may already name the target).
    if (isCameraMediaRedirect(at_, to)) {
        at_ = to;
        emit reply_->redirectAllowed();
        return;
    }
    fail(refusedRedirectText(at_, to));
}

void SdCardFileDownload::cancel()
{
    if (state_ != State::running)
        return;
    state_ = State::cancelled;
    dropReply();
    part_.close();
    QFile::remove(partPath());
}

bool SdCardFileDownload::hasAcceptedStatus() const
{
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status == 200 || status == 206;
}

bool SdCardFileDownload::statusAccepted()
{
    if (hasAcceptedStatus())
        return true;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    fail(status == 0 ? reply_->errorString()
                     : QStringLiteral("the camera answered %1 %2").arg(status).arg(reason).trimmed());
    return false;
}

void SdCardFileDownload::onReadyRead()
{
    if (state_ != State::running)
        return;
    if (!hasAcceptedStatus()) {
        // An error page is never written; the status fails the download once the reply ends.
        reply_->readAll();
        return;
    }
    // Through one reused block: no allocation per arrival.
    block_.resize(kBlockBytes);
    while (reply_ && reply_->bytesAvailable() > 0) {
        const qint64 got = reply_->read(block_.data(), block_.size());
        if (got <= 0)
            break;
        if (part_.write(block_.constData(), got) != got) {
            fail(QStringLiteral("cannot write %1: %2").arg(partPath(), part_.errorString()));
            return;
        }
        written_ += got;
    }
    if (written_ - writeBackFrom_ >= kWriteBackBytes)
        startWriteBack();
}

void SdCardFileDownload::startWriteBack()
{
    // Starts writing without waiting for it; errors show at the final flush.
    if (!part_.flush())
        return;
    ::sync_file_range(part_.handle(), writeBackFrom_, written_ - writeBackFrom_, SYNC_FILE_RANGE_WRITE);
    writeBackFrom_ = written_;
}

void SdCardFileDownload::onProgress(qint64 received, qint64 total)
{
    if (state_ != State::running || !hasAcceptedStatus())
        return;
    if (total <= 0)
        total = expectedBytes_.value_or(0);
    if (total <= 0)
        return;
    const double percent = 100.0 * static_cast<double>(received) / static_cast<double>(total);
    // 100 means the file is in place: it is told once the rename has happened.
    if (percent >= 100.0)
        return;
    if (sinceProgress_.isValid() && sinceProgress_.elapsed() < options_.progressIntervalMs)
        return;
    sinceProgress_.start();
    emit progressed(percent);
}

void SdCardFileDownload::onFinished()
{
    if (state_ != State::running)
        return;
    const bool hasStatus = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (hasStatus && !statusAccepted())
        return;
    const QNetworkReply::NetworkError error = reply_->error();
    if (error == QNetworkReply::OperationCanceledError) {
        fail(QStringLiteral("the camera sent nothing for %1 s").arg(options_.transferTimeoutMs / 1000.0));
        return;
    }
    if (error != QNetworkReply::NoError) {
        fail(reply_->errorString());
        return;
    }
    onReadyRead();
    if (state_ != State::running)
        return;
    const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announcedBytes = announced.isValid() ? announced.toLongLong() : -1;
    const bool shortOfAnnounced = announcedBytes >= 0 && written_ != announcedBytes;
    if (shortOfAnnounced || (expectedBytes_ && written_ < *expectedBytes_)) {
        fail(QStringLiteral("the transfer ended after %1 of %2 bytes")
                 .arg(written_)
                 .arg(shortOfAnnounced ? announcedBytes : *expectedBytes_));
        return;
    }
    // On disk before it takes the name: a crash never leaves a short file under the target's name.
    if (!part_.flush() || ::fsync(part_.handle()) != 0) {
        fail(QStringLiteral("cannot write %1: %2").arg(partPath(), part_.errorString()));
        return;
    }
    part_.close();
    std::error_code renameError;
    std::filesystem::rename(partPath().toStdString(), targetPath_.toStdString(), renameError);
    if (renameError) {
        fail(QStringLiteral("cannot rename %1: %2").arg(partPath(), QString::fromStdString(renameError.message())));
        return;
    }
    state_ = State::succeeded;
    dropReply();
    emit progressed(100.0);
    emit finished(true, QString());
}

void SdCardFileDownload::fail(const QString &error)
{
    if (state_ != State::running)
        return;
    state_ = State::failed;
    dropReply();
    part_.close();
    QFile::remove(partPath());
    emit finished(false, error);
}

void SdCardFileDownload::dropReply()
{
    if (!reply_)
        return;
    reply_->disconnect(this);
    if (reply_->isRunning())
        reply_->abort();
    reply_->deleteLater();
    reply_ = nullptr;
}

} // namespace pravelo::screen
