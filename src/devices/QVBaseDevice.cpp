/*
 * Keeps a device's identity and derives its type and a text id from it.
 */
#include "devices/QVBaseDevice.h"

namespace pravelo::devices {

bool isTk5Device(std::uint16_t vendorId, std::uint16_t productId)
{
    return vendorId == kTk5VendorId && productId == kTk5ProductId;
}

QString QVBaseDevice::uniqueID() const
{
    // Location 0x14 with the Tk5 ids gives "0x14328f0056"; the location is not padded.
    return QString::asprintf("0x%x%04x%04x", static_cast<unsigned>(identity_.locationID),
                             static_cast<unsigned>(identity_.vendorID), static_cast<unsigned>(identity_.productID));
}

void QVBaseDevice::setIdentity(const QVDeviceIdentity &identity)
{
    identity_ = identity;
    // Set along with the ids, so the two cannot disagree.
    deviceType_ = isTk5Device(identity.vendorID, identity.productID) ? 1 : 0;
}

} // namespace pravelo::devices
