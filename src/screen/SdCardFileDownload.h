#pragma once
// One recording copied from a camera over HTTP into a local file, never leaving a broken file:
// the body is streamed into "<target>.part" and renamed to the target only after a complete
// transfer (every byte of Content-Length and, when the camera told it, at least the file's size)
// once the bytes are on disk (so a crash never leaves a short file under the target's name); a
// failure or a cancel deletes the part file and leaves an earlier target untouched.
//
// A redirect is followed only on the camera's host, never from https to http; another fails the
// download, naming both addresses. A failure is also any transfer error, a status other than 200
// or 206, a camera that sends nothing for the transfer time-out, too few bytes, or a write or
// rename that the disk refuses.
// Progress, in percent, is told at most once per progress interval while bytes arrive and 100
// only once the file is in place.
//
// Threads: main thread (Qt's network access manager delivers there).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace pravelo::screen {

class SdCardFileDownload : public QObject {
    Q_OBJECT
public:
    enum class State { idle, running, succeeded, failed, cancelled };

    struct Options {
        int transferTimeoutMs = 30'000; // a camera that sends nothing this long has failed
        int progressIntervalMs = 100;   // progress is told at most this often
        qint64 readBufferBytes = 1 << 20;
    };

    SdCardFileDownload(QNetworkAccessManager &network, const QUrl &url, const QString &targetPath,
                       std::optional<std::int64_t> expectedBytes, Options options, QObject *parent = nullptr);
    ~SdCardFileDownload() override; // cancels a running transfer

    // Starts the transfer; the outcome comes through finished().
    void start();
    // Stops a running transfer and deletes its part file; nothing is reported.
    void cancel();

    State state() const { return state_; }
    QString targetPath() const { return targetPath_; }
    QString partPath() const { return targetPath_ + QStringLiteral(".part"); }

signals:
    void progressed(double percent);
    // ok, or the failure's readable description.
    void finished(bool ok, const QString &error);

private:
    void onReadyRead();
    void onProgress(qint64 received, qint64 total);
    void onFinished();
    void onRedirected(const QUrl &to);
    bool hasAcceptedStatus() const;
    // True for 200 and 206; otherwise fails the download with the status.
    bool statusAccepted();
    void fail(const QString &error);
    void dropReply();

    QNetworkAccessManager &network_;
    const QUrl url_;
    QUrl at_; // the address that answers now: url_, or where an allowed redirect led
    const QString targetPath_;
    const std::optional<std::int64_t> expectedBytes_;
    const Options options_;
    State state_ = State::idle;
    QPointer<QNetworkReply> reply_;
    QFile part_;
    void startWriteBack();

    static constexpr qsizetype kBlockBytes = 256 * 1024;
    // Written data is handed to the disk in steps of this size while the transfer goes on, so the
    // flush before the rename finds little left to write.
    static constexpr qint64 kWriteBackBytes = 16 * 1024 * 1024;
    QByteArray block_; // the read block, reused
    qint64 written_ = 0;
    qint64 writeBackFrom_ = 0; // start of the data not yet handed to the disk
    QElapsedTimer sinceProgress_;
};

} // namespace pravelo::screen
