/*
 * Connects a USB camera's HID device with the models the settings pages use. loadUsbCamera starts
 * four requests and then copies the device's present values without waiting, so only the filter
 * and mute replies reach the models later. send goes the other way: it picks a device operation by
 * command code and takes the argument from the models, which must therefore hold the new value
 * before the call.
 */
#include "camerasettings/UsbSettings.h"

#include "camerasettings/MainThread.h"
#include "devices/QVDeviceEntity.h"
#include "devices/QVHidDeviceFactory.h"
#include "devices/QVTk5Device.h"

#include <QPointer>

namespace pravelo::camerasettings {

using namespace pravelo::devices;

void UsbSettings::loadUsbCamera(QVDeviceEntity &camera)
{
    QVTk5Device *device = QVHidDeviceFactory::covertTk5Device(camera.hidDevice());
    if (!device)
        return;
    // Replies can come after the camera or device is gone, so the completions hold weak pointers
    // and test them on the main thread, just before use.
    const QPointer<QVDeviceEntity> weakCamera(&camera);
    const QPointer<QVTk5Device> weakDevice(device);
    device->getInfo([](int) {});
    device->getNetwork([](int) {});
    // The completion's argument is ignored; the filter is read from the device object once the
    // main thread runs the inner function.
    device->getFilterType([weakCamera, weakDevice](int) {
        onMainThread(weakCamera, [weakCamera, weakDevice] {
            if (weakCamera && weakDevice)
                weakCamera->imageInfo().filterType = weakDevice->filterType();
        });
    });
    // Here the argument is itself the mute state, so the device pointer isn't needed.
    device->getMicMute([weakCamera](int muted) {
        onMainThread(weakCamera, [weakCamera, muted] {
            if (weakCamera)
                weakCamera->baseInfo().micMute = muted;
        });
    });

    QVDeviceBaseInfo &base = camera.baseInfo();
    base.deviceName = device->name();
    base.SN = device->serialCode();
    base.wifiSsid = device->ssid();
    base.btMac = device->bt();
    base.wifiMac = device->mac();
    base.version = device->mcu();
    // The models hold numbers, so each switch is stored as 1 or 0; send turns them back.
    base.frontLedMode = device->frontLightSwitch() ? 1 : 0;
    base.backLedMode = device->rearLightSwitch() ? 1 : 0;
    base.frontLedValue = device->frontBrightness();
    base.backLedValue = device->rearBrightness();
    QVDeviceImageInfo &image = camera.imageInfo();
    image.hdr = device->hdrSwitch() ? 1 : 0;
    image.powerFrequence = device->powerLineFrequency();
    image.autoFlip = device->rotateSwitch() ? 1 : 0;
    image.exposureMetering = device->meteringType();
    image.vFlip = device->verticallyFlipSwitch() ? 1 : 0;
    image.hFlip = device->horizontalFlipSwitch() ? 1 : 0;
}

bool UsbSettings::send(QVTk5Device &device, const QVDeviceBaseInfo &base, const QVDeviceImageInfo &image,
                       QVMsgCode code)
{
    const auto ignore = [](int) {};
    // Model fields are std::intptr_t and the device calls take int, so the narrowing is made
    // explicit in one place.
    const auto arg = [](std::intptr_t value) { return static_cast<int>(value); };
    switch (code) {
    case 6016: device.setFrequency(arg(image.powerFrequence), ignore); return true;
    case 6030: device.setHdr(arg(image.hdr), ignore); return true;
    case 6040: device.setFilterType(arg(image.filterType), ignore); return true;
    case 6052: device.setHorizonFlip(arg(image.hFlip), ignore); return true;
    case 6054: device.setVerticalFlip(arg(image.vFlip), ignore); return true;
    case 6110: device.setMetering(arg(image.exposureMetering), ignore); return true;
    // Only exactly 1 turns rotation on, whereas the lights below count any nonzero mode as on.
    case 6122: device.setAutoRotate(image.autoFlip == 1, ignore); return true;
    case 15003:
    case 15005:
        // Both codes carry the whole light state: a page changes one light through the model.
        device.setLightWithFrontStatus(base.frontLedMode != 0, base.backLedMode != 0, base.frontLedValue,
                                       base.backLedValue, ignore);
        // True says that an operation exists for the code and was called. Its result goes to the
        // ignoring completion, so a refusal by the device doesn't show here.
        return true;
    default: return false;
    }
}

} // namespace pravelo::camerasettings
