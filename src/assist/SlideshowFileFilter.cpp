/*
 * Takes the enabled and selectable flags off rows whose file fails the size test, leaving the rows
 * themselves in the view; the static test also serves names typed into the dialog.
 */
#include "assist/SlideshowFileFilter.h"

#include "platform/Log.h"

#include <QFileSystemModel>

namespace pravelo::assist {

bool SlideshowFileFilter::shouldEnable(const QFileInfo &given, qint64 maxFileSize)
{
    QFileInfo file(given);
    // QFileInfo caches what it has read, so the copy is refreshed to judge the file as it is now.
    file.refresh();
    if (file.isDir())
        return true;
    if (!file.exists()) {
        PV_LOG_ERROR("Error getting file size: {}: no such file or no access",
                     file.absoluteFilePath().toStdString());
        return false;
    }
    return file.size() >= 0 && file.size() <= maxFileSize;
}

Qt::ItemFlags SlideshowFileFilter::flags(const QModelIndex &index) const
{
    Qt::ItemFlags shown = QSortFilterProxyModel::flags(index);
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!files || !index.isValid())
        return shown;
    if (!shouldEnable(files->fileInfo(mapToSource(index))))
        shown &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return shown;
}

} // namespace pravelo::assist
