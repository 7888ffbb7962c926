#pragma once
// How long the camera-settings dialogs wait for a camera. The studio keeps the defaults; tests
// shorten them before they open a dialog.
//
// Threads: main thread.

#include <chrono>

namespace pravelo::camerasettings {

struct CameraSettingTimes {
    // The pairing of a wireless microphone: how long the loading indicator waits for the answer.
    std::chrono::milliseconds pairTimeout{30000};
    // After a restart's answer, when the camera list is told the camera comes back: later when
    // the studio's live stream and recording were stopped for it.
    std::chrono::milliseconds reconnectNotice{5000};
    std::chrono::milliseconds reconnectNoticeAfterStop{7000};
    // A removal that stopped the studio's live stream and recording waits this long.
    std::chrono::milliseconds removeAfterStop{1000};
};

// The times every dialog opened from now on uses.
CameraSettingTimes &cameraSettingTimes();

} // namespace pravelo::camerasettings
