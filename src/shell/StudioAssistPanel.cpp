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
    options.audio.outputGain = [] { return MediaOutputService::shared().gain(); };
    options.audio.setOutputGain = [](double gainDb) { MediaOutputService::shared().setGain(gainDb); };
    options.audio.outputMute = [] { return MediaOutputService::shared().mute(); };
    options.audio.setOutputMute = [](bool mute) { MediaOutputService::shared().setMute(mute); };
    options.audio.outputDecibel = [] { return MediaOutputService::shared().decibel(); };
    return new assist::AssistViewController(std::move(options), parent);
}

} // namespace pravelo::shell
