#include "shell/StudioAssistPanel.h"

#include "assist/AssistViewController.h"
#include "camerasettings/CameraMicListView.h"
#include "camerasettings/CameraSettingController.h"
#include "camerasettings/CameraSettingManager.h"
#include "connection/SearchDeviceViewController.h"
#include "output/hub/MediaOutputService.h"

namespace pravelo::shell {

QWidget *makeStudioAssistPanel(QWidget *parent)
{
    using output::MediaOutputService;
    assist::AssistPanelOptions options;
    options.cameras.showSearchScreen = [] { connection::showSearchDialog(); };
    using camerasettings::CameraSettingManager;
    options.cameras.setSettingsDevice = [](const devices::EntityPtr &camera) {
        CameraSettingManager::shared().setCurrentDevice(camera);
    };
    options.cameras.showImageSettings = [] { camerasettings::CameraSettingController::showImageSettings(); };
    options.cameras.showCameraSettings = [] { camerasettings::CameraSettingController::showCameraSettings(); };
    options.audio.showMicSettings = [](const devices::EntityPtr &camera) {
        CameraSettingManager::shared().setCurrentDevice(camera);
        camerasettings::CameraMicListView::showInAlert();
    };
    connectOutputSound(options.audio, &MediaOutputService::shared);
    return new assist::AssistViewController(std::move(options), parent);
}

void connectOutputSound(assist::AudioListEnvironment &audio, std::function<output::MediaOutputService &()> hub)
{
    audio.outputGain = [hub] { return hub().gain(); };
    audio.setOutputGain = [hub](double gainDb) { hub().setGain(gainDb); };
    audio.outputMute = [hub] { return hub().mute(); };
    audio.setOutputMute = [hub](bool mute) { hub().setMute(mute); };
    audio.outputDecibel = [hub] { return hub().decibel(); };
}

} // namespace pravelo::shell
