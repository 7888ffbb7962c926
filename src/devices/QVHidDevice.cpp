/*
 * Presents a shared HID handle as a studio device: the constructor opens the handle and passes the
 * node's identity to the base class, then reports go out through sendOutputData and come in
 * through receiveData. isOpen_ is this object's own flag, taken from the result of the open and
 * cleared by close or markDetached, and it gates writes without asking the handle again.
 */
#include "devices/QVHidDevice.h"

#include "platform/Log.h"

#include <cstring>

namespace pravelo::devices {

QVHidDevice::QVHidDevice(QVHidDeviceRef deviceRef, QObject *parent) : QVBaseDevice(parent), deviceRef_(std::move(deviceRef))
{
    // With a null handle no identity is set and isOpen_ stays false, so sendOutputData returns -1.
    if (!deviceRef_)
        return;
    // A failed open does not stop the set-up: the identity comes from the node record the handle
    // already holds, not from the opened node.
    isOpen_ = deviceRef_->open();
    const platform::HidrawNode &node = deviceRef_->node();
    QVDeviceIdentity identity;
    identity.path = QString::fromStdString(node.sysPath);
    PV_LOG_INFO("device path = {}", node.sysPath);
    identity.deviceName = QString::fromStdString(node.product);
    identity.serialNumber = QString::fromStdString(node.serial);
    PV_LOG_INFO("device name = {}", node.product);
    PV_LOG_INFO("Serial Number = {}", node.serial);
    identity.vendorID = node.vendorId;
    identity.productID = node.productId;
    identity.bcdDevice = node.bcdDevice;
    identity.locationID = node.locationId;
    maxInputReportSize_ = node.maxInputReportSize;
    PV_LOG_INFO("device vendorID = {:04x}", identity.vendorID);
    PV_LOG_INFO("device productID = {:04x}", identity.productID);
    PV_LOG_INFO("device bcdDevice = {:04x}", identity.bcdDevice);
    PV_LOG_INFO("device location id = {:x}", identity.locationID);
    PV_LOG_INFO("device max report size = {}", maxInputReportSize_);
    setIdentity(identity);
}

QVHidDevice::~QVHidDevice() { close(); }

int QVHidDevice::sendOutputData(const QByteArray &data)
{
    if (!deviceRef_ || !isOpen_ || data.isEmpty())
        return -1;
    const int error = deviceRef_->write(data);
    if (error != 0) {
        PV_LOG_ERROR("{}", QString::asprintf("IOHIDDeviceSetReport failed: (0x%08X) %s", static_cast<unsigned>(error),
                                             std::strerror(error))
                               .toStdString());
        return -1;
    }
    // Only the report's header: the payload may be a Wi-Fi password.
    const auto byteAt = [&](int i) { return data.size() > i ? static_cast<unsigned char>(data[i]) : 0u; };
    // Header bytes a short report lacks are logged as 0: one of 3 bytes shows index 0 and length
    // 0.
    PV_LOG_DEBUG("send data success == id {:02x} type {:02x} cmd {:02x} index {} length {} of {} bytes", byteAt(0),
                 byteAt(1), byteAt(2), byteAt(3), byteAt(6), data.size());
    return 0;
}

void QVHidDevice::receiveData(const QByteArray &data)
{
    if (delegate_)
        delegate_->hidReadData(data, this);
    handleData(data);
}

void QVHidDevice::handleData(const QByteArray &) {}

void QVHidDevice::close()
{
    if (!deviceRef_)
        return;
    // This closes the transport for everyone who shares the handle. Dropping the reference
    // afterwards makes a second close, such as the destructor's, return at the null check.
    deviceRef_->close();
    isOpen_ = false;
    deviceRef_.reset();
}

std::uint16_t QVHidDevice::getVendorId(const QVHidDeviceRef &deviceRef) { return deviceRef ? deviceRef->node().vendorId : 0; }

std::uint16_t QVHidDevice::getProductId(const QVHidDeviceRef &deviceRef)
{
    return deviceRef ? deviceRef->node().productId : 0;
}

} // namespace pravelo::devices
