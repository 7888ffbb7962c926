/*
 * Checks, joins and redacts push addresses as plain string and QUrl work, with nothing kept
 * between calls.
 */
#include "live/PushAddress.h"

#include <QUrl>

namespace pravelo::live {

bool isPushableAddress(const QString &url)
{
    // Strict parsing rejects malformed text that the default mode would repair; surrounding spaces
    // are forgiven.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("rtmp") || scheme == QLatin1String("rtmps")) &&
           !parsed.host().isEmpty();
}

bool isDeviceReachableAddress(const QString &url)
{
    return isPushableAddress(url) && QUrl(url.trimmed()).scheme().toLower() == QLatin1String("rtmp");
}

QString composePushAddress(const QString &server, const QString &key)
{
    QString address = server;
    if (!address.endsWith(QLatin1Char('/')) && !key.isEmpty())
        address += QLatin1Char('/');
    return address + key;
}

QString redactedAddress(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("<unusable address>");
    QString out = parsed.scheme().toLower() + QStringLiteral("://") + parsed.host();
    // port() is -1 when the address names none.
    if (parsed.port() > 0)
        out += QLatin1Char(':') + QString::number(parsed.port());
    // The path starts with a slash, so section 0 is empty and section 1 is the app: "/app/key"
    // gives "app".
    const QString app = parsed.path().section(QLatin1Char('/'), 1, 1);
    if (!app.isEmpty())
        out += QLatin1Char('/') + app;
    return out + QStringLiteral("/<redacted>");
}

} // namespace pravelo::live
