/*
 * Gives the camera page access to its services and supplies defaults for the notices and checks
 * left empty. The two accessors dereference service and manager, so both must be set before use.
 */
#include "assist/CameraListEnvironment.h"

#include "camerasettings/CameraFailureNotice.h"
#include "output/jobs/QVGlobalManger.h"
#include "uikit/ViewUtility.h"

#include <QDesktopServices>

namespace pravelo::assist {

devices::QVConnectedService &CameraListEnvironment::connected() const
{
    return *service;
}

output::QVGlobalManger &CameraListEnvironment::globalManager() const
{
    return *manager;
}

// Works on a copy and fills only what is empty, so members a caller replaced are kept. The screen
// hooks, the guide and inputMonitoringProbe stay as given.
CameraListEnvironment CameraListEnvironment::withDefaults() const
{
    CameraListEnvironment e = *this;
    if (!e.isVirtualCamera)
        e.isVirtualCamera = [] { return false; };
    if (!e.showToastFail)
        e.showToastFail = [](const QString &message) { uikit::ViewUtility::showToastFail(message); };
    if (!e.showCameraFailure)
        e.showCameraFailure = [](const camerasettings::CameraFailure &failure) { camerasettings::tellCameraFailure(failure); };
    if (!e.showLoading)
        // The rows' commands tell a silent camera themselves: the indicator only waits as long.
        e.showLoading = [](double seconds) { uikit::ViewUtility::showLoadingWithTime(seconds, [] {}); };
    if (!e.hideLoading)
        e.hideLoading = [] { uikit::ViewUtility::hideLoading(); };
    if (!e.openUrl)
        e.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return e;
}

} // namespace pravelo::assist
