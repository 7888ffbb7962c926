#pragma once
// Byte-order helpers of the USB cameras' vendor reports, whose length fields are big-endian.

#include <bit>
#include <cstdint>
#include <cstring>

namespace pravelo::devices {

class QVByteTool {
public:
    QVByteTool() = delete;

    // The two bytes swapped: 0x1234 gives 0x3412.
    static constexpr std::uint16_t exchangeEndia16(std::uint16_t value)
    {
        return static_cast<std::uint16_t>((value << 8) | (value >> 8));
    }

    // The four bytes reversed: 0x12345678 gives 0x78563412.
    static constexpr std::uint32_t exchangeEndia32(std::uint32_t value)
    {
        return (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) | (value >> 24);
    }

    // Whether this computer keeps numbers high byte first.
    static constexpr bool isBigEndian() { return std::endian::native == std::endian::big; }

    // The two bytes at `bytes` read as one 16-bit value in this computer's order, without a swap.
    static std::int32_t bigEndian2ByteToInt(const std::uint8_t *bytes)
    {
        std::uint16_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
};

} // namespace pravelo::devices
