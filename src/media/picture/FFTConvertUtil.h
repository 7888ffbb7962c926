#pragma once
// Copies decoded frames into plain buffers the preview and the image code can use
// directly: pixel buffers laid out for an OpenGL upload, and RGB images laid out so a
// QImage can wrap them without conversion. Also makes synthetic test pictures.
// Stateless; each call works on buffers the calling thread owns.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

// The form in which a frame's planes are uploaded to the preview. "Limited" forms come
// from frames whose colour range is AVCOL_RANGE_MPEG; any other range counts as full.
enum class PixelUploadFormat {
    Unsupported = 0,
    RGB24,        // RGB24: one plane, bytes R,G,B
    ARGB32,       // ARGB, 0RGB: one plane, bytes A,R,G,B
    BGRA,         // BGRA, BGR0: one plane, bytes B,G,R,A
    NV12Limited,  // NV12: Y plane, then interleaved U,V at half width and height
    NV12Full,
    NV21Limited,  // NV21: as NV12 with V before U
    NV21Full,
    I420Limited,  // YUV420P: Y, U and V planes, chroma at half width and height
    I420Full,
    YUYV,         // YUYV422: one plane, bytes Y0,U,Y1,V
    UYVYLimited,  // UYVY422: one plane, bytes U,Y0,V,Y1
    UYVYFull,
    YUV444P10,    // YUV444P10LE: Y, U and V planes of 16-bit little-endian samples
    NV16Limited,  // NV16: Y plane, then interleaved U,V at half width and full height
    NV16Full,
};

// An owned picture ready for upload: planes with rows padded to a multiple of 32 bytes.
struct PixelBuffer {
    static constexpr int kRowAlignment = 32;

    PixelUploadFormat format = PixelUploadFormat::Unsupported;
    int width = 0;
    int height = 0;
    int planeCount = 0;
    std::array<int, 4> strides{};      // bytes per row of each plane
    std::array<int, 4> planeHeights{}; // rows of each plane
    std::array<std::vector<uint8_t>, 4> planes{};

    uint8_t *row(int plane, int y) { return planes[plane].data() + static_cast<std::size_t>(y) * strides[plane]; }
    const uint8_t *row(int plane, int y) const
    {
        return planes[plane].data() + static_cast<std::size_t>(y) * strides[plane];
    }
};

// Memory layouts of RgbImage, each equal to one QImage::Format on a little-endian host.
enum class RgbImageLayout {
    ARGB32,   // bytes B,G,R,A = QImage::Format_ARGB32 (straight alpha)
    RGB32,    // bytes B,G,R,0xFF = QImage::Format_RGB32
    RGBA8888, // bytes R,G,B,A = QImage::Format_RGBA8888 (straight alpha)
    RGBX8888, // bytes R,G,B,0xFF = QImage::Format_RGBX8888
    RGB888,   // bytes R,G,B = QImage::Format_RGB888
    RGB555,   // 16-bit little-endian 0RRRRRGGGGGBBBBB = QImage::Format_RGB555
};

// An owned RGB picture: wrap it with QImage(pixels.data(), width, height, bytesPerLine,
// format) while the RgbImage lives.
struct RgbImage {
    RgbImageLayout layout = RgbImageLayout::RGB32;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    std::vector<uint8_t> pixels;
};

struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// Standard six-sector HSV to RGB, all in 0-1. Saturation <= 0 gives grey (value, value,
// value); a hue of 1 or more counts as 0.
Rgb hsvToRgb(double hue, double saturation, double value);

class FFTConvertUtil {
public:

    FFTConvertUtil() = delete;

    // The upload form of the frame's pixel format and colour range; Unsupported for a
    // format the preview cannot show (or no frame).
    static PixelUploadFormat uploadFormatWithAVFrame(const AVFrame *frame);

    // Copies every plane of the frame into a pixel buffer of the frame's size. `reuse`,
    // when given, lends its storage (no allocation when it is large enough). Empty for no
    // frame, an unsupported format or a frame without size or data.
    static std::optional<PixelBuffer> pixelBufferFromAVFrame(const AVFrame *frame,
                                                             std::optional<PixelBuffer> reuse = std::nullopt);

    // Copies a 32-bit RGB frame (ARGB, 0RGB, RGBA, RGB0, ABGR, 0BGR, BGRA, BGR0) into an
    // image, keeping alpha where the format has it; formats without alpha become opaque.
    // Other formats are logged and give nothing.
    static std::optional<RgbImage> imageFromRGB32orBGR32Frame(const AVFrame *frame);

    // Copies an RGB24, ARGB, 0RGB, RGBA, RGB0 or RGB555LE frame into an opaque image
    // (alpha is ignored). Other formats are logged and give nothing.
    static std::optional<RgbImage> createImageFromRGBFrame(const AVFrame *frame);

    // Full-range NV12 noise: random luma, neutral chroma.
    static std::optional<PixelBuffer> snowPixelBuffer(int width, int height,
                                                      std::optional<PixelBuffer> reuse = std::nullopt);
    // Full-range NV12 of barNum vertical grey bars: bar k has luma k x (255 / barNum) and
    // width width / barNum, the last bar filling the rest of each row. Empty for barNum < 1.
    static std::optional<PixelBuffer> grayColorBarPixelBuffer(int width, int height, int barNum,
                                                              std::optional<PixelBuffer> reuse = std::nullopt);
    // A 32-bit ARGB picture drawn by fill3Ball.
    static std::optional<PixelBuffer> ball3PixelBuffer(int width, int height,
                                                       std::optional<PixelBuffer> reuse = std::nullopt);
    // Paints a white picture with three discs circling its centre in a colour that
    // drifts with the clock. Only for ARGB32 buffers; others are left alone.
    static void fill3Ball(PixelBuffer &buffer);
};

} // namespace pravelo::media
