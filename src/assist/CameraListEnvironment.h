#pragma once
// What the camera page works with: the studio's services, the notices it shows, and the hooks to
// screens of other folders (camera settings, camera search) that start-up connects. The services
// are given; every other member has a production default (withDefaults()), and tests replace what
// they watch.

#include "camerasettings/CameraFailureNotice.h"
#include "devices/QVConnectedService.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QWidget;

namespace pravelo::live {
class LivePlatformsManager;
}
namespace pravelo::output {
class QVGlobalManger;
}
namespace pravelo::uikit {
class NewUserGuideManger;
}

namespace pravelo::assist {

struct CameraListEnvironment {
    devices::QVConnectedService *service = nullptr; // the studio's connected cameras; required
    output::QVGlobalManger *manager = nullptr;     // the studio's jobs; required
    live::LivePlatformsManager *platforms = nullptr; // the studio's live targets; required
    // Whether the virtual-camera output is on (the output hub's flag); off when empty.
    std::function<bool()> isVirtualCamera;
    // The first-run guide the add button is registered with; none: it is not guided.
    uikit::NewUserGuideManger *guide = nullptr;

    // --- hooks to screens of other folders; each does nothing until connected
    // The camera the camera-settings dialogs and the direct-live editor work on.
    std::function<void(const devices::EntityPtr &camera)> setSettingsDevice;
    std::function<void()> showImageSettings;
    std::function<void()> showCameraSettings;
    // Opens the camera search screen in its own dialog.
    std::function<void()> showSearchScreen;

    // --- notices (ViewUtility's by default)
    std::function<void(const QString &message)> showToastFail;
    // A command to a camera that did not take effect (camera settings' CameraFailureNotice).
    std::function<void(const camerasettings::CameraFailure &failure)> showCameraFailure;
    std::function<void(double seconds)> showLoading;
    std::function<void()> hideLoading;
    // Opens a page in the desktop's viewer (QDesktopServices by default).
    std::function<void(const QUrl &url)> openUrl;
    // The HID access check of HidInputPermissionTool; the real one when empty.
    std::function<bool()> inputMonitoringProbe;

    // --- times
    std::chrono::milliseconds directorTick{1000};
    std::chrono::milliseconds promptDelay{1000};
    std::chrono::milliseconds deleteDelay{1000};
    std::chrono::milliseconds reconnectDelay{5000};
    // From the reconnection-failure dialog's confirm to the search opening.
    std::chrono::milliseconds searchDelay{500};
    std::chrono::milliseconds stopLiveTimeout{10000};
    std::chrono::milliseconds sdStopLoading{30000};
    // How often a row reads its camera's reported state again (the info models publish no
    // change notices).
    std::chrono::milliseconds stateRefresh{250};

    devices::QVConnectedService &connected() const;
    output::QVGlobalManger &globalManager() const;
    // Fills every empty member with its production default.
    CameraListEnvironment withDefaults() const;
};

} // namespace pravelo::assist
