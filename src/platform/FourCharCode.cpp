#include "platform/FourCharCode.h"

namespace pravelo::platform {

FourCharCode fourCharCode(std::string_view text)
{
    // Four UTF-8 bytes make four characters only when every byte is ASCII; a multi-byte
    // character would make fewer characters from the same four bytes.
    if (text.size() != 4)
        return kInvalidFourCharCode;
    FourCharCode code = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return kInvalidFourCharCode;
        code = (code << 8) | byte;
    }
    return code;
}

std::string fourCharCodeString(FourCharCode code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((code >> shift) & 0xFF);
        if (byte == 0)
            break;
        text.push_back(byte >= 0x80 ? '?' : static_cast<char>(byte));
    }
    return text;
}

} // namespace pravelo::platform
