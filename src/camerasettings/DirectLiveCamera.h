#pragma once
// Gives the custom-RTMP editor's direct live the camera the settings dialogs work on: the
// manager's current camera, its control connection and its live flag. Installed once at start-up.

namespace pravelo::camerasettings {

class CameraSettingManager;

void installDirectLiveCamera(CameraSettingManager &manager);

} // namespace pravelo::camerasettings
