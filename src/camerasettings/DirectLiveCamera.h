#pragma once
// Gives the custom-RTMP editor's direct live the camera the settings dialogs work on: the
// manager's current camera, its control connection, its live flag and the camera failure alert
// that names it when its start fails. Installed once at start-up.

namespace pravelo::camerasettings {

class CameraSettingManager;

void installDirectLiveCamera(CameraSettingManager &manager);

} // namespace pravelo::camerasettings
