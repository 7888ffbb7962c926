#include "output/material/MaterialBackgroundFile.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

namespace pravelo::output {

bool MaterialBackgroundFile::isSafeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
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
