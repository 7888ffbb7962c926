/*
 * Builds a device's identity once, in the constructor, from what its sysfs folder yields, logs it
 * and hands it to the base class. The folder path is also the key by which the device is found
 * again.
 */
#include "devices/QVUsbDevice.h"

#include "platform/HidrawDevices.h"
#include "platform/Log.h"

namespace pravelo::devices {

QVUsbDevice::QVUsbDevice(const QString &service, QObject *parent) : QVBaseDevice(parent), service_(service)
{
    QVDeviceIdentity identity;
    // Set before the read, so a device whose folder cannot be read still carries its path.
    identity.path = service;
    if (const auto info = platform::readUsbDevice(service.toStdString())) {
        identity.deviceName = QString::fromStdString(info->product);
        identity.serialNumber = QString::fromStdString(info->serial);
        identity.locationID = info->locationId;
        identity.vendorID = info->vendorId;
        identity.productID = info->productId;
        identity.bcdDevice = info->bcdDevice;
    }
    PV_LOG_INFO("device name = {}", identity.deviceName.toStdString());
    PV_LOG_INFO("device path = {}", service.toStdString());
    PV_LOG_INFO("Serial Number= {}", identity.serialNumber.toStdString());
    PV_LOG_INFO("device sessionID = {}", identity.sessionID);
    PV_LOG_INFO("device locationID = {:x}", identity.locationID);
    // Ids are padded to four hex digits: 0x2e1 is logged as 02e1.
    PV_LOG_INFO("device vendorID = {:04x}", identity.vendorID);
    PV_LOG_INFO("device productID = {:04x}", identity.productID);
    PV_LOG_INFO("device bcdDevice = {:04x}", identity.bcdDevice);
    setIdentity(identity);
}

} // namespace pravelo::devices
