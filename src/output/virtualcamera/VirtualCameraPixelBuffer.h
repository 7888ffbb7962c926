#pragma once
// The virtual camera's picture buffer: one YU12 picture (planar 4:2:0: the luma plane, then the
// U and the V plane at half width and half height, rounded up), packed without padding, which is
// the layout the loopback device takes in one write.

#include <cstdint>
#include <optional>
#include <vector>

#include "output/virtualcamera/VirtualCameraImage.h"

namespace pravelo::output {

class VirtualCameraPixelBuffer {
public:
    // The largest side the loopback device accepts.
    static constexpr int kMaximumSide = 8192;

    // A buffer of width x height, or none for a size that cannot be made.
    static std::optional<VirtualCameraPixelBuffer> create(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int chromaWidth() const { return (width_ + 1) / 2; }
    int chromaHeight() const { return (height_ + 1) / 2; }
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }
    std::uint8_t *y() { return bytes_.data(); }
    std::uint8_t *u() { return y() + static_cast<std::size_t>(width_) * height_; }
    std::uint8_t *v() { return u() + static_cast<std::size_t>(chromaWidth()) * chromaHeight(); }

    // Draws a BGRA picture of this buffer's size into it (BT.601, limited range, as video apps
    // expect), mirrored when the picture says so, in one pass over the picture. False, with the
    // buffer unchanged, for a picture that is not usable or not of this size.
    bool draw(const VirtualCameraImage &image);

private:
    VirtualCameraPixelBuffer(int width, int height);

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> mirrorRows; // two mirrored BGRA rows, reused
};

} // namespace pravelo::output
