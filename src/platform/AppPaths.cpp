/*
 * Picks each folder by the first rule that gives a path: the folder's own variable, then a fixed
 * subfolder of PRAVELO_HOME, then Qt's standard location. The settings file knows only the home
 * rule.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace pravelo::platform {

namespace {
QString envPath(const char *name)
{
    // An unset variable and an empty one count the same. Cleaning drops a trailing slash, so
    // "/tmp/p/" gives "/tmp/p/Data" and not a double slash; a relative path stays relative.
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QDir::cleanPath(QString::fromLocal8Bit(value));
}
} // namespace

QString AppPaths::resolve(const char *env, const char *homeSub, const QString &platformDefault)
{
    QString path = envPath(env);
    if (path.isEmpty()) {
        const QString home = envPath(kHomeEnv);
        path = home.isEmpty() ? platformDefault : home + QLatin1Char('/') + QLatin1String(homeSub);
    }
    QDir().mkpath(path);
    return path;
}

QString AppPaths::dataDir()
{
    return resolve(kDataEnv, "Data", QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppPaths::logDir()
{
    return resolve(kLogEnv, "Logs",
                   QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Logs"));
}

QString AppPaths::moviesDir()
{
    return resolve(kMoviesEnv, "Movies", QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

QString AppPaths::cacheDir()
{
    return resolve(kCacheEnv, "Cache", QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
}

QString AppPaths::settingsFile()
{
    const QString home = envPath(kHomeEnv);
    if (home.isEmpty())
        return {};
    // Only the folder is made here, not the ini file.
    QDir().mkpath(home);
    return home + QStringLiteral("/Pravelo.ini");
}

} // namespace pravelo::platform
