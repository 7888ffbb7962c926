/*
 * Turns video frames into upload buffers or RGB images, and draws generated pictures (noise, gray
 * bars, moving discs) into the same kind of buffer. Buffers are shaped by one helper that takes
 * the plane geometry from FFmpeg's format description and can recycle the storage of an earlier
 * buffer; the caller then fills the planes. Images take another path: a table picks the output
 * layout and byte order for the frame's format, and the rows are converted one by one. Failures
 * come back as an empty optional, and a buffer passed in for reuse is then gone.
 */
#include "media/picture/FFTConvertUtil.h"

#include "platform/Log.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace pravelo::media {

static_assert(std::endian::native == std::endian::little,
              "RgbImageLayout names the QImage formats of a little-endian host");

// Expects the three inputs in 0..1 and returns channels in 0..1. The hue circle is cut into six
// sectors of 60 degrees; in each, one channel stays at value, one at p, and the third ramps along
// q or t. Example: hue 0.5, saturation 0.5, value 1 gives 180 degrees, sector 3, f 0, p 0.5 and q
// 1, so the result is {0.5, 1, 1}.
Rgb hsvToRgb(double hue, double saturation, double value)
{
    if (saturation <= 0.0)
        return {value, value, value};
    double degrees = hue * 360.0;
    // Hue 1.0 is the same red as 0.0. Unwrapped it would give sector 6, fall into the default case
    // with f 0 and come out as magenta.
    if (degrees >= 360.0)
        degrees = 0.0;
    const double sector = degrees / 60.0;
    const int i = static_cast<int>(sector);
    const double f = sector - i;
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    switch (i) {
    case 0: return {value, t, p};
    case 1: return {q, value, p};
    case 2: return {p, value, t};
    case 3: return {p, q, value};
    case 4: return {t, p, value};
    default: return {value, p, q};
    }
}

namespace {

// Gives the buffer the plane geometry of `avFormat` at the given size, reusing the
// storage it already has. False for a size or format FFmpeg cannot describe.
bool shapeBuffer(PixelBuffer &buffer, PixelUploadFormat format, AVPixelFormat avFormat, int width, int height)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(avFormat);
    // Rejects sizes FFmpeg cannot address before any row or plane size is computed from them.
    if (!desc || width < 1 || height < 1 || av_image_check_size(width, height, 0, nullptr) < 0)
        return false;
    const int planeCount = av_pix_fmt_count_planes(avFormat);
    if (planeCount < 1 || planeCount > 4)
        return false;
    buffer.format = format;
    buffer.width = width;
    buffer.height = height;
    buffer.planeCount = planeCount;
    for (int i = 0; i < 4; ++i) {
        // A recycled buffer may have had more planes; the surplus ones are emptied so that no old
        // data or geometry stays behind.
        if (i >= planeCount) {
            buffer.strides[i] = 0;
            buffer.planeHeights[i] = 0;
            buffer.planes[i].clear();
            continue;
        }
        const int rowBytes = av_image_get_linesize(avFormat, width, i);
        if (rowBytes <= 0)
            return false;
        const bool chroma = i == 1 || i == 2;
        // Rows are padded up to the alignment, so code that walks a plane must step by strides,
        // not by the width.
        buffer.strides[i] = FFALIGN(rowBytes, PixelBuffer::kRowAlignment);
        // Chroma rows round up, so an odd height keeps its last line: 5 luma rows with a vertical
        // shift of 1 need 3 chroma rows.
        buffer.planeHeights[i] = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        // Widened before multiplying so that a large plane does not overflow int. Recycled bytes
        // are not cleared; whoever fills the buffer must overwrite the picture area.
        buffer.planes[i].resize(static_cast<std::size_t>(buffer.strides[i]) * buffer.planeHeights[i]);
    }
    return true;
}

std::optional<PixelBuffer> makeBuffer(PixelUploadFormat format, AVPixelFormat avFormat, int width, int height,
                                      std::optional<PixelBuffer> reuse)
{
    PixelBuffer buffer = reuse ? std::move(*reuse) : PixelBuffer{};
    if (!shapeBuffer(buffer, format, avFormat, width, height)) {
        PV_LOG_ERROR("FFTConvertUtil: no {}x{} buffer of format {}", width, height, static_cast<int>(avFormat));
        return std::nullopt;
    }
    return buffer;
}

// Covers the row padding too, since the whole plane is filled.
void fillPlane(PixelBuffer &buffer, int plane, uint8_t value)
{
    std::fill(buffer.planes[plane].begin(), buffer.planes[plane].end(), value);
}

// How one RGB frame format becomes an image: the layout, and for 32-bit pixels which
// source byte lands in each output byte (-1: an opaque 0xFF).
struct RgbConversion {
    AVPixelFormat source;
    RgbImageLayout layout;
    std::array<int, 4> order;
};

