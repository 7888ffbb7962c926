#pragma once
// The studio: makes its services once, in the order they depend on each other, owns them, and
// hands each class what it needs. app/main.cpp builds one; a test builds one the same way over its
// own parts (a private settings store, the delivered presets, short time-outs).
//
// Order: the settings and the jobs over them (output/jobs/OutputStudio.h), the camera settings
// over the jobs, the device services (their cameras' info models reach the jobs and the cameras
// through shell/StudioDeviceInfoHooks.h); the output hub
// (over the jobs) is made on first use, as its mixer and virtual camera start with it, and the
// card downloads likewise.
//
// Threads: made, used and destroyed on the main thread, before the application object goes.

#include "camerasettings/CameraSettingManager.h"
#include "connection/SearchDeviceViewController.h"
#include "live/LiveChooserServices.h"
#include "live/LivePushStates.h"
#include "live/PlatformHttpClient.h"
#include "live/WidgetLiveDialogs.h"
#include "output/jobs/OutputStudio.h"
#include "screen/ScreenServices.h"
#include "shell/RunningJobs.h"
#include "uikit/NewUserGuideManger.h"
#include "shell/SettingViewController.h"
#include "storage/DatabaseManager.h"

#include <QPointer>

#include <memory>

namespace pravelo::devices {
class DeviceServices;
}
namespace pravelo::output {
class MediaOutputService;
class MaterialService;
class VirtualCameraManager;
}
namespace pravelo::screen {
class SdCardDownloadManager;
}
namespace pravelo::live {
class FacebookRoad;
class LivePlatformStore;
class LivePlatformsManager;
class LivingStatusBar;
class OAuthSignIn;
class TwitchRoad;
class YouTubeRoad;
}
namespace pravelo::uikit {
class RemoteImageLoader;
}
namespace pravelo::platform {
class SecretStore;
class UserDefaults;
}

namespace pravelo::shell {

class HttpManager;
class UpdateChecker;

class Studio {
public:
    using Parts = output::OutputStudio::Parts;
    // The running studio's parts: the standard settings store and the delivered presets.
    static Parts productionParts();

    explicit Studio(Parts parts);
    ~Studio();
    Studio(const Studio &) = delete;
    Studio &operator=(const Studio &) = delete;

    devices::StudioSettings &settings() { return outputs_.settings(); }
    // The settings store the studio was built over (first-run marks, language, links).
    platform::UserDefaults &store() { return store_; }
    // The encrypted database: the remembered cameras and the overlay materials. Configured at
    // start-up (shell/StorageSetup.h), before the first data-access object is built.
    storage::DatabaseManager &database() { return database_; }
    output::QVGlobalManger &jobs() { return outputs_.jobs(); }
    // Whether the jobs record or are live, as the settings pages and the menu ask it.
    const RunningJobs &runningJobs() const { return runningJobs_; }
    camerasettings::CameraSettingManager &cameraSettings() { return cameraSettings_; }
    // The device services: the connected cameras and what finds them.
    devices::DeviceServices &devices() { return *devices_; }
    // The output hub, made (and following the connected cameras) on first use.
    output::MediaOutputService &hub();
    // The hub when it has been made, else null.
    output::MediaOutputService *existingHub() const { return hub_.get(); }
    screen::SdCardDownloadManager &downloads();
    // The overlay materials, made on first use: they read the database, whose key is set after the
    // studio is made.
    output::MaterialService &materials();
    // The virtual camera on the kernel's loopback device, made on first use.
    output::VirtualCameraManager &virtualCamera();

    // The bundles the screens are built over; the application menu opens the virtual-camera
    // panel through `showVirtualCamera` (the main window's).
    screen::ScreenServices screenServices(std::function<void()> showVirtualCamera = {});
    // The application menu's services.
    AppMenuServices appMenu(std::function<void()> showVirtualCamera = {});
    live::LiveChooserServices liveChooserServices();
    connection::SearchScreenOptions searchScreenOptions();
    // Reads the live targets (the keyring may be asked: once the window is up) and hands them to
    // the jobs.
    void readLiveTargets();
    // The live targets, read on first use.
    live::LivePlatformsManager &livePlatforms();
    // Plugs the platforms' sign-ins and live-video fetches into the live targets: Facebook signs
    // in with `facebook`, Google and Twitch with `browser`; both outlive the studio.
    void installLiveRoads(live::OAuthSignIn &facebook, live::OAuthSignIn &browser);
    // The feedback uploader and the update check, made on first use.
    HttpManager &uploader();
    UpdateChecker &updates();
    // The live platforms' HTTP client (the roads and the Facebook chooser).
    live::PlatformHttpClient &liveHttp() { return liveHttp_; }
    // The first-run guide over the main window; the screens register their controls with it.
    uikit::NewUserGuideManger &guide() { return guide_; }
    // The live accounts' pictures, downloaded once and kept in the cache folder; made on first use.
    uikit::RemoteImageLoader &pictures();
    // Opens the global settings dialog at a page.
    void showGlobalSettings(int page);
    // Opens the recording settings.
    void showRecorderSetting();

private:
    QWidget *livingBar();

    platform::UserDefaults &store_; // the parts' settings store; outlives the studio
    storage::DatabaseManager database_; // before everything that stores in it
    output::OutputStudio outputs_;
    RunningJobs runningJobs_;
    camerasettings::CameraSettingManager cameraSettings_;
    std::unique_ptr<devices::DeviceServices> devices_; // after the settings its cameras read, before the hub
    std::unique_ptr<output::MaterialService> materials_; // goes after the hub that composes through it
    std::unique_ptr<output::VirtualCameraManager> virtualCamera_; // goes after the hub that feeds it
    std::unique_ptr<output::MediaOutputService> hub_;
    std::unique_ptr<screen::SdCardDownloadManager> downloads_;
    live::PlatformHttpClient liveHttp_;
    std::unique_ptr<uikit::RemoteImageLoader> pictures_;
    std::unique_ptr<HttpManager> uploader_;
    std::unique_ptr<UpdateChecker> updates_;
    live::WidgetLiveDialogs liveDialogs_;
    std::unique_ptr<platform::SecretStore> liveSecrets_;
    std::unique_ptr<live::LivePlatformStore> liveStore_;
    std::unique_ptr<live::LivePlatformsManager> livePlatforms_; // goes after the roads plugged into it
    std::unique_ptr<live::FacebookRoad> facebookRoad_;
    std::unique_ptr<live::YouTubeRoad> youTubeRoad_;
    std::unique_ptr<live::TwitchRoad> twitchRoad_;
    live::LivePushStates pushStates_; // the living bar's view of the running pushes
    QPointer<live::LivingStatusBar> livingBar_; // the edit pane's child once shown
    uikit::NewUserGuideManger guide_;
};

} // namespace pravelo::shell
