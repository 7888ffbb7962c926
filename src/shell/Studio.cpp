/*
 * Owns the application's long-lived services and wires them together. The jobs, camera settings
 * and device services are built with the studio; others are made by an accessor the first time it
 * is called, along with what they depend on. The bundles for the screens, the menu and the live
 * chooser carry raw pointers and functions that capture the studio, so they must not be used after
 * it is gone. Teardown unhooks the live targets from the jobs before the members are destroyed.
 */
#include "shell/Studio.h"

#include "devices/DeviceServices.h"
#include "devices/QVConnectedService.h"
#include "live/FacebookRoad.h"
#include "live/LivePlatformStore.h"
#include "live/LivePlatformsManager.h"
#include "live/LivingStatusBar.h"
#include "live/TwitchRoad.h"
#include "live/YouTubeRoad.h"
#include "output/hub/MediaOutputService.h"
#include "output/material/MaterialService.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "screen/RecorderSettingController.h"
#include "screen/SdCardDownloadManager.h"
#include "shell/HttpManager.h"
#include "shell/SettingViewController.h"
#include "shell/UpdateChecker.h"
#include "shell/StudioDeviceInfoHooks.h"
#include "uikit/RemoteImage.h"

namespace pravelo::shell {

Studio::Parts Studio::productionParts()
{
    return Parts{platform::UserDefaults::standard(), devices::StudioSettings::deliveredPresets(), {}};
}

namespace {

// The hooks hold a reference and ask the jobs at each call, so the jobs must outlive the manager
// that receives them.
camerasettings::CameraSettingManager::Environment cameraSettingsOver(output::QVGlobalManger &jobs)
{
    camerasettings::CameraSettingManager::Environment environment;
    environment.living = [&jobs] { return jobs.living(); };
    environment.recording = [&jobs] { return jobs.recording(); };
    environment.stopLiving = [&jobs] { jobs.stopLiving(); };
    environment.stopRecording = [&jobs] { jobs.stopRecording(); };
    return environment;
}

} // namespace

// Members initialise in the order they are declared: `store_` is bound from `parts` before
// `outputs_` takes `parts` over, and jobs() is usable by the time `cameraSettings_` needs it.
Studio::Studio(Parts parts)
    : store_(parts.store), outputs_(std::move(parts)),
      runningJobs_{[this] { return jobs().recording(); }, [this] { return jobs().living(); }},
      cameraSettings_(cameraSettingsOver(jobs()))
{
    // `devices_` is still null while DeviceServices is being constructed, so the hook answers null
    // to a question asked that early instead of dereferencing it.
    devices_ = std::make_unique<devices::DeviceServices>(
        settings(), database_, std::make_shared<StudioDeviceInfoHooks>(
                        jobs(), [this] { return devices_ ? devices_->existingCameras() : nullptr; }));
}

// The body runs while the members still exist. A strip without a parent is deleted here because it
// follows the jobs and was built over `pushStates_`; one with a parent is left for that parent to
// delete.
Studio::~Studio()
{
    jobs().setLivePlatforms(nullptr); // the live targets go before the jobs
    // The strip belongs to the pane that hosts it; one never shown is the studio's.
    if (livingBar_ && !livingBar_->parent())
        delete livingBar_.data();
}

output::MediaOutputService &Studio::hub()
{
    if (!hub_) {
        output::MediaOutputService::Collaborators with;
        devices::QVConnectedService &cameras = devices_->cameras();
        with.cameras = [&cameras] { return cameras.snapshot(); };
        with.encoderVideo = [this](const media::QVFFFrameItem &item) { jobs().encoderVideoframe(item); };
        with.encoderAudio = [this](const media::QVFFFrameItem &item) { jobs().encoderAudioframe(item); };
        with.makeRenderer = &output::MediaOutputService::makeSystemRenderer;
        // Both accessors make their service if needed. The materials take the database, so it has
        // to be configured before the first call of hub().
        with.materials = &materials();
        with.virtualCamera = &virtualCamera();
        hub_ = std::make_unique<output::MediaOutputService>(std::move(with));
        hub_->observe(&cameras);
        hub_->deviceOnline(); // cameras connected before the hub was made
    }
    return *hub_;
}

screen::SdCardDownloadManager &Studio::downloads()
{
    if (!downloads_)
        downloads_ = std::make_unique<screen::SdCardDownloadManager>(
            screen::SdCardDownloadManager::Options{[this] { return settings().recordPath(); }, nullptr, {}});
    return *downloads_;
}

output::MaterialService &Studio::materials()
{
    if (!materials_)
        materials_ = std::make_unique<output::MaterialService>(database_);
    return *materials_;
}

output::VirtualCameraManager &Studio::virtualCamera()
{
    if (!virtualCamera_)
        virtualCamera_ = output::VirtualCameraManager::makeLoopback();
    return *virtualCamera_;
}

// Filling the bundle makes the services it points to, the hub, materials and live targets among
// them. The strip is handed over as a function and is built when that is called.
screen::ScreenServices Studio::screenServices(std::function<void()> showVirtualCamera)
{
    screen::ScreenServices services;
    services.cameras = &devices_->cameras();
    services.output = &hub();
    services.settings = &settings();
    services.jobs = &jobs();
    services.materials = &materials();
    services.platforms = &livePlatforms();
    services.http = &liveHttp_;
    services.pictures = &pictures();
    services.virtualCamera = &virtualCamera();
    services.downloads = &downloads();
    services.guide = &guide_;
    services.livingBar = [this] { return livingBar(); };
    services.showGlobalSettings = [this](int page) { showGlobalSettings(page); };
    // The menu can be opened repeatedly: appMenu() gets a fresh copy of `showVirtualCamera` each
    // time, and the captured one stays intact.
    services.showAppMenu = [this, showVirtualCamera = std::move(showVirtualCamera)](QWidget *anchor) {
        SettingViewController::showMoreMenu(anchor, appMenu(showVirtualCamera));
    };
    return services;
}

AppMenuServices Studio::appMenu(std::function<void()> showVirtualCamera)
{
    AppMenuServices menu;
    // The copied functions still ask this studio's jobs, so the menu sees their state when it
    // asks, not their state now.
    menu.jobs = runningJobs_;
    menu.uploader = &uploader();
    menu.checkForUpdates = [this] { updates().checkForUpdates(); };
    menu.showVirtualCamera = std::move(showVirtualCamera);
    return menu;
}

HttpManager &Studio::uploader()
{
    if (!uploader_)
        uploader_ = std::make_unique<HttpManager>();
    return *uploader_;
}

UpdateChecker &Studio::updates()
{
    if (!updates_)
        updates_ = std::make_unique<UpdateChecker>(QVersionNumber::fromString(QStringLiteral(PRAVELO_VERSION)));
    return *updates_;
}

live::LiveChooserServices Studio::liveChooserServices()
{
    live::LiveChooserServices services;
    services.platforms = &livePlatforms();
    services.global = &jobs();
    services.http = &liveHttp_;
    services.pictures = &pictures();
    services.showGlobalSettings = [this](int page) { showGlobalSettings(page); };
    services.showRecorderSetting = [this] { showRecorderSetting(); };
    return services;
}

connection::SearchScreenOptions Studio::searchScreenOptions()
{
    return connection::SearchScreenOptions::studio(settings(), *devices_);
}

void Studio::readLiveTargets()
{
    jobs().setLivePlatforms(&livePlatforms());
}

live::LivePlatformsManager &Studio::livePlatforms()
{
    if (!livePlatforms_) {
        // Each object is built over the one before: secrets, store, manager. The manager is held
        // before setUp() runs, so a call of livePlatforms() from within it would find it and not
        // build another.
        liveSecrets_ = std::make_unique<platform::SecretStore>();
        liveStore_ = std::make_unique<live::LivePlatformStore>(store_, *liveSecrets_);
        livePlatforms_ = std::make_unique<live::LivePlatformsManager>(liveStore_.get(), &liveDialogs_,
                                                                      live::LivePlatformConfig::load());
        livePlatforms_->setUp();
    }
    return *livePlatforms_;
}

uikit::RemoteImageLoader &Studio::pictures()
{
    if (!pictures_)
        pictures_ = std::make_unique<uikit::RemoteImageLoader>(
            uikit::RemoteImageCache(uikit::RemoteImageLoader::studioCacheDirectory()));
    return *pictures_;
}

void Studio::installLiveRoads(live::OAuthSignIn &facebook, live::OAuthSignIn &browser)
{
    live::LivePlatformsManager &platforms = livePlatforms();
    facebookRoad_ = std::make_unique<live::FacebookRoad>(platforms, &facebook, liveHttp_);
    facebookRoad_->install();
    youTubeRoad_ = std::make_unique<live::YouTubeRoad>(platforms, &browser, liveHttp_);
    youTubeRoad_->install();
    twitchRoad_ = std::make_unique<live::TwitchRoad>(platforms, &browser, liveHttp_);
    twitchRoad_->install();
}

void Studio::showGlobalSettings(int page)
{
    // existingCameras() may give null, and the dialog then has no cameras to reach.
    SettingViewController::showGlobalSettings(settings(), runningJobs_, devices_->existingCameras(), page);
}

void Studio::showRecorderSetting()
{
    screen::RecorderSettingView::Options options;
    options.global = &jobs();
    options.cameras = &devices_->cameras();
    screen::RecorderSettingController::showRecorderSetting(options);
}

QWidget *Studio::livingBar()
{
    // The QPointer turns null when the bar's host destroys it, so the next call builds a new one
    // and has it follow the jobs; `pushStates_` belongs to the studio and carries over.
    if (!livingBar_) {
        livingBar_ = new live::LivingStatusBar(liveChooserServices(), pushStates_);
        livingBar_->follow(jobs());
    }
    return livingBar_;
}

} // namespace pravelo::shell
