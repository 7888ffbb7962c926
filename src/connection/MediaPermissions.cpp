/*
 * Both getters run one helper that reads the store on every call, so a changed setting counts at
 * the next question. Text that fails strict parsing, has another scheme or lacks a host ends in
 * the default page.
 */
#include "connection/MediaPermissions.h"

#include "platform/UserDefaults.h"

namespace pravelo::connection {

namespace {

QUrl helpAddress(const platform::UserDefaults &store, const char *key)
{
    const QUrl stored(store.stringValue(QString::fromLatin1(key)), QUrl::StrictMode);
    // Only a secure web address is handed to the browser.
    if (stored.isValid() && stored.scheme() == QStringLiteral("https") && !stored.host().isEmpty())
        return stored;
    return QUrl(QString::fromLatin1(SystemMediaPermissions::kDefaultHelpURL));
}

} // namespace

QUrl SystemMediaPermissions::cameraPermissionURL() const { return helpAddress(store_, "cameraPermissionURL"); }

QUrl SystemMediaPermissions::microphonePermissionURL() const { return helpAddress(store_, "microphonePermissionURL"); }

} // namespace pravelo::connection
