/*
 * Looks up the user's standard folders through one shared QStandardPaths helper; the movies folder
 * alone comes from AppPaths.
 */
#include "devices/QVDirectoryTool.h"

#include "platform/AppPaths.h"

namespace pravelo::devices {

QString QVDirectoryTool::documentDirectory() { return directoryWithSearchPath(QStandardPaths::DocumentsLocation); }

QString QVDirectoryTool::downloadDirectory() { return directoryWithSearchPath(QStandardPaths::DownloadLocation); }

QString QVDirectoryTool::moviesDirectory() { return pravelo::platform::AppPaths::moviesDir(); }

QString QVDirectoryTool::musicDirectory() { return directoryWithSearchPath(QStandardPaths::MusicLocation); }

QString QVDirectoryTool::picturesDirectory() { return directoryWithSearchPath(QStandardPaths::PicturesLocation); }

QString QVDirectoryTool::directoryWithSearchPath(QStandardPaths::StandardLocation kind)
{
    // value(0) on an empty list gives an empty QString, where plain indexing would be out of
    // bounds.
    return QStandardPaths::standardLocations(kind).value(0);
}

} // namespace pravelo::devices
