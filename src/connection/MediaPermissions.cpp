#include "connection/MediaPermissions.h"

#include "platform/UserDefaults.h"

namespace pravelo::connection {

namespace {

QUrl helpAddress(const char *key)
{
    const QUrl stored(platform::UserDefaults::standard().stringValue(QString::fromLatin1(key)), QUrl::StrictMode);
    // Only a secure web address is handed to the browser.
    if (stored.isValid() && stored.scheme() == QStringLiteral("https") && !stored.host().isEmpty())
        return stored;
    return QUrl(QString::fromLatin1(SystemMediaPermissions::kDefaultHelpURL));
}

} // namespace

QUrl SystemMediaPermissions::cameraPermissionURL() const { return helpAddress("cameraPermissionURL"); }

QUrl SystemMediaPermissions::microphonePermissionURL() const { return helpAddress("microphonePermissionURL"); }

} // namespace pravelo::connection
