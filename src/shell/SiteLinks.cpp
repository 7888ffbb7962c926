/*
 * Turns a stored setting into the origin of a web address, then sets a fixed path on it. The
 * overloads without a store read the standard one at each call, so a changed setting takes effect
 * on the next call.
 */
#include "shell/SiteLinks.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace pravelo::shell::SiteLinks {

QUrl storedOrigin(const platform::UserDefaults &store, const char *key, const char *defaultURL)
{
    const QString stored = store.stringValue(QString::fromLatin1(key)).trimmed();
    if (stored.isEmpty())
        return QUrl(QString::fromLatin1(defaultURL));
    // Strict parsing makes a malformed address invalid here, where the tolerant mode would try to
    // repair it.
    const QUrl site(stored, QUrl::StrictMode);
    const bool bare = site.path().isEmpty() || site.path() == QStringLiteral("/");
    if (site.isValid() && site.scheme() == QStringLiteral("https") && !site.host().isEmpty() && bare
        && !site.hasQuery() && !site.hasFragment() && site.userInfo().isEmpty()) {
        // Rebuilt from the checked parts, which drops a trailing "/". A stored port 8443 is kept;
        // with no port, port() gives -1, which setPort() takes as none.
        QUrl origin;
        origin.setScheme(site.scheme());
        origin.setHost(site.host());
        origin.setPort(site.port());
        return origin;
    }
    PV_LOG_WARN("SiteLinks: stored address \"{}\" of \"{}\" is not a plain https address, using the default",
                stored.toStdString(), key);
    return QUrl(QString::fromLatin1(defaultURL));
}

QUrl siteURL(const platform::UserDefaults &store) { return storedOrigin(store, kSiteURLKey, kDefaultSiteURL); }

QUrl siteURL() { return siteURL(platform::UserDefaults::standard()); }

QUrl page(const QUrl &site, const char *path)
{
    QUrl url = site;
    url.setPath(QString::fromLatin1(path));
    return url;
}

QUrl page(const char *path) { return page(siteURL(), path); }

QUrl feedbackURL(const platform::UserDefaults &store)
{
    return page(storedOrigin(store, kFeedbackURLKey, kDefaultFeedbackURL), kFeedbackPath);
}

QUrl feedbackURL() { return feedbackURL(platform::UserDefaults::standard()); }

} // namespace pravelo::shell::SiteLinks
