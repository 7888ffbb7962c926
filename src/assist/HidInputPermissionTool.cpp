/*
 * Answers whether input monitoring is granted, by a given probe or the real device check, and
 * copies the help page out of the resources so that it has a file URL.
 */
#include "assist/HidInputPermissionTool.h"

#include "devices/QVHidHandler.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <mutex>

namespace pravelo::assist {

bool HidInputPermissionTool::checkHidInputPermission(const Probe &probe)
{
    const bool granted = probe ? probe() : devices::QVHidHandler::checkInputMonitoring();
    if (granted)
        PV_LOG_DEBUG("Input monitoring authorized");
    else
        PV_LOG_DEBUG("Input monitoring notDetermined");
    return granted;
}

QUrl HidInputPermissionTool::inputMonitoringPermissionURL()
{
    static std::once_flag once;
    static QUrl url;
    // Runs once whatever the outcome: after a failure url stays empty for the rest of the process,
    // and callers arriving meanwhile wait for it.
    std::call_once(once, [] {
        QFile page(QStringLiteral(":/assist/input-monitoring.html"));
        const QString dir = platform::AppPaths::cacheDir();
        if (!page.open(QIODevice::ReadOnly) || !QDir().mkpath(dir)) {
            PV_LOG_ERROR("the input monitoring help page cannot be prepared in {}", dir.toStdString());
            return;
        }
        const QString path = dir + QStringLiteral("/input-monitoring.html");
        // QSaveFile puts the page at path on commit, so a failed write leaves no half page there.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(page.readAll()) < 0 || !out.commit()) {
            PV_LOG_ERROR("the input monitoring help page cannot be written to {}", path.toStdString());
            return;
        }
        url = QUrl::fromLocalFile(path);
    });
    return url;
}

} // namespace pravelo::assist
