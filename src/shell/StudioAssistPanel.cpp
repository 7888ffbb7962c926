/*
 * Joins the assist panel to a running studio by filling an options struct with service pointers
 * and callbacks, then handing it to the new panel. The services go in as plain pointers, while
 * screens and the output hub are reached through lambdas that run when the panel calls them. Those
 * lambdas hold references to the studio or its camera settings, so both must outlive the panel.
 */
#include "shell/StudioAssistPanel.h"

#include "assist/AssistViewController.h"
#include "camerasettings/CameraMicListView.h"
#include "camerasettings/CameraSettingController.h"
#include "camerasettings/CameraSettingManager.h"
#include "connection/SearchDeviceViewController.h"
#include "devices/DeviceServices.h"
#include "output/hub/MediaOutputService.h"
#include "shell/Studio.h"

namespace pravelo::shell {

QWidget *makeStudioAssistPanel(Studio &studio, QWidget *parent)
{
    using output::MediaOutputService;
    assist::AssistPanelOptions options;
    devices::QVConnectedService &cameras = studio.devices().cameras();
    options.cameras.service = &cameras;
    options.audio.service = &cameras;
    options.materials.connected = &cameras;
    options.cameras.manager = &studio.jobs();
    options.cameras.platforms = &studio.livePlatforms();
    options.cameras.isVirtualCamera = [&studio] { return studio.hub().isVirtualCamera(); };
    options.cameras.showSearchScreen = [&studio] { connection::showSearchDialog(studio.searchScreenOptions()); };
    camerasettings::CameraSettingManager &settings = studio.cameraSettings();
    options.cameras.setSettingsDevice = [&settings](const devices::EntityPtr &camera) {
        settings.setCurrentDevice(camera);
    };
    options.cameras.showImageSettings = [&settings] { camerasettings::CameraSettingController::showImageSettings(settings); };
    options.cameras.showCameraSettings = [&settings] { camerasettings::CameraSettingController::showCameraSettings(settings); };
    // The microphone list receives only the settings object, not the camera, so the camera has to
    // be made current before the list opens.
    options.audio.showMicSettings = [&settings](const devices::EntityPtr &camera) {
        settings.setCurrentDevice(camera);
        camerasettings::CameraMicListView::showInAlert(settings);
    };
    connectOutputSound(options.audio, [&studio]() -> MediaOutputService & { return studio.hub(); });
    options.materials.service = &studio.materials();
    options.guide = &studio.guide();
    options.cameras.guide = options.guide;
    return new assist::AssistViewController(std::move(options), parent);
}

void connectOutputSound(assist::AudioListEnvironment &audio, std::function<output::MediaOutputService &()> hub)
{
    // Each callback keeps its own copy of hub and calls it on use, so none of them holds a
    // reference to this function's parameter after it returns.
    audio.outputGain = [hub] { return hub().gain(); };
    audio.setOutputGain = [hub](double gainDb) { hub().setGain(gainDb); };
    audio.outputMute = [hub] { return hub().mute(); };
    audio.setOutputMute = [hub](bool mute) { hub().setMute(mute); };
    audio.outputDecibel = [hub] { return hub().decibel(); };
}

} // namespace pravelo::shell
