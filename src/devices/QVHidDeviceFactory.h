#pragma once
// Decides the class of a newly attached HID device: a Tk5 camera gets its protocol, anything
// else the plain HID device.

#include "devices/QVHidDevice.h"

namespace pravelo::devices {

class QVTk5Device;

class QVHidDeviceFactory {
public:
    static QVHidDevice *createDeviceRef(const QVHidDeviceRef &deviceRef, QObject *parent = nullptr);
    // The same object when it is a Tk5 camera, null otherwise (null in, null out).
    static QVTk5Device *covertTk5Device(QObject *device);
};

} // namespace pravelo::devices
