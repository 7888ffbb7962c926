#pragma once
// Writing a whole file in one step.

#include <QByteArray>
#include <QString>

namespace pravelo::devices {

class QVFileTool {
public:
    QVFileTool() = delete;

    // Puts `data` at `path` as a whole: a file there is replaced atomically (readers see the old
    // or the new bytes, never a part), a missing file is made. Anything else at the path, a folder
    // above all, is left untouched and gives false, as does a failed write (logged).
    static bool savePath(const QString &path, const QByteArray &data);
};

} // namespace pravelo::devices
