/*
 * Turns an uploaded picture into an opaque RGB32 image of a requested size. The picture is checked
 * first, then takes one of three routes: BGRA is copied or scaled directly, bi-planar stays
 * bi-planar until the end, and packed or three-plane input goes through 4:2:0 planes. The two YUV
 * routes run in the order scale, widen the range where the matrix asks for it, convert. They share
 * one scratch buffer that is overwritten by each call, so nothing may point into it after convert
 * returns.
 */
#include "output/render/RasterPicture.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace pravelo::output {

using media::PixelBuffer;
using media::PixelUploadFormat;

namespace {

constexpr std::size_t kMaxSpare = 3;

// libyuv's constants for video-range BT.709 hold 2.0 where Cb's weight into blue is 2.112 (its
// SIMD keeps that weight in a signed byte), which turns yellow's blue from 7 into 16. Such
// pictures are widened to full range first (RangeWidening) and use the full-range constants.
const libyuv::YuvConstants *constantsFor(const ColorConversion &conversion)
{
    switch (conversion.type) {
    case ColorMatrixType::BT601Video: return &libyuv::kYuvI601Constants;
    case ColorMatrixType::BT601Full: return &libyuv::kYuvJPEGConstants;
    case ColorMatrixType::BT709Full:
    case ColorMatrixType::BT709Video: break;
    }
    return &libyuv::kYuvF709Constants;
}

// Video-range samples to full range, by table: luma 16-235 and chroma 16-240 to 0-255.
struct RangeWidening {
    std::array<uint8_t, 256> luma{}, chroma{};
    RangeWidening()
    {
        for (int v = 0; v < 256; ++v) {
            // Luma 126 gives 110 * 255 / 219 = 128.08, so 128; 16 gives 0 and 235 gives 255.
            // Samples outside 16-235 are clamped, since the cast would otherwise wrap them round.
            luma[v] = static_cast<uint8_t>(std::clamp(std::lround((v - 16) * 255.0 / 219.0), 0L, 255L));
            // The neutral value 128 stays 128, so greys stay grey. 240 gives 255.5, which rounds
            // to 256 and needs the clamp to become 255 and not 0.
            chroma[v] = static_cast<uint8_t>(std::clamp(std::lround((v - 128) * 255.0 / 224.0 + 128), 0L, 255L));
        }
    }
    static const RangeWidening &shared()
    {
        static const RangeWidening widening;
        return widening;
    }
    // Works byte by byte, so `from` and `to` may be the same plane with the same stride; convert
    // relies on this after scaling. Only rowBytes of each row are touched, never the padding.
    static void apply(const std::array<uint8_t, 256> &table, const uint8_t *from, int fromStride, uint8_t *to,
                      int toStride, int rowBytes, int rows)
    {
        for (int y = 0; y < rows; ++y) {
            const uint8_t *in = from + static_cast<std::ptrdiff_t>(y) * fromStride;
            uint8_t *out = to + static_cast<std::ptrdiff_t>(y) * toStride;
            for (int x = 0; x < rowBytes; ++x)
                out[x] = table[in[x]];
        }
    }
};

// Goes together with constantsFor: a type listed here must get full-range constants there, as its
// samples are already widened when they are converted.
bool widensRange(const ColorConversion &conversion) { return conversion.type == ColorMatrixType::BT709Video; }

bool isPacked(PixelUploadFormat format)
{
    return format == PixelUploadFormat::UYVYLimited || format == PixelUploadFormat::UYVYFull ||
           format == PixelUploadFormat::YUYV;
}

bool isBiPlanar(PixelUploadFormat format)
{
    return format == PixelUploadFormat::NV12Limited || format == PixelUploadFormat::NV12Full ||
           format == PixelUploadFormat::NV21Limited || format == PixelUploadFormat::NV21Full;
}

bool isVU(PixelUploadFormat format)
{
    return format == PixelUploadFormat::NV21Limited || format == PixelUploadFormat::NV21Full;
}

// Whether every plane holds the rows and bytes a picture of its size needs.
bool holdsItsSize(const PixelBuffer &p)
{
    if (p.width < 1 || p.height < 1)
        return false;
    // Rounded up, so an odd last column or row still has chroma. A 5x3 picture needs 3x2 chroma
    // samples: 12 bytes a row when packed, or a second plane of 6 bytes by 2 rows when bi-planar.
    const int chromaWidth = (p.width + 1) / 2, chromaHeight = (p.height + 1) / 2;
    struct Need {
        int bytes, rows;
    };
    std::vector<Need> needs;
    if (p.format == PixelUploadFormat::BGRA)
        needs = {{p.width * 4, p.height}};
    else if (isPacked(p.format))
        needs = {{chromaWidth * 4, p.height}};
    else if (isBiPlanar(p.format))
        needs = {{p.width, p.height}, {chromaWidth * 2, chromaHeight}};
    else
        needs = {{p.width, p.height}, {chromaWidth, chromaHeight}, {chromaWidth, chromaHeight}};
    if (p.planeCount < static_cast<int>(needs.size()))
        return false;
    for (std::size_t i = 0; i < needs.size(); ++i) {
        // The stride is checked before the product is formed, so a negative or short stride is
        // refused and the multiplication below stays non-negative. These checks keep libyuv, which
        // gets bare pointers, from reading past a plane.
        if (p.strides[i] < needs[i].bytes || p.planeHeights[i] < needs[i].rows ||
            p.planes[i].size() < static_cast<std::size_t>(p.strides[i]) * needs[i].rows)
            return false;
    }
    return true;
}

// Three planes of 4:2:0 at one size, laid out one after the other in `storage`.
struct Planar420 {
    const uint8_t *y, *u, *v;
    int strideY, strideU, strideV;
};

// For 5x3 the planes start at 0, 15 and 21, and 27 bytes are used. The storage only grows; growing
// may move it and leave earlier pointers dangling, while a repeated call with the same size
// returns the same addresses.
Planar420 layout420(std::vector<uint8_t> &storage, int width, int height)
{
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const std::size_t lumaBytes = static_cast<std::size_t>(width) * height;
    const std::size_t chromaBytes = static_cast<std::size_t>(cw) * ch;
    if (storage.size() < lumaBytes + 2 * chromaBytes)
        storage.resize(lumaBytes + 2 * chromaBytes);
    uint8_t *y = storage.data();
    return {y, y + lumaBytes, y + lumaBytes + chromaBytes, width, cw, cw};
}

uint8_t *writable(const uint8_t *plane) { return const_cast<uint8_t *>(plane); }

} // namespace

