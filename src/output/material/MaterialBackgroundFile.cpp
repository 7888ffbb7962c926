/*
 * Finds a material's picture in the data folder: load() checks a given name before joining it to
 * the path, while removeFileOf() builds the name from the id itself.
 */
#include "output/material/MaterialBackgroundFile.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

namespace pravelo::output {

bool MaterialBackgroundFile::isSafeName(const QString &name)
{
    // Ten digits are enough for the largest id, 2147483647; a minus sign does not match.
    static const QRegularExpression perId(
        QStringLiteral("\\Apravelo_materia_(small_graphics|full)_uid=[0-9]{1,10}\\.png\\z"));
    return perId.match(name).hasMatch();
}

QImage MaterialBackgroundFile::load(const QString &name)
{
    if (!isSafeName(name))
        return {};
    QImageReader reader(QDir(platform::AppPaths::dataDir()).filePath(name));
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

bool MaterialBackgroundFile::removeFileOf(const char *pattern, int32_t uid)
{
    QFile file(QDir(platform::AppPaths::dataDir()).filePath(QString::asprintf(pattern, uid)));
    return !file.exists() || file.remove();
}

} // namespace pravelo::output
