/*
 * Picks the device class from the handle's vendor and product ids, and recovers the Tk5 type later
 * by a checked cast.
 */
#include "devices/QVHidDeviceFactory.h"

#include "devices/QVTk5Device.h"

namespace pravelo::devices {

QVHidDevice *QVHidDeviceFactory::createDeviceRef(const QVHidDeviceRef &deviceRef, QObject *parent)
{
    // The ids come from the stored node record, so nothing needs opening first.
    if (isTk5Device(QVHidDevice::getVendorId(deviceRef), QVHidDevice::getProductId(deviceRef)))
        return new QVTk5Device(deviceRef, parent);
    return new QVHidDevice(deviceRef, parent);
}

QVTk5Device *QVHidDeviceFactory::covertTk5Device(QObject *device) { return qobject_cast<QVTk5Device *>(device); }

} // namespace pravelo::devices
