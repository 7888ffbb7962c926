#pragma once
// The location id of a USB device on Linux, made from its sysfs name ("<bus>-<port>.<port>...",
// the path from the root hub): the bus number in the top byte, then one nibble per port, the
// port nearest the root first. "1-2.3" is 0x01230000. Every lookup, display and stored USB
// location uses this one rule.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pravelo::devices {

inline constexpr std::uint32_t kUnknownUsbLocationId = 0xFFFFFFFF;

// None for a name that is not a device's (an interface "1-2:1.0", a root hub "usb1"), a bus
// past 255, a port 0 or past 15, or more than six ports: such a path has no location id.
std::optional<std::uint32_t> usbLocationIdFromSysfsName(std::string_view name);

} // namespace pravelo::devices