constexpr int kOpaque = -1;

// These keep the alpha of formats that have one. The order is indexed by output byte: ARGB is A,
// R, G, B in memory, and {3, 2, 1, 0} writes B, G, R, A, which a little-endian host reads as the
// 32-bit value 0xAARRGGBB. Formats with a filler byte get 0xFF in its place.
constexpr RgbConversion k32BitConversions[] = {
    {AV_PIX_FMT_ARGB, RgbImageLayout::ARGB32, {3, 2, 1, 0}},
    {AV_PIX_FMT_0RGB, RgbImageLayout::RGB32, {3, 2, 1, kOpaque}},
    {AV_PIX_FMT_RGBA, RgbImageLayout::RGBA8888, {0, 1, 2, 3}},
    {AV_PIX_FMT_RGB0, RgbImageLayout::RGBX8888, {0, 1, 2, kOpaque}},
    {AV_PIX_FMT_ABGR, RgbImageLayout::RGBA8888, {3, 2, 1, 0}},
    {AV_PIX_FMT_0BGR, RgbImageLayout::RGBX8888, {3, 2, 1, kOpaque}},
    {AV_PIX_FMT_BGRA, RgbImageLayout::ARGB32, {0, 1, 2, 3}},
    {AV_PIX_FMT_BGR0, RgbImageLayout::RGB32, {0, 1, 2, kOpaque}},
};

// Alpha is ignored here: every result is opaque.
constexpr RgbConversion kOpaqueConversions[] = {
    {AV_PIX_FMT_RGB24, RgbImageLayout::RGB888, {}},
    {AV_PIX_FMT_ARGB, RgbImageLayout::RGB32, {3, 2, 1, kOpaque}},
    {AV_PIX_FMT_0RGB, RgbImageLayout::RGB32, {3, 2, 1, kOpaque}},
    {AV_PIX_FMT_RGBA, RgbImageLayout::RGBX8888, {0, 1, 2, kOpaque}},
    {AV_PIX_FMT_RGB0, RgbImageLayout::RGBX8888, {0, 1, 2, kOpaque}},
    {AV_PIX_FMT_RGB555LE, RgbImageLayout::RGB555, {}},
};

template <std::size_t N>
const RgbConversion *findConversion(const RgbConversion (&table)[N], int format)
{
    const auto *it = std::find_if(std::begin(table), std::end(table),
                                  [format](const RgbConversion &c) { return c.source == format; });
    return it == std::end(table) ? nullptr : it;
}

void convertRow(const RgbConversion &conversion, const uint8_t *src, uint8_t *dst, int width, int rowBytes)
{
    switch (conversion.layout) {
    case RgbImageLayout::RGB888:
        std::memcpy(dst, src, static_cast<std::size_t>(rowBytes));
        return;
    case RgbImageLayout::RGB555:
        // QImage wants the unused top bit clear.
        for (int x = 0; x < width; ++x) {
            dst[2 * x] = src[2 * x];
            dst[2 * x + 1] = src[2 * x + 1] & 0x7f;
        }
        return;
    default:
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            // Only 32-bit layouts may get here: the RGB24 and RGB555 entries leave order at all
            // zeros, which would copy source byte 0 into every channel.
            for (int j = 0; j < 4; ++j)
                dst[j] = conversion.order[j] == kOpaque ? 0xff : src[conversion.order[j]];
        }
        return;
    }
}

std::optional<RgbImage> copyToImage(const AVFrame *frame, const RgbConversion &conversion)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const int rowBytes = av_image_get_linesize(format, frame->width, 0);
    // A negative line size means the rows are stored bottom-up. The size is used here for the
    // image's stride, while the signed value below still steps through the source, so the image
    // comes out top-down.
    const int linesize = std::abs(frame->linesize[0]);
    if (!frame->data[0] || frame->width < 1 || frame->height < 1 || rowBytes <= 0 || linesize < rowBytes) {
        PV_LOG_ERROR("FFTConvertUtil: unusable {}x{} frame (line size {})", frame->width, frame->height,
                     frame->linesize[0]);
        return std::nullopt;
    }
    RgbImage image;
    image.layout = conversion.layout;
    image.width = frame->width;
    image.height = frame->height;
    // The image keeps the frame's stride instead of packing its rows: 10 RGBA pixels in a 64-byte
    // line leave 24 padding bytes, which stay at the zero assigned below.
    image.bytesPerLine = linesize;
    image.pixels.assign(static_cast<std::size_t>(linesize) * frame->height, 0);
    // Only the picture's bytes of each row are read: the last row of a frame need not
    // carry a full line size.
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t *src = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        convertRow(conversion, src, image.pixels.data() + static_cast<std::size_t>(y) * linesize, frame->width,
                   rowBytes);
    }
    return image;
}

} // namespace

