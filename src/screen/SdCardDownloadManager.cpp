/*
 * Checks a record, lists it and runs its transfer into the recording folder. startDownload()
 * settles the name, address, duplicate, folder and target before it touches the list, so a refused
 * record leaves no trace but a log line. The transfer object is a child of the manager, and the
 * record points to it through downloadRequest, which cancelDownload() uses to stop it.
 */
#include "screen/SdCardDownloadManager.h"

#include "screen/CameraFileInput.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <cstdio>

namespace pravelo::screen {

// network_ is chosen from options_, which is declared before it and so already holds the moved
// value.
SdCardDownloadManager::SdCardDownloadManager(Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)),
      network_(options_.network ? options_.network : new QNetworkAccessManager(this))
{
}

SdCardDownloadManager::~SdCardDownloadManager() = default;

QString SdCardDownloadManager::recordPath() const
{
    return options_.recordFolder ? options_.recordFolder() : QString();
}

// Compares local names, not the camera's paths: "/a/x.mp4" and "/b/x.mp4" would both be written as
// "x.mp4", so the second counts as listed.
bool SdCardDownloadManager::listed(const QString &localName) const
{
    for (const SdCardRecordModel::Ptr &record : dataArr_)
        if (localFileName(record->fileName.value_or(QString())).name == localName)
            return true;
    return false;
}

void SdCardDownloadManager::startDownload(const SdCardRecordModel::Ptr &record)
{
    if (!record)
        return;
    const LocalFileName local = localFileName(record->fileName.value_or(QString()));
    if (!local) {
        PV_LOG_ERROR("Download refused: {}", local.refusal.toStdString());
        return;
    }
    const std::optional<QString> url = record->cameraMediaUrl();
    if (!url) {
        PV_LOG_ERROR("Download refused: {}: {}", local.name.toStdString(),
                     cameraMediaRefusal(record->mp4Url.value_or(QString()), record->cameraHost).toStdString());
        return;
    }
    if (listed(local.name)) {
        PV_LOG_INFO("{}", kDuplicateLine);
        return;
    }
    const QString folder = recordPath();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        PV_LOG_ERROR("Download refused: the recording folder \"{}\" is not usable", folder.toStdString());
        return;
    }
    const std::optional<QString> target = targetInside(folder, local.name);
    if (!target) {
        PV_LOG_ERROR("Download refused: {} would not lie inside the recording folder", local.name.toStdString());
        return;
    }
    dataArr_.append(record);

    const QFileInfo existing(*target);
    // With a fileSize of 1000, a file of 1000 bytes is done and one of 600 is fetched again;
    // without a fileSize, any file of that name is done.
    if (existing.isFile() && (!record->fileSize || existing.size() == *record->fileSize)) {
        record->downloadProgress = 100;
        return;
    }
    record->downloadProgress = 0;
    auto *download = new SdCardFileDownload(*network_, QUrl(*url), *target, record->fileSize,
                                            options_.transfer, this);
    record->downloadRequest = download;
    // Held weakly, so the connection does not keep a cancelled record alive. The closure is looked
    // up at each report, so one set or cleared during the transfer takes effect.
    const std::weak_ptr<SdCardRecordModel> weak = record;
    connect(download, &SdCardFileDownload::progressed, this, [weak](double percent) {
        if (const SdCardRecordModel::Ptr alive = weak.lock(); alive && alive->progressClosure)
            alive->progressClosure(percent);
    });
    connect(download, &SdCardFileDownload::finished, this, [download](bool ok, const QString &error) {
        if (ok)
            PV_LOG_INFO("File downloaded successfully to: {}", download->targetPath().toStdString());
        else
            PV_LOG_ERROR("Download error: {}", error.toStdString());
    });
    // Started only after the connections: start() emits finished before it returns when the part
    // file cannot be opened.
    download->start();
}

void SdCardDownloadManager::cancelDownload(const SdCardRecordModel::Ptr &record)
{
    if (!record)
        return;
    record->progressClosure = nullptr;
    if (SdCardFileDownload *download = record->downloadRequest) {
        // Acts only on a running transfer and emits no finished signal, so cancelling logs no
        // download error.
        download->cancel();
        download->deleteLater();
    }
    dataArr_.removeAll(record);
}

} // namespace pravelo::screen
