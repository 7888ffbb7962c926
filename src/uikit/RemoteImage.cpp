/*
 * Fetches pictures over the web for labels and keeps their bytes in a size-limited directory. A
 * request is first checked for its scheme, then answered from disk if possible; otherwise the
 * reply arrives later through the event loop, is decoded, stored and shown if the label still
 * exists. Storing ends by deleting the oldest files until the directory fits its limit, and that
 * same limit bounds how much of a reply is downloaded.
 */
#include "uikit/RemoteImage.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

namespace pravelo::uikit {

namespace {

constexpr const char *kFailure = "网络请求失败: ";

void logFailure(const QString &reason)
{
    PV_LOG_ERROR("{}{}", kFailure, withoutUrlQueries(reason).toStdString());
}

} // namespace

RemoteImageCache::RemoteImageCache(QString directory, qint64 capBytes)
    : directory_(std::move(directory)), capBytes_(capBytes)
{
}

QString RemoteImageCache::fileFor(const QUrl &url) const
{
    // The query is no part of the key: an account picture's address carries an access token
    // that changes at every sign-in, while the picture it names stays the same.
    const QByteArray key = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    // The hex digest gives a file name of fixed length without characters a file system might
    // refuse. Addresses that differ only in query or fragment share one file.
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QDir(directory_).filePath(QString::fromLatin1(digest));
}

// A missing file and one that does not decode both give a null image, which setImage() treats as
// not cached and fetches again.
QImage RemoteImageCache::read(const QUrl &url) const
{
    QFile file(fileFor(url));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QImage::fromData(file.readAll());
}

bool RemoteImageCache::store(const QUrl &url, const QByteArray &bytes)
{
    // Checked before the disk is touched. The size limit also matters to trim(), which never
    // removes the new file and so could not get below the cap if that file alone exceeded it.
    if (bytes.size() > capBytes_ || QImage::fromData(bytes).isNull())
        return false;
    if (!QDir().mkpath(directory_))
        return false;
    // Written whole or not at all: a half-written picture would be served after a crash.
    QSaveFile file(fileFor(url));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    trim(file.fileName());
    return true;
}

// Runs after the commit, so the new file is counted. Files in the directory count and may be
// deleted whoever wrote them, so it must hold nothing else of value.
void RemoteImageCache::trim(const QString &keep)
{
    // Oldest modification first. Reading does not touch that time, so age counts from storing, not
    // from last use. With a cap of 100 and files of 50, 40 and 30, oldest first, the total of 120
    // drops to 70 after one removal and the loop stops.
    QFileInfoList files = QDir(directory_).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &info : files)
        total += info.size();
    for (const QFileInfo &info : files) {
        if (total <= capBytes_)
            break;
        if (info.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        // A file that cannot be removed still counts, so the next one is tried instead.
        if (QFile::remove(info.absoluteFilePath()))
            total -= info.size();
    }
}

QString withoutUrlQueries(QString text)
{
    static const QRegularExpression query(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s?#]*)\\?[^\\s#]*"));
    return text.replace(query, QStringLiteral("\\1"));
}

RemoteImageLoader::RemoteImageLoader(RemoteImageCache cache, QObject *parent)
    : QObject(parent), cache_(std::move(cache))
{
}

QString RemoteImageLoader::studioCacheDirectory()
{
    return QDir(platform::AppPaths::cacheDir()).filePath(QStringLiteral("remote-images"));
}

// A cached picture is set before this returns, any other later. When the address is refused or the
// request fails, the label keeps what it showed.
void RemoteImageLoader::setImage(QLabel *label, const QString &urlString)
{
    const QUrl url(urlString, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!url.isValid() || scheme.isEmpty() || (web && url.host().isEmpty())) {
        PV_LOG_ERROR("{}not a picture URL", kFailure);
        return;
    }
    // Local schemes would turn a platform's reply into a reader of the user's files.
    if (!web) {
        PV_LOG_ERROR("{}only http and https pictures are fetched, not {}", kFailure, scheme.toStdString());
        return;
    }
    const QImage cached = cache_.read(url);
    if (!cached.isNull()) {
        label->setPixmap(QPixmap::fromImage(cached));
        return;
    }
    ++requestsStarted_;
    ++requestsPending_;
    QNetworkReply *reply = network_.get(QNetworkRequest(url));
    // The label may be destroyed while the request runs; the guarded pointer then turns null.
    QPointer<QLabel> target(label);
    // A body larger than the whole cache could never be kept: stop it instead of filling memory.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        // Aborting still emits finished, so the handler below logs the error, lowers the pending
        // count and releases the reply.
        if (received > cache_.capBytes())
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, target] {
        // Comes first so that each early return releases the reply; deletion waits for the event
        // loop, so the reply stays readable below.
        reply->deleteLater();
        --requestsPending_;
        if (reply->error() != QNetworkReply::NoError) {
            logFailure(reply->errorString());
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        const QImage image = QImage::fromData(body);
        if (status < 200 || status > 299 || image.isNull()) {
            logFailure(QStringLiteral("the reply of %1 is not a picture (HTTP %2)").arg(url.toString(), QString::number(status)));
            return;
        }
        // A failed store costs only a new download next time; the picture is shown all the same.
        if (!cache_.store(url, body))
            PV_LOG_WARN("the picture of {} could not be cached", withoutUrlQueries(url.toString()).toStdString());
        if (target)
            target->setPixmap(QPixmap::fromImage(image));
    });
}

} // namespace pravelo::uikit