PixelUploadFormat FFTConvertUtil::uploadFormatWithAVFrame(const AVFrame *frame)
{
    if (!frame)
        return PixelUploadFormat::Unsupported;
    // Only an explicit MPEG range counts as limited; an unspecified range selects the full
    // variant.
    const bool limited = frame->color_range == AVCOL_RANGE_MPEG;
    const auto pick = [limited](PixelUploadFormat l, PixelUploadFormat f) { return limited ? l : f; };
    switch (frame->format) {
    case AV_PIX_FMT_RGB24: return PixelUploadFormat::RGB24;
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_0RGB: return PixelUploadFormat::ARGB32;
    case AV_PIX_FMT_NV12: return pick(PixelUploadFormat::NV12Limited, PixelUploadFormat::NV12Full);
    // NV21 keeps its own form: shown as NV12 its blue and red difference would swap.
    case AV_PIX_FMT_NV21: return pick(PixelUploadFormat::NV21Limited, PixelUploadFormat::NV21Full);
    case AV_PIX_FMT_YUV420P: return pick(PixelUploadFormat::I420Limited, PixelUploadFormat::I420Full);
    case AV_PIX_FMT_YUYV422: return PixelUploadFormat::YUYV;
    case AV_PIX_FMT_UYVY422: return pick(PixelUploadFormat::UYVYLimited, PixelUploadFormat::UYVYFull);
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0: return PixelUploadFormat::BGRA;
    case AV_PIX_FMT_YUV444P10LE: return PixelUploadFormat::YUV444P10;
    case AV_PIX_FMT_NV16: return pick(PixelUploadFormat::NV16Limited, PixelUploadFormat::NV16Full);
    default: return PixelUploadFormat::Unsupported;
    }
}

std::optional<PixelBuffer> FFTConvertUtil::pixelBufferFromAVFrame(const AVFrame *frame,
                                                                  std::optional<PixelBuffer> reuse)
{
    const PixelUploadFormat format = uploadFormatWithAVFrame(frame);
    if (format == PixelUploadFormat::Unsupported)
        return std::nullopt;
    auto buffer = makeBuffer(format, static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                             std::move(reuse));
    if (!buffer)
        return std::nullopt;
    for (int i = 0; i < buffer->planeCount; ++i) {
        if (!frame->data[i]) {
            PV_LOG_ERROR("pixelBufferFromAVFrame: frame has no plane {}", i);
            return std::nullopt;
        }
        // A frame's line size may be larger than the buffer's row (decoders pad rows) or
        // smaller (tightly packed frames): copy what both rows hold.
        const int bytesPerRow = std::min(std::abs(frame->linesize[i]), buffer->strides[i]);
        // The byte count must not exceed either line size, which the minimum above ensures. The
        // frame's line size is passed signed, so bottom-up frames are copied in the right order.
        av_image_copy_plane(buffer->planes[i].data(), buffer->strides[i], frame->data[i], frame->linesize[i],
                            bytesPerRow, buffer->planeHeights[i]);
    }
    return buffer;
}

std::optional<RgbImage> FFTConvertUtil::imageFromRGB32orBGR32Frame(const AVFrame *frame)
{
    if (!frame)
        return std::nullopt;
    const RgbConversion *conversion = findConversion(k32BitConversions, frame->format);
    if (!conversion) {
        PV_LOG_ERROR("not support [{}] Pixel format,use ARGB/0RGB/RGBA/RGB0/ABGR/0BGR/BGRA/BGR0 please!",
                     frame->format);
        return std::nullopt;
    }
    return copyToImage(frame, *conversion);
}

std::optional<RgbImage> FFTConvertUtil::createImageFromRGBFrame(const AVFrame *frame)
{
    if (!frame)
        return std::nullopt;
    // Unlike imageFromRGB32orBGR32Frame, this table maps ARGB and RGBA to layouts without alpha,
    // so a transparent pixel shows its plain colour.
    const RgbConversion *conversion = findConversion(kOpaqueConversions, frame->format);
    if (!conversion) {
        PV_LOG_ERROR("not support [{}] Pixel format,use RGB24/ARGB/0RGB/RGBA/RGB0/RGB555LE please!", frame->format);
        return std::nullopt;
    }
    return copyToImage(frame, *conversion);
}

std::optional<PixelBuffer> FFTConvertUtil::snowPixelBuffer(int width, int height, std::optional<PixelBuffer> reuse)
{
    auto buffer = makeBuffer(PixelUploadFormat::NV12Full, AV_PIX_FMT_NV12, width, height, std::move(reuse));
    if (!buffer)
        return std::nullopt;
    // One generator per thread needs no lock, and it carries on from call to call, so successive
    // pictures differ.
    thread_local std::minstd_rand random(std::random_device{}());
    for (uint8_t &luma : buffer->planes[0])
        luma = static_cast<uint8_t>(random() & 0xff);
    // 128 is the neutral chroma value, which leaves the noise gray.
    fillPlane(*buffer, 1, 128);
    return buffer;
}

