#include "output/virtualcamera/VirtualCameraPixelBuffer.h"

#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include "platform/VirtualCameraDevice.h"

namespace pravelo::output {

std::optional<VirtualCameraPixelBuffer> VirtualCameraPixelBuffer::create(int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide)
        return std::nullopt;
    return VirtualCameraPixelBuffer(width, height);
}

VirtualCameraPixelBuffer::VirtualCameraPixelBuffer(int width, int height)
    : width_(width), height_(height), bytes_(platform::yu12PictureBytes(width, height))
{
}

bool VirtualCameraPixelBuffer::draw(const VirtualCameraImage &image)
{
    if (!image.isUsable() || image.width != width_ || image.height != height_)
        return false;
    const int cw = chromaWidth();
    if (!image.mirrored)
        return libyuv::ARGBToI420(image.bgra, image.strideBytes, y(), width_, u(), cw, v(), cw, width_, height_) == 0;

    // Two rows at a time: mirror them into a small scratch that stays in cache, then convert that
    // pair (one chroma row). The picture is read once and no mirrored copy of it is made.
    const int rowBytes = width_ * 4;
    mirrorRows.resize(static_cast<std::size_t>(rowBytes) * 2);
    for (int row = 0; row < height_; row += 2) {
        const int rows = height_ - row >= 2 ? 2 : 1;
        const std::uint8_t *source = image.bgra + static_cast<std::size_t>(row) * image.strideBytes;
        libyuv::ARGBMirror(source, image.strideBytes, mirrorRows.data(), rowBytes, width_, rows);
        const std::size_t chromaOffset = static_cast<std::size_t>(row / 2) * cw;
        if (libyuv::ARGBToI420(mirrorRows.data(), rowBytes, y() + static_cast<std::size_t>(row) * width_, width_,
                               u() + chromaOffset, cw, v() + chromaOffset, cw, width_, rows) != 0)
            return false;
    }
    return true;
}

} // namespace pravelo::output
