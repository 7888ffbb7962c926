#pragma once
// The handlers of what a network camera pushes by itself, installed on its control connection
// (a later installation replaces the earlier one under each name):
//   "status_changed_notice"            the base model takes the notice's members;
//   "mic_changed"                      "index" becomes `mic`; "state" 1 mutes the camera, else unmutes;
//   "device_mic_mute_state_changed"    "state" becomes `micMute` and mutes (1) or unmutes the camera;
//   "get_mute_state_resp"              the same (the entity's own handler is replaced);
//   "device_info_changed"              after `deviceInfoDelay` (a timer: the connection goes on
//                                      meanwhile) 11003 is asked and its reply taken;
//   "reset_resp"                       with "code" 32 the camera has gone back to its factory state
//                                      and is forgotten; any other answer keeps it.
// Each handler holds the camera weakly and does nothing once it is gone.
//
// Threads: main thread, where the connection delivers.

#include <chrono>
#include <functional>

namespace pravelo::devices {
class QVDeviceEntity;
}

namespace pravelo::camerasettings {

struct NoticeContext {
    // Forgets a camera (the connected-device service's deleteDevice).
    std::function<void(devices::QVDeviceEntity *camera)> forget;
    std::chrono::milliseconds deviceInfoDelay{500};
};

class CameraNotices {
public:
    static void install(devices::QVDeviceEntity &camera, const NoticeContext &context);
};

} // namespace pravelo::camerasettings
