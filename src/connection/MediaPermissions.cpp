#include "connection/MediaPermissions.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include "platform/UserDefaults.h"

namespace pravelo::connection {

namespace {

bool anyOpenable(const QString &folder, const QStringList &patterns)
{
    for (const QFileInfo &node : QDir(folder).entryInfoList(patterns, QDir::System | QDir::Files)) {
        if (::access(QFile::encodeName(node.filePath()).constData(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

QUrl helpAddress(const char *key)
{
    const QUrl stored(platform::UserDefaults::standard().stringValue(QString::fromLatin1(key)), QUrl::StrictMode);
    // Only a secure web address is handed to the browser.
    if (stored.isValid() && stored.scheme() == QStringLiteral("https") && !stored.host().isEmpty())
        return stored;
    return QUrl(QString::fromLatin1(MediaPermissionTool::kDefaultHelpURL));
}

} // namespace

bool MediaPermissionTool::checkCameraPermission() const
{
    return anyOpenable(devRoot_, {QStringLiteral("video*")});
}

bool MediaPermissionTool::checkMicrophonePermission() const
{
    return anyOpenable(devRoot_ + QStringLiteral("/snd"), {QStringLiteral("pcmC*D*c")});
}

QUrl MediaPermissionTool::cameraPermissionURL() const { return helpAddress("cameraPermissionURL"); }

QUrl MediaPermissionTool::microphonePermissionURL() const { return helpAddress("microphonePermissionURL"); }

} // namespace pravelo::connection