std::optional<PixelBuffer> FFTConvertUtil::grayColorBarPixelBuffer(int width, int height, int barNum,
                                                                   std::optional<PixelBuffer> reuse)
{
    if (barNum < 1) {
        PV_LOG_ERROR("grayColorBarPixelBuffer: {} bars", barNum);
        return std::nullopt;
    }
    auto buffer = makeBuffer(PixelUploadFormat::NV12Full, AV_PIX_FMT_NV12, width, height, std::move(reuse));
    if (!buffer)
        return std::nullopt;
    // Both divisions round down. Width 100 with 3 bars gives a bar width of 33 and a step of 85:
    // columns 0-32 get 0, 33-65 get 85, and the last bar takes the remainder, 66-99, with 170. The
    // brightest bar therefore stays below 255.
    const int barWidth = width / barNum;
    const int step = 255 / barNum;
    for (int y = 0; y < height; ++y) {
        uint8_t *row = buffer->row(0, y);
        for (int k = 0; k < barNum; ++k) {
            const int begin = k * barWidth;
            const int end = k == barNum - 1 ? width : begin + barWidth;
            std::fill(row + begin, row + end, static_cast<uint8_t>(k * step));
        }
    }
    fillPlane(*buffer, 1, 128);
    return buffer;
}

std::optional<PixelBuffer> FFTConvertUtil::ball3PixelBuffer(int width, int height, std::optional<PixelBuffer> reuse)
{
    auto buffer = makeBuffer(PixelUploadFormat::ARGB32, AV_PIX_FMT_ARGB, width, height, std::move(reuse));
    if (buffer)
        fill3Ball(*buffer);
    return buffer;
}

void FFTConvertUtil::fill3Ball(PixelBuffer &buffer)
{
    if (buffer.format != PixelUploadFormat::ARGB32 || buffer.planeCount < 1 || buffer.width < 1 ||
        buffer.height < 1) {
        PV_LOG_ERROR("fill3Ball: needs a 32-bit ARGB buffer");
        return;
    }
    // Channels in memory order A, R, G, B.
    cv::Mat picture(buffer.height, buffer.width, CV_8UC4, buffer.planes[0].data(),
                    static_cast<std::size_t>(buffer.strides[0]));
    // The Mat only wraps the plane's memory, so drawing writes straight into the buffer. All four
    // channels at 255 make an opaque white background.
    picture.setTo(cv::Scalar::all(255));

    // The picture depends only on the clock, not on state kept between calls, so the motion keeps
    // its speed at any call rate.
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double t = seconds / 25.0;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    // The sine is shifted into 0..1 to serve as a hue that swings back and forth, one cycle per 4
    // units of t, or 100 seconds. Saturation 0.5 at full value keeps each channel at 0.5 or above,
    // so the colours stay pale.
    const Rgb colour = hsvToRgb(std::sin(t * twoPi * 0.25) * 0.5 + 0.5, 0.5, 1.0);
    const cv::Scalar argb(255.0, colour.r * 255.0, colour.g * 255.0, colour.b * 255.0);

    // Centres 0.1 x width from the middle, a third of a turn apart; radius 50. Drawn with
    // 4 fractional bits so the discs move smoothly.
    constexpr int shift = 4;
    constexpr double scale = 1 << shift;
    const double cx = buffer.width / 2;
    const double cy = buffer.height / 2;
    const double distance = buffer.width * 0.1;
    for (int i = 0; i < 3; ++i) {
        // Adding i before dividing by 3 spaces the discs 120 degrees apart, and t moves by 1 in 25
        // seconds, so a full turn takes 75 seconds. At 640x480 with t = 0 the first centre is
        // (384, 240), passed on as (6144, 3840) in sixteenths of a pixel.
        const double angle = (t + i) / 3.0 * twoPi;
        // Counter-clockwise on screen: rows grow downwards.
        const cv::Point centre(static_cast<int>(std::lround((cx + distance * std::cos(angle)) * scale)),
                               static_cast<int>(std::lround((cy - distance * std::sin(angle)) * scale)));
        // The radius carries the same 4 fractional bits as the centre: 50 pixels become 800. It
        // does not scale with the picture, so the discs overlap when the width is below about 577,
        // and OpenCV clips what falls outside.
        cv::circle(picture, centre, static_cast<int>(50 * scale), argb, cv::FILLED, cv::LINE_AA, shift);
    }
}

} // namespace pravelo::media