bool RasterPictureMaker::converts(PixelUploadFormat format)
{
    return format == PixelUploadFormat::BGRA || isPacked(format) || isBiPlanar(format) ||
           format == PixelUploadFormat::I420Limited || format == PixelUploadFormat::I420Full;
}

// A spare still holds its old pixels, so the caller has to write every one. Only an exact size
// match is reused, because the image is painted without scaling.
QImage RasterPictureMaker::target(QSize size)
{
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        if (it->size() == size) {
            QImage image = std::move(*it);
            spare_.erase(it);
            return image;
        }
    }
    return QImage(size, QImage::Format_RGB32);
}

// The image has to be moved in: a caller that keeps its own copy makes it shared, and it is then
// dropped here.
void RasterPictureMaker::recycle(QImage image)
{
    // A copy still shared elsewhere would be detached (copied) on the next write, not reused.
    if (image.isNull() || !image.isDetached() || spare_.size() >= kMaxSpare)
        return;
    spare_.push_back(std::move(image));
}

QImage RasterPictureMaker::convert(const VideoPixelBuffer &buffer, QSize size, bool isNV21)
{
    // The layout test comes before the size test, because holdsItsSize treats whatever it does not
    // recognise as three planes.
    if (!buffer.pixels || size.isEmpty() || !converts(buffer.pixels->format) || !holdsItsSize(*buffer.pixels))
        return {};
    const PixelBuffer &p = *buffer.pixels;
    QImage image = target(size);
    if (image.isNull())
        return {};
    // The image has no other owner here, so bits() does not have to copy it.
    uint8_t *out = image.bits();
    const int outStride = static_cast<int>(image.bytesPerLine());
    const int w = size.width(), h = size.height();
    const bool sameSize = p.width == w && p.height == h;
    int result = 0;

    if (p.format == PixelUploadFormat::BGRA) {
        // libyuv's ARGB is B, G, R, A in memory, as RGB32 on a little-endian host.
        result = sameSize ? libyuv::ARGBCopy(p.planes[0].data(), p.strides[0], out, outStride, w, h)
                          : libyuv::ARGBScale(p.planes[0].data(), p.strides[0], p.width, p.height, out, outStride, w,
                                              h, libyuv::kFilterBox);
        // The OpenGL path ignores alpha; RGB32 wants it opaque.
        for (int y = 0; y < h && result == 0; ++y) {
            uint8_t *row = out + static_cast<std::ptrdiff_t>(y) * outStride;
            for (int x = 0; x < w; ++x)
                row[4 * x + 3] = 0xff;
        }
        return result == 0 ? image : QImage();
    }

    if (isBiPlanar(p.format)) {
        const ColorConversion conversion = conversionFor(buffer.tags);
        const libyuv::YuvConstants *constants = constantsFor(conversion);
        const uint8_t *y = p.planes[0].data(), *uv = p.planes[1].data();
        int strideY = p.strides[0], strideUV = p.strides[1];
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        const std::size_t lumaBytes = static_cast<std::size_t>(w) * h;
        // Sized once, before any pointer into it is taken, since both steps below write to it. At
        // the same size without widening the picture's own planes are read directly and no scratch
        // is needed.
        if (!sameSize || widensRange(conversion)) {
            if (scaled_.size() < lumaBytes + static_cast<std::size_t>(cw) * 2 * ch)
                scaled_.resize(lumaBytes + static_cast<std::size_t>(cw) * 2 * ch);
        }
        if (!sameSize) {
            // The chroma pairs scale alike whichever comes first.
            result = libyuv::NV12Scale(y, strideY, uv, strideUV, p.width, p.height, scaled_.data(), w,
                                       scaled_.data() + lumaBytes, cw * 2, w, h, libyuv::kFilterBox);
            y = scaled_.data();
            uv = scaled_.data() + lumaBytes;
            strideY = w;
            strideUV = cw * 2;
        }
        // After scaling this reads and writes the same bytes in place. Without scaling it reads
        // the picture and writes to scratch, because the picture is shared and read-only.
        if (result == 0 && widensRange(conversion)) {
            const RangeWidening &widening = RangeWidening::shared();
            RangeWidening::apply(widening.luma, y, strideY, scaled_.data(), w, w, h);
            RangeWidening::apply(widening.chroma, uv, strideUV, scaled_.data() + lumaBytes, cw * 2, cw * 2, ch);
            y = scaled_.data();
            uv = scaled_.data() + lumaBytes;
            strideY = w;
            strideUV = cw * 2;
        }
        if (result == 0) {
            // Either the caller's flag or the layout is enough to select V, U order; the flag
            // cannot turn an NV21 layout back into NV12.
            result = isNV21 || isVU(p.format) ? libyuv::NV21ToARGBMatrix(y, strideY, uv, strideUV, out, outStride, constants, w, h)
                                      : libyuv::NV12ToARGBMatrix(y, strideY, uv, strideUV, out, outStride, constants, w, h);
        }
        return result == 0 ? image : QImage();
    }

    // 4:2:0 planes, packed 4:2:2 unpacked to them first.
    Planar420 source{p.planes[0].data(), nullptr, nullptr, p.strides[0], 0, 0};
    ColorConversion conversion = conversionFor(buffer.tags);
    if (isPacked(p.format)) {
        conversion = packedConversionFor(buffer.tags);
        // Unpacked into a buffer of its own, since scaling reads these planes while it writes
        // scaled_. The size is still the picture's, not the target's.
        source = layout420(unpacked_, p.width, p.height);
        const auto unpack = p.format == PixelUploadFormat::YUYV ? libyuv::YUY2ToI420 : libyuv::UYVYToI420;
        result = unpack(p.planes[0].data(), p.strides[0], writable(source.y), source.strideY, writable(source.u),
                        source.strideU, writable(source.v), source.strideV, p.width, p.height);
    } else {
        source = {p.planes[0].data(), p.planes[1].data(), p.planes[2].data(), p.strides[0], p.strides[1], p.strides[2]};
    }
    if (result == 0 && !sameSize) {
        const Planar420 scaled = layout420(scaled_, w, h);
        result = libyuv::I420Scale(source.y, source.strideY, source.u, source.strideU, source.v, source.strideV,
                                   p.width, p.height, writable(scaled.y), scaled.strideY, writable(scaled.u),
                                   scaled.strideU, writable(scaled.v), scaled.strideV, w, h, libyuv::kFilterBox);
        source = scaled;
    }
    if (result == 0 && widensRange(conversion)) {
        // After scaling this yields the very planes `source` already points to, so the widening
        // runs in place. At the same size it is the first use of scaled_ in this call, and the
        // source planes stay untouched.
        const Planar420 widened = layout420(scaled_, w, h);
        const RangeWidening &widening = RangeWidening::shared();
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        RangeWidening::apply(widening.luma, source.y, source.strideY, writable(widened.y), widened.strideY, w, h);
        RangeWidening::apply(widening.chroma, source.u, source.strideU, writable(widened.u), widened.strideU, cw, ch);
        RangeWidening::apply(widening.chroma, source.v, source.strideV, writable(widened.v), widened.strideV, cw, ch);
        source = widened;
    }
    // A failed step skips the ones after it, so half-made planes are never converted, and the
    // caller gets a null image.
    if (result == 0) {
        result = libyuv::I420ToARGBMatrix(source.y, source.strideY, source.u, source.strideU, source.v,
                                          source.strideV, out, outStride, constantsFor(conversion), w, h);
    }
    return result == 0 ? image : QImage();
}

} // namespace pravelo::output
