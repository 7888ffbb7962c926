#pragma once
// What the audio page works with: the connected cameras, the output hub's sound controls, and the
// camera's microphone settings. The hub's gain, mute and level and the microphone dialog belong to
// other folders; start-up connects them here. Until then the total-output row shows an empty
// meter and its controls change only themselves.

#include "devices/QVConnectedService.h"

#include <chrono>
#include <functional>

namespace pravelo::assist {

struct AudioListEnvironment {
    devices::QVConnectedService *service = nullptr; // the studio's connected cameras; required

    // --- the output hub (MediaOutputService): gain in dB, mute, and its latest level in dB.
    // Any thread may publish the level; the row reads it on the GUI thread.
    std::function<double()> outputGain;
    std::function<void(double gainDb)> setOutputGain;
    std::function<bool()> outputMute;
    std::function<void(bool mute)> setOutputMute;
    std::function<double()> outputDecibel;

    // The microphone settings of a camera (the camera settings' current camera, then their
    // microphone list).
    std::function<void(const devices::EntityPtr &camera)> showMicSettings;

    // How often a row shows the latest level and the camera's reported mute: at most 30 a second.
    std::chrono::milliseconds levelRefresh{33};

    devices::QVConnectedService &connected() const;
};

} // namespace pravelo::assist
