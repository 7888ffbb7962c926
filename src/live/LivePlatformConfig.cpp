/*
 * Builds the per-platform settings out of JSON and answers lookups on them. load() picks the path,
 * parses the file and hands its root object to fromJson(), which keeps just the host addresses
 * that pass isAllowedHost(). A file that is absent, unreadable or malformed ends in an empty
 * config rather than an error for the caller, so platform() then gives empty settings and host()
 * the fallback.
 */
#include "live/LivePlatformConfig.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>

namespace pravelo::live {

bool LivePlatformConfig::isAllowedHost(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

LivePlatformConfig LivePlatformConfig::fromJson(const QJsonObject &object)
{
    LivePlatformConfig config;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject p = it.value().toObject();
        PlatformSettings s;
        s.clientId = p.value(QLatin1String("clientId")).toString();
        s.clientSecret = p.value(QLatin1String("clientSecret")).toString();
        s.apiKey = p.value(QLatin1String("apiKey")).toString();
        // A missing port, or one written as text such as "17563", becomes 0.
        s.redirectPort = p.value(QLatin1String("redirectPort")).toInt(0);
        const QJsonObject hosts = p.value(QLatin1String("hosts")).toObject();
        for (auto h = hosts.begin(); h != hosts.end(); ++h) {
            const QUrl url(h.value().toString());
            if (isAllowedHost(url))
                s.hosts.insert(h.key(), url);
            else
                PV_LOG_ERROR("live platform config: host {} of {} is not https or loopback; ignored",
                             h.key().toStdString(), it.key().toStdString());
        }
        config.platforms_.insert(it.key(), s);
    }
    return config;
}

LivePlatformConfig LivePlatformConfig::load()
{
    QString path = qEnvironmentVariable(kEnv);
    const bool named = !path.isEmpty();
    if (!named)
        path = QDir(platform::AppPaths::dataDir()).filePath(QString::fromLatin1(kFileName));
    QFile file(path);
    // Only the default path may be absent quietly. A path named in the environment goes on to
    // open() and is logged as an error when nothing is there.
    if (!named && !file.exists()) {
        // The file is optional: without it the platforms are reached by address and stream key.
        PV_LOG_INFO("live platform config: no file {}; platform sign-in is off", path.toStdString());
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        PV_LOG_ERROR("live platform config: {} cannot be read ({}); platform sign-in is off", path.toStdString(),
                     file.errorString().toStdString());
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        PV_LOG_ERROR("live platform config: {} is not a JSON object; platform sign-in is off", path.toStdString());
        return {};
    }
    return fromJson(doc.object());
}

// An unknown platform yields default settings with no hosts, so it ends at fallback just as an
// unknown name does.
QUrl LivePlatformConfig::host(const QString &type, const QString &name, const QUrl &fallback) const
{
    return platforms_.value(type).hosts.value(name, fallback);
}

} // namespace pravelo::live
