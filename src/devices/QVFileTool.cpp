/*
 * Writes a byte array to disk through QSaveFile, whose temporary file takes the target's name only
 * on commit.
 */
#include "devices/QVFileTool.h"

#include "platform/Log.h"

#include <QFileInfo>
#include <QSaveFile>

namespace pravelo::devices {

bool QVFileTool::savePath(const QString &path, const QByteArray &data)
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        PV_LOG_ERROR("QVFileTool::savePath: {} is not a file; left as it is", path.toStdString());
        return false;
    }
    QSaveFile file(path);
    // A short write counts as failure too; without commit() the temporary file is discarded and
    // the old content stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        PV_LOG_ERROR("QVFileTool::savePath: cannot write {}: {}", path.toStdString(), file.errorString().toStdString());
        return false;
    }
    return true;
}

} // namespace pravelo::devices
