#pragma once
// The raster path's conversion: a picture in its upload form becomes an RGB32 image of exactly
// the size it is painted at (scaled in YUV first, then converted with libyuv's constants of
// the matrix and range the OpenGL pipelines pick), so that QPainter only copies it.
//
// Threads: one conversion at a time per maker (its scratch planes and spare images are its
// own); the caller serialises. Images handed out are the caller's; handing one back with
// `recycle` lends its storage to a later conversion of the same size.

#include "output/render/MRVideoRendering.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace pravelo::output {

class RasterPictureMaker {
public:
    // The picture scaled to `size` as QImage::Format_RGB32, or a null image for a layout the
    // view does not draw, a picture whose planes do not hold its size, or an empty size.
    // `isNV21`: a bi-planar picture's chroma pairs are V, U whatever its layout says.
    QImage convert(const VideoPixelBuffer &buffer, QSize size, bool isNV21 = false);

    // Takes back an image no longer shown (kept only while nobody else shares it).
    void recycle(QImage image);

    // Whether a layout can be converted (the layouts the OpenGL pipelines draw).
    static bool converts(media::PixelUploadFormat format);

private:
    QImage target(QSize size);

    std::vector<uint8_t> unpacked_; // packed 4:2:2 unpacked to 4:2:0 at the picture's size
    std::vector<uint8_t> scaled_;   // planes scaled to the target size
    std::vector<QImage> spare_;
};

} // namespace pravelo::output
