#pragma once
// Copies recordings from a camera's SD card into the recording folder over HTTP and keeps the
// list of the records handed to it, which the download list shows: running, finished, failed and
// already-present downloads stay listed, in the order they were asked for, until the user cancels
// them. One manager for the whole studio (shared()).
//
// A download is refused, logged and not listed when its record has no usable file name (see
// CameraFileInput.h: only the last "/" part of the camera's name is used, and never a name that
// could leave the folder), no http or https mp4Url, or when there is no recording folder. A
// second request for the same local file name, while the first is listed, prints
// "Download already in progress or file already exists." and changes nothing. A file already
// in the folder counts as done (100 at once, no transfer) when its size is the record's fileSize
// or the record tells no size; otherwise it is downloaded again and replaced once complete.
// Progress reaches the record's progressClosure in percent; the outcome is logged as
// "File downloaded successfully to: <path>" or "Download error: <description>".
//
// Threads: main thread only; the records it lists are touched on the main thread only.

#include "screen/SdCardFileDownload.h"
#include "screen/SdCardRecordModel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace pravelo::screen {

class SdCardDownloadManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kDuplicateLine = "Download already in progress or file already exists.";

    struct Options {
        std::function<QString()> recordFolder;        // the recording folder, asked at each start
        QNetworkAccessManager *network = nullptr;     // the manager makes its own when none is given
        SdCardFileDownload::Options transfer;
    };


    explicit SdCardDownloadManager(Options options, QObject *parent = nullptr);
    ~SdCardDownloadManager() override;

    // Every record handed over and not cancelled, in the order handed over.
    const QList<SdCardRecordModel::Ptr> &dataArr() const { return dataArr_; }
    QString recordPath() const;

    // Starts, refuses, or completes at once the download of the record (see above).
    void startDownload(const SdCardRecordModel::Ptr &record);
    // Forgets the record: its progress closure is cleared, a running transfer is stopped and its
    // part file deleted, and it leaves the list. A finished file stays where it is.
    void cancelDownload(const SdCardRecordModel::Ptr &record);

private:
    bool listed(const QString &localName) const;

    Options options_;
    QNetworkAccessManager *network_;
    QList<SdCardRecordModel::Ptr> dataArr_;
};

} // namespace pravelo::screen
