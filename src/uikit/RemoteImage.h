#pragma once
// Pictures from the network (account pictures) shown on an image label: downloaded once, then
// served from a file cache, also after a restart.
//
// Account picture URLs carry access tokens in their query, so nothing of a URL is kept in clear:
// a picture is cached under its URL without the query (a new token names the same picture), the
// file named by the SHA-256 of that key, and every logged error text has the queries of the URLs
// it quotes removed. The cache is capped in total size, oldest files removed first, and
// keeps only successful replies that decode as pictures. Only http and https are fetched.

#include <QByteArray>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

class QLabel;

namespace pravelo::uikit {

class RemoteImageCache {
public:
    static constexpr qint64 kDefaultCapBytes = 64LL * 1024 * 1024;

    explicit RemoteImageCache(QString directory, qint64 capBytes = kDefaultCapBytes);

    // The stored picture of url; a null image when none is stored or its bytes do not decode.
    QImage read(const QUrl &url) const;
    // Stores bytes that decode as a picture, then removes the oldest files beyond the cap.
    // False when the bytes make no picture, do not fit under the cap or cannot be written.
    bool store(const QUrl &url, const QByteArray &bytes);
    QString fileFor(const QUrl &url) const;
    const QString &directory() const { return directory_; }
    qint64 capBytes() const { return capBytes_; }

private:
    void trim(const QString &keep);

    QString directory_;
    qint64 capBytes_;
};

// Removes the query of every URL quoted in text (error texts of the network layer quote them).
QString withoutUrlQueries(QString text);

class RemoteImageLoader : public QObject {
    Q_OBJECT
public:
    explicit RemoteImageLoader(RemoteImageCache cache, QObject *parent = nullptr);

    // The running studio's cache folder (under AppPaths::cacheDir()).
    static QString studioCacheDirectory();

    // Sets the cached picture at once, else downloads it and sets it when it arrives (if the
    // label still exists). A failure logs one line and keeps the label's picture.
    void setImage(QLabel *label, const QString &urlString);

    int requestsStarted() const { return requestsStarted_; }
    int requestsPending() const { return requestsPending_; }
    RemoteImageCache &cache() { return cache_; }

private:
    RemoteImageCache cache_;
    QNetworkAccessManager network_;
    int requestsStarted_ = 0;
    int requestsPending_ = 0;
};

} // namespace pravelo::uikit
