#pragma once
// One number for where a USB device is plugged in, the same for every part of the studio that
// looks up, shows or stores a USB location: the bus number in the top byte, then each port of
// the device's path as one hexadecimal digit from bit 20 down. "1-2.3" (bus 1, port 2, then
// port 3 of the hub there) is 0x01230000. A path the number cannot hold (a port above 15, more
// than six levels, a bus above 255, or text that is no such path) gives kUnknownUsbLocation.

#include <cstdint>
#include <string_view>

namespace pravelo::platform {

inline constexpr std::uint32_t kUnknownUsbLocation = 0xFFFFFFFFu;

// From the bus number ("busnum") and the port path ("devpath", e.g. "2.3").
std::uint32_t usbLocationId(int busNumber, std::string_view portPath);

// From the device's sysfs name, e.g. "1-2.3".
std::uint32_t usbLocationIdFromName(std::string_view usbName);

} // namespace pravelo::platform
