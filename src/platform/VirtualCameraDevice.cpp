/*
 * Recognises the studio's loopback node by its reported names and computes how large a picture
 * written to it is.
 */
#include "platform/VirtualCameraDevice.h"

namespace pravelo::platform {

bool isVirtualCameraNode(std::string_view card, std::string_view driver)
{
    return card.find(kVirtualCameraName) != std::string_view::npos && driver == kLoopbackDriverName;
}

std::size_t yu12PictureBytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Odd sizes round up: 5 x 3 takes 15 + 2 * 3 * 2 = 27 bytes.
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

} // namespace pravelo::platform
