#pragma once
// The current user's standard folders. Each operation gives the folder's path, or an empty text
// when the system knows no such folder.

#include <QStandardPaths>
#include <QString>

namespace pravelo::devices {

class QVDirectoryTool {
public:
    QVDirectoryTool() = delete;

    static QString documentDirectory();
    static QString downloadDirectory();
    // The default recording folder: AppPaths::moviesDir(), so PRAVELO_MOVIES_DIR and PRAVELO_HOME
    // move it; made when missing.
    static QString moviesDirectory();
    static QString musicDirectory();
    static QString picturesDirectory();
    // The user's first folder of a kind.
    static QString directoryWithSearchPath(QStandardPaths::StandardLocation kind);
};

} // namespace pravelo::devices
