#pragma once
// Four-character codes: four 8-bit characters packed into 32 bits, the first character in the
// most significant byte (big-endian), as property selectors and type codes use them.
// V4L2 pixel formats are packed the other way round (first character least significant): those
// are made by v4l2FourCC in platform/VirtualCameraDevice.h, never by this routine.
// Plain C++, no Qt: output and its tests use it without the UI kit.

#include <cstdint>
#include <string>
#include <string_view>

namespace pravelo::platform {

using FourCharCode = std::uint32_t;

// "????": no valid code.
inline constexpr FourCharCode kInvalidFourCharCode = 0x3F3F3F3F;

// The code of a text that is exactly four characters of four UTF-8 bytes, that is four ASCII
// characters; kInvalidFourCharCode for any other text.
FourCharCode fourCharCode(std::string_view text);

// The code as text: its bytes from the most significant down, ending early at a zero byte. A byte
// of 0x80 or above shows as '?', so the result is always valid UTF-8.
std::string fourCharCodeString(FourCharCode code);

} // namespace pravelo::platform
