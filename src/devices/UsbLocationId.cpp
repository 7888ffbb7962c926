/*
 * Turns the bus and port numbers of a sysfs device name into one packed 32-bit value, and answers
 * none at the first part that is not a plain number in range.
 */
#include "devices/UsbLocationId.h"

#include <charconv>

namespace pravelo::devices {

namespace {

// A decimal number filling `text` exactly.
std::optional<unsigned> wholeNumber(std::string_view text)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first foreign character without an error, so the check of `end` is
    // what refuses "2:1", the first port text of "1-2:1.0".
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint32_t> usbLocationIdFromSysfsName(std::string_view name)
{
    const auto dash = name.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto bus = wholeNumber(name.substr(0, dash));
    if (!bus || *bus > 0xFF)
        return std::nullopt;
    std::uint32_t location = *bus << 24;
    int shift = 20;
    std::string_view ports = name.substr(dash + 1);
    while (true) {
        const auto dot = ports.find('.');
        const auto port = wholeNumber(ports.substr(0, dot));
        // The shift runs 20, 16, 12, 8, 4, 0 for six ports and is -4 at a seventh, which is
        // refused before it is used.
        if (!port || *port == 0 || *port > 0xF || shift < 0)
            return std::nullopt;
        location |= *port << shift;
        shift -= 4;
        if (dot == std::string_view::npos)
            return location;
        ports = ports.substr(dot + 1);
    }
}

} // namespace pravelo::devices
