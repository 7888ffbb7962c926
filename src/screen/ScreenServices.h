#pragma once
// What the screen area works with: the connected cameras, the output hub, the studio settings and jobs,
// and what only the shell can show (the global settings dialog, the first-run terms), handed
// down as callables. Any service left null is simply not used (no pictures, nothing sent).

#include <functional>

namespace pravelo::devices {
class QVConnectedService;
class StudioSettings;
}
namespace pravelo::output {
class MaterialService;
class QVGlobalManger;
class MediaOutputService;
class VirtualCameraManager;
}
namespace pravelo::live {
class LivePlatformsManager;
class PlatformHttpClient;
}
namespace pravelo::uikit {
class NewUserGuideManger;
class RemoteImageLoader;
}

class QWidget;

namespace pravelo::screen {

class SdCardDownloadManager;

struct ScreenServices {
    devices::QVConnectedService *cameras = nullptr;
    output::MediaOutputService *output = nullptr;
    devices::StudioSettings *settings = nullptr;
    // The live push and the recordings the bottom bar starts and stops.
    output::QVGlobalManger *jobs = nullptr;
    // The overlay materials the edit tab shows and stores.
    output::MaterialService *materials = nullptr;
    // The live accounts the bottom bar's live start offers; none: it opens nothing.
    live::LivePlatformsManager *platforms = nullptr;
    // The live platforms' HTTP client (the live start's Facebook page choice).
    live::PlatformHttpClient *http = nullptr;
    // The live accounts' pictures.
    uikit::RemoteImageLoader *pictures = nullptr;
    // The virtual camera the bottom bar switches on (and installs when missing).
    output::VirtualCameraManager *virtualCamera = nullptr;
    // The live status strip the edit tab hosts (it becomes the pane's child).
    std::function<QWidget *()> livingBar;
    // Opens the global settings at a page index.
    std::function<void(int)> showGlobalSettings;
    // Shows the first-run terms.
    std::function<void()> showTerms;
    // Opens the application menu above an anchor.
    std::function<void(QWidget *anchor)> showAppMenu;
    // Where a camera card's recordings are downloaded to.
    SdCardDownloadManager *downloads = nullptr;
    // The first-run guide the screens' controls are registered with; none: they are not guided.
    uikit::NewUserGuideManger *guide = nullptr;
};

} // namespace pravelo::screen
