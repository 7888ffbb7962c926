#pragma once
// A USB camera's side of the settings: its read-out from the vendor HID device into the camera's
// models, and a setting sent as the vendor operation that matches its command code, with the
// argument read from the models (the pages write the model first).
//
// Threads: main thread, where the HID device and the models live. A completion that arrives
// elsewhere is carried to the main thread before it writes a model.

#include "devices/QVSocketMessage.h"

namespace pravelo::devices {
class QVDeviceEntity;
class QVTk5Device;
class QVDeviceBaseInfo;
class QVDeviceImageInfo;
} // namespace pravelo::devices

namespace pravelo::camerasettings {

class UsbSettings {
public:
    // Asks for the info, the network state, the colour filter and the microphone mute state, and
    // copies what the device holds now; the filter and mute replies update the models when they
    // come. Nothing without a Tk5 device.
    static void loadUsbCamera(devices::QVDeviceEntity &camera);
    // The vendor operation for `code`; false when the code has none (nothing is sent).
    static bool send(devices::QVTk5Device &device, const devices::QVDeviceBaseInfo &base,
                     const devices::QVDeviceImageInfo &image, devices::QVMsgCode code);
};

} // namespace pravelo::camerasettings
