#pragma once
// One picture on its way to the virtual camera: 32-bit BGRA (bytes B, G, R, A in memory) that
// the caller owns and keeps alive for the duration of the call it passes it to. Mirroring is a
// mark on the picture, not a copy: the sink stream applies it while it converts the picture.

#include <cstdint>

namespace pravelo::output {

struct VirtualCameraImage {
    const std::uint8_t *bgra = nullptr;
    int width = 0;
    int height = 0;
    int strideBytes = 0;   // bytes from one row to the next, at least width * 4
    bool mirrored = false; // shown left to right reversed, top row still on top

    // The same picture shown mirrored left to right; no pixels are copied.
    VirtualCameraImage mirroredLeftToRight() const
    {
        VirtualCameraImage image = *this;
        image.mirrored = !mirrored;
        return image;
    }

    // A picture that can be read: pixels present, a positive size, rows long enough.
    bool isUsable() const
    {
        return bgra != nullptr && width > 0 && height > 0 && width <= (1 << 14) && height <= (1 << 14)
            && strideBytes >= width * 4;
    }
};

} // namespace pravelo::output
