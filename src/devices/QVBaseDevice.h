#pragma once
// The identity of an attached USB device as the studio keeps it: ids, release number, where it
// is plugged in, its name, serial and system path, and whether it is the maker's Tk5 camera.
// The HID side (QVHidDevice) and the plain USB side (QVUsbDevice) fill it from sysfs.

#include <QObject>
#include <QString>

#include <cstdint>

namespace pravelo::devices {

inline constexpr std::uint16_t kTk5VendorId = 12943; // 0x328F
inline constexpr std::uint16_t kTk5ProductId = 86;   // 0x0056

// YES only for the Tk5 camera's vendor and product ids.
bool isTk5Device(std::uint16_t vendorId, std::uint16_t productId);

struct QVDeviceIdentity {
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::uint16_t bcdDevice = 0;
    std::uint32_t locationID = 0; // platform/UsbLocation.h
    QString deviceName;
    QString serialNumber;
    QString path;
    std::uint64_t sessionID = 0; // USB side only; Linux has none, so it stays 0
};

class QVBaseDevice : public QObject {
    Q_OBJECT

public:
    explicit QVBaseDevice(QObject *parent = nullptr) : QObject(parent) {}

    std::uint16_t vendorID() const { return identity_.vendorID; }
    std::uint16_t productID() const { return identity_.productID; }
    std::uint16_t bcdDevice() const { return identity_.bcdDevice; }
    std::uint32_t locationID() const { return identity_.locationID; }
    QString deviceName() const { return identity_.deviceName; }
    QString serialNumber() const { return identity_.serialNumber; }
    QString path() const { return identity_.path; }
    std::uint64_t sessionID() const { return identity_.sessionID; }
    // 1 for a Tk5 camera, 0 for anything else.
    std::uint64_t deviceType() const { return deviceType_; }
    const QVDeviceIdentity &identity() const { return identity_; }

    // "0x%x%04x%04x" of location, vendor and product.
    QString uniqueID() const;

protected:
    // Stores the identity and sets deviceType from its ids.
    void setIdentity(const QVDeviceIdentity &identity);

private:
    QVDeviceIdentity identity_;
    std::uint64_t deviceType_ = 0;
};

} // namespace pravelo::devices
