/*
 * Packs the place of a USB port into one 32-bit number. usbLocationIdFromName splits a sysfs name
 * at its first dash and hands both halves to usbLocationId, which does the packing. Both rely on
 * parseNumber, which takes a number only if it fills the whole text.
 */
#include "platform/UsbLocation.h"

#include <charconv>

namespace pravelo::platform {

namespace {

bool parseNumber(std::string_view text, int &value)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::uint32_t usbLocationId(int busNumber, std::string_view portPath)
{
    if (busNumber < 0 || busNumber > 0xFF || portPath.empty())
        return kUnknownUsbLocation;
    std::uint32_t location = static_cast<std::uint32_t>(busNumber) << 24;
    int shift = 20;
    while (!portPath.empty()) {
        const std::size_t dot = portPath.find('.');
        const std::string_view part = portPath.substr(0, dot);
        int port = 0;
        // The shift runs 20, 16, 12, 8, 4, 0, so a seventh port finds it negative and is refused.
        if (shift < 0 || !parseNumber(part, port) || port < 0 || port > 15)
            return kUnknownUsbLocation;
        location |= static_cast<std::uint32_t>(port) << shift;
        shift -= 4;
        if (dot == std::string_view::npos)
            break;
        portPath.remove_prefix(dot + 1);
        // Without this check "2." would end the loop as a complete path, equal to "2".
        if (portPath.empty())
            return kUnknownUsbLocation; // a trailing dot
    }
    return location;
}

std::uint32_t usbLocationIdFromName(std::string_view usbName)
{
    const std::size_t dash = usbName.find('-');
    int bus = 0;
    if (dash == std::string_view::npos || !parseNumber(usbName.substr(0, dash), bus))
        return kUnknownUsbLocation;
    return usbLocationId(bus, usbName.substr(dash + 1));
}

} // namespace pravelo::platform
