/*
 * Checks the conversion of FFmpeg frames into upload buffers and RGB images, the generated test
 * pictures (snow, grey bars, three balls) and the HSV to RGB helper. Small helpers build frames by
 * hand with chosen line sizes and known bytes, and the tests pass them to the static functions of
 * FFTConvertUtil and compare formats, strides and bytes. Table-driven tests add the format name,
 * case name or inputs to many of their checks, so a failure can be traced to its row. No state is
 * shared between tests; each frame and buffer lives inside the test that made it.
 */
#include "media/picture/FFTConvertUtil.h"

#include "media/ffmpeg/AVPtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/pixdesc.h>
}

using namespace pravelo::media;

using pravelo::media::AVFramePtr;
using pravelo::media::makeFrame;
using pravelo::media::PixelBuffer;
using pravelo::media::PixelUploadFormat;
using pravelo::media::RgbImageLayout;

namespace {

// A frame whose planes have exactly the given line sizes and nothing beyond the last
// row, so a copy that reads past a row's line size trips the address sanitizer. Byte
// (x, y) of plane p holds (p * 64 + y * 7 + x) & 0xff.
AVFramePtr paddedFrame(AVPixelFormat format, int width, int height, std::vector<int> linesizes,
                       AVColorRange range = AVCOL_RANGE_MPEG)
{
    AVFramePtr frame = makeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_range = range;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    for (std::size_t p = 0; p < linesizes.size(); ++p) {
        // Planes 1 and 2 are treated as chroma and get the rounded-up subsampled height: 51 rows
        // of YUV420P give 26 chroma rows, while NV16 has no vertical subsampling and keeps all 10
        // of its 10.
        const int rows = (p == 1 || p == 2) ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        // The block is exactly line size times rows, with no spare bytes at the end. The reference
        // stored in buf[p] owns it, so the planes are released together with the frame.
        frame->buf[p] = av_buffer_alloc(static_cast<std::size_t>(linesizes[p]) * rows);
        frame->data[p] = frame->buf[p]->data;
        frame->linesize[p] = linesizes[p];
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < linesizes[p]; ++x)
                frame->data[p][y * linesizes[p] + x] = static_cast<uint8_t>(p * 64 + y * 7 + x);
    }
    return frame;
}

// The size stays 0 and the plane pointers stay null, which is enough for checks that look at
// format and colour range alone. The format is an int, like AVFrame::format, so a case table can
// pass values straight through.
AVFramePtr emptyFrame(int format, AVColorRange range)
{
    AVFramePtr frame = makeFrame();
    frame->format = format;
    frame->color_range = range;
    return frame;
}

// One-row RGB frame holding the given bytes (line size = their count).
AVFramePtr rgbRow(AVPixelFormat format, int width, const std::vector<uint8_t> &bytes)
{
    // The byte count becomes the line size, so the row has no padding. With a height of 1 the copy
    // below overwrites the whole pattern that paddedFrame wrote.
    AVFramePtr frame = paddedFrame(format, width, 1, {static_cast<int>(bytes.size())});
    std::memcpy(frame->data[0], bytes.data(), bytes.size());
    return frame;
}

// The image must hold at least count bytes, since the end iterator is not checked. Returning a
// vector lets EXPECT_EQ compare and print the bytes as a whole.
std::vector<uint8_t> firstBytes(const pravelo::media::RgbImage &image, std::size_t count)
{
    return {image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(count)};
}

} // namespace

// AVCOL_RANGE_MPEG selects the limited variant, while JPEG and unspecified both select the full
// one. YUYV422 maps to a single format whatever its range. YUVJ420P is expected to be refused even
// though its range is set, so the format is not folded into YUV420P.
TEST(FFTConvertUtil, UploadFormatFollowsPixelFormatAndColourRange)
{
    using F = PixelUploadFormat;
    struct Case {
        int format;
        AVColorRange range;
        F expected;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, F::I420Limited},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, F::I420Full},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, F::I420Full},
        {AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, F::NV12Limited},
        {AV_PIX_FMT_NV12, AVCOL_RANGE_JPEG, F::NV12Full},
        {AV_PIX_FMT_NV21, AVCOL_RANGE_MPEG, F::NV21Limited},
        {AV_PIX_FMT_NV21, AVCOL_RANGE_UNSPECIFIED, F::NV21Full},
        {AV_PIX_FMT_NV16, AVCOL_RANGE_MPEG, F::NV16Limited},
        {AV_PIX_FMT_NV16, AVCOL_RANGE_JPEG, F::NV16Full},
        {AV_PIX_FMT_UYVY422, AVCOL_RANGE_MPEG, F::UYVYLimited},
        {AV_PIX_FMT_UYVY422, AVCOL_RANGE_JPEG, F::UYVYFull},
        {AV_PIX_FMT_YUYV422, AVCOL_RANGE_MPEG, F::YUYV},
        {AV_PIX_FMT_YUYV422, AVCOL_RANGE_JPEG, F::YUYV},
        {AV_PIX_FMT_YUV444P10LE, AVCOL_RANGE_MPEG, F::YUV444P10},
        {AV_PIX_FMT_RGB24, AVCOL_RANGE_JPEG, F::RGB24},
        {AV_PIX_FMT_ARGB, AVCOL_RANGE_JPEG, F::ARGB32},
        {AV_PIX_FMT_0RGB, AVCOL_RANGE_UNSPECIFIED, F::ARGB32},
        {AV_PIX_FMT_BGRA, AVCOL_RANGE_JPEG, F::BGRA},
        {AV_PIX_FMT_BGR0, AVCOL_RANGE_JPEG, F::BGRA},
        {AV_PIX_FMT_RGBA, AVCOL_RANGE_JPEG, F::Unsupported},
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, F::Unsupported},
        {AV_PIX_FMT_NONE, AVCOL_RANGE_JPEG, F::Unsupported},
    };
    for (const Case &c : cases) {
        // Neither size nor planes are set, so the answer has to come from format and colour range
        // alone.
        AVFramePtr frame = emptyFrame(c.format, c.range);
        // For AV_PIX_FMT_NONE the name is a null pointer, which a gtest message prints as
        // "(null)".
        EXPECT_EQ(FFTConvertUtil::uploadFormatWithAVFrame(frame.get()), c.expected)
            << av_get_pix_fmt_name(static_cast<AVPixelFormat>(c.format)) << " range " << c.range;
    }
    EXPECT_EQ(FFTConvertUtil::uploadFormatWithAVFrame(nullptr), F::Unsupported);
}

TEST(FFTConvertUtil, UnsupportedOrEmptyFramesGiveNoBuffer)
{
    // 16 pixels of 4 bytes fill the 64-byte rows, so the frame itself is complete and the pixel
    // format is the reason for the refusal.
    AVFramePtr rgba = paddedFrame(AV_PIX_FMT_RGBA, 16, 4, {64});
    EXPECT_FALSE(FFTConvertUtil::pixelBufferFromAVFrame(rgba.get()));
    EXPECT_FALSE(FFTConvertUtil::pixelBufferFromAVFrame(nullptr));
    AVFramePtr noData = emptyFrame(AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG);
    // Format and size are valid here, which leaves the missing planes as the reason why no buffer
    // comes back.
    noData->width = 16;
    noData->height = 4;
    EXPECT_FALSE(FFTConvertUtil::pixelBufferFromAVFrame(noData.get()));
}

// Rows are copied up to the shorter of the frame's line size and the buffer's stride. For a width
// of 100 the stride is 128, so a 2048-byte source row gives 128 bytes and a 100-byte row gives
// 100. Copying 128 bytes from the packed frame would run past the end of its last row.
TEST(FFTConvertUtil, CopiesWhatBothRowsHoldWhenLineSizesDiffer)
{
    struct Case {
        const char *name;
        int linesize;   // of both NV12 planes
        int copied;     // bytes per row that must match the frame
    } cases[] = {
        {"decoder pads rows beyond the buffer's", 2048, 128},
        {"tightly packed rows shorter than the buffer's", 100, 100},
    };
    for (const Case &c : cases) {
        // Both planes can share one line size because an NV12 chroma row interleaves two samples
        // for every two pixels: 100 pixels need 50 pairs, again 100 bytes.
        AVFramePtr frame = paddedFrame(AV_PIX_FMT_NV12, 100, 20, {c.linesize, c.linesize});
        auto buffer = FFTConvertUtil::pixelBufferFromAVFrame(frame.get());
        ASSERT_TRUE(buffer) << c.name;
        // paddedFrame defaults to AVCOL_RANGE_MPEG, hence the limited variant.
        EXPECT_EQ(buffer->format, PixelUploadFormat::NV12Limited);
        // This has to stop the test on failure, because the loops below index two planes.
        ASSERT_EQ(buffer->planeCount, 2);
        EXPECT_EQ(buffer->strides[0], 128);
        EXPECT_EQ(buffer->strides[1], 128);
        EXPECT_EQ(buffer->planeHeights[0], 20);
        EXPECT_EQ(buffer->planeHeights[1], 10);
        for (int p = 0; p < 2; ++p)
            for (int y = 0; y < buffer->planeHeights[p]; ++y)
                ASSERT_EQ(std::memcmp(buffer->row(p, y), frame->data[p] + y * c.linesize, c.copied), 0)
                    << c.name << " plane " << p << " row " << y;
    }
}

// Each expected stride is the row's byte count rounded up to a multiple of 32. For example, 101
// luma bytes become 128 and their 51 chroma bytes become 64; 40 ten-bit samples take 80 bytes and
// become 96; 9 BGR0 pixels take 36 bytes and become 64. A row that already fits, such as the 64
// bytes of NV16, gets no extra.
TEST(FFTConvertUtil, PlaneGeometryFollowsTheFormat)
{
    struct Case {
        AVPixelFormat format;
        int width;
        int height;
        // Source line sizes are the tight row sizes, so they differ from the expected strides in
        // every case but NV16.
        std::vector<int> linesizes;
        std::vector<int> strides;
        std::vector<int> heights;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, 101, 51, {101, 51, 51}, {128, 64, 64}, {51, 26, 26}},
        {AV_PIX_FMT_NV16, 64, 10, {64, 64}, {64, 64}, {10, 10}},
        {AV_PIX_FMT_YUV444P10LE, 40, 6, {80, 80, 80}, {96, 96, 96}, {6, 6, 6}},
        {AV_PIX_FMT_UYVY422, 30, 5, {60}, {64}, {5}},
        {AV_PIX_FMT_RGB24, 30, 5, {90}, {96}, {5}},
        {AV_PIX_FMT_BGR0, 9, 3, {36}, {64}, {3}},
    };
    for (const Case &c : cases) {
        AVFramePtr frame = paddedFrame(c.format, c.width, c.height, c.linesizes, AVCOL_RANGE_JPEG);
        auto buffer = FFTConvertUtil::pixelBufferFromAVFrame(frame.get());
        ASSERT_TRUE(buffer) << av_get_pix_fmt_name(c.format);
        ASSERT_EQ(buffer->planeCount, static_cast<int>(c.strides.size())) << av_get_pix_fmt_name(c.format);
        for (std::size_t p = 0; p < c.strides.size(); ++p) {
            EXPECT_EQ(buffer->strides[p], c.strides[p]) << av_get_pix_fmt_name(c.format) << " plane " << p;
            EXPECT_EQ(buffer->planeHeights[p], c.heights[p]) << av_get_pix_fmt_name(c.format) << " plane " << p;
            // The last row shows up any error in the stepping, since a wrong stride adds up over
            // the rows. In the 101 x 51 luma plane it starts at byte 50 * 101 = 5050 of the
            // source, while the buffer advances by 128 per row.
            const int last = c.heights[p] - 1;
            EXPECT_EQ(std::memcmp(buffer->row(p, last), frame->data[p] + last * c.linesizes[p], c.linesizes[p]), 0);
        }
    }
}

// A buffer handed back in is refilled instead of replaced. The second picture needs less room, 32
// * 16 = 512 luma bytes against 64 * 32 = 2048, so the first plane can keep its memory.
TEST(FFTConvertUtil, AReusedBufferKeepsItsStorage)
{
    AVFramePtr first = paddedFrame(AV_PIX_FMT_YUV420P, 64, 32, {64, 32, 32});
    auto buffer = FFTConvertUtil::pixelBufferFromAVFrame(first.get());
    ASSERT_TRUE(buffer);
    // Remembered as a bare address for comparison later; it is not read through after the buffer
    // has been refilled.
    const uint8_t *luma = buffer->planes[0].data();

    AVFramePtr smaller = paddedFrame(AV_PIX_FMT_NV12, 32, 16, {32, 32});
    // Ownership moves into the call and comes back with the result, so the old variable has to be
    // assigned again before use.
    buffer = FFTConvertUtil::pixelBufferFromAVFrame(smaller.get(), std::move(buffer));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->planes[0].data(), luma);
    EXPECT_EQ(buffer->planeCount, 2);
    // YUV420P filled three planes and NV12 uses two. The leftover third must be emptied, or stale
    // chroma from the earlier picture would remain in the buffer.
    EXPECT_TRUE(buffer->planes[2].empty());
    EXPECT_EQ(buffer->width, 32);
    // Row 7 is the last of the 16 / 2 = 8 chroma rows, at offset 7 * 32 in the tightly packed
    // source.
    EXPECT_EQ(std::memcmp(buffer->row(1, 7), smaller->data[1] + 7 * 32, 32), 0);
}

// QImage's 32-bit RGB formats are native words, so on a little-endian machine their bytes lie as B
// G R A, while the 8888 layouts are in plain byte order. Source formats that already match one of
// the two keep their order and the others are reversed. Formats with an unused byte get 0xff
// there, because the 0x10 or 0x40 it held in the source has no meaning as alpha.
TEST(FFTConvertUtil, ThirtyTwoBitFramesBecomeQImageLayouts)
{
    using L = RgbImageLayout;
    // Source pixel bytes 0x10 0x20 0x30 0x40, two pixels.
    const std::vector<uint8_t> src = {0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x40};
    struct Case {
        AVPixelFormat format;
        L layout;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {AV_PIX_FMT_ARGB, L::ARGB32, {0x40, 0x30, 0x20, 0x10}},   // A R G B -> B G R A
        {AV_PIX_FMT_0RGB, L::RGB32, {0x40, 0x30, 0x20, 0xff}},
        {AV_PIX_FMT_RGBA, L::RGBA8888, {0x10, 0x20, 0x30, 0x40}},
        {AV_PIX_FMT_RGB0, L::RGBX8888, {0x10, 0x20, 0x30, 0xff}},
        {AV_PIX_FMT_ABGR, L::RGBA8888, {0x40, 0x30, 0x20, 0x10}}, // A B G R -> R G B A
        {AV_PIX_FMT_0BGR, L::RGBX8888, {0x40, 0x30, 0x20, 0xff}},
        {AV_PIX_FMT_BGRA, L::ARGB32, {0x10, 0x20, 0x30, 0x40}},
        {AV_PIX_FMT_BGR0, L::RGB32, {0x10, 0x20, 0x30, 0xff}},
    };
    for (const Case &c : cases) {
        AVFramePtr frame = rgbRow(c.format, 2, src);
        auto image = FFTConvertUtil::imageFromRGB32orBGR32Frame(frame.get());
        ASSERT_TRUE(image) << av_get_pix_fmt_name(c.format);
        EXPECT_EQ(image->layout, c.layout) << av_get_pix_fmt_name(c.format);
        // Two pixels of 4 bytes, which is also the line size rgbRow gave the frame.
        EXPECT_EQ(image->bytesPerLine, 8);
        EXPECT_EQ(firstBytes(*image, 4), c.pixel) << av_get_pix_fmt_name(c.format);
    }
    for (AVPixelFormat other : {AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P}) {
        // The same three line sizes are large enough for both formats, RGB24 needing 4 * 3 = 12
        // bytes per row, so the refusal is down to the format.
        AVFramePtr frame = paddedFrame(other, 4, 2, {16, 8, 8});
        EXPECT_FALSE(FFTConvertUtil::imageFromRGB32orBGR32Frame(frame.get())) << av_get_pix_fmt_name(other);
    }
}

// Unlike imageFromRGB32orBGR32Frame, this path drops alpha: ARGB bytes 0x10 1 2 3 come out as 3 2
// 1 0xff in an RGB32 layout, and RGBA likewise becomes RGBX8888. In the 5-5-5 case the
// little-endian word 0xffff becomes 0x7fff, while 0x1234 has its top bit clear already and stays
// as it is.
TEST(FFTConvertUtil, RgbFramesBecomeOpaqueQImageLayouts)
{
    using L = RgbImageLayout;
    struct Case {
        AVPixelFormat format;
        std::vector<uint8_t> src;
        L layout;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {AV_PIX_FMT_RGB24, {1, 2, 3, 4, 5, 6}, L::RGB888, {1, 2, 3, 4, 5, 6}},
        {AV_PIX_FMT_ARGB, {0x10, 1, 2, 3, 0x10, 1, 2, 3}, L::RGB32, {3, 2, 1, 0xff}},
        {AV_PIX_FMT_0RGB, {0, 1, 2, 3, 0, 1, 2, 3}, L::RGB32, {3, 2, 1, 0xff}},
        {AV_PIX_FMT_RGBA, {1, 2, 3, 0x10, 1, 2, 3, 0x10}, L::RGBX8888, {1, 2, 3, 0xff}},
        {AV_PIX_FMT_RGB0, {1, 2, 3, 0, 1, 2, 3, 0}, L::RGBX8888, {1, 2, 3, 0xff}},
        // The unused top bit of a 5-5-5 pixel is cleared.
        {AV_PIX_FMT_RGB555LE, {0xff, 0xff, 0x34, 0x12}, L::RGB555, {0xff, 0x7f, 0x34, 0x12}},
    };
    for (const Case &c : cases) {
        AVFramePtr frame = rgbRow(c.format, 2, c.src);
        auto image = FFTConvertUtil::createImageFromRGBFrame(frame.get());
        ASSERT_TRUE(image) << av_get_pix_fmt_name(c.format);
        EXPECT_EQ(image->layout, c.layout) << av_get_pix_fmt_name(c.format);
        // The expected vector sets how much is compared: both pixels for RGB24 and RGB555, the
        // first pixel for the 32-bit formats.
        EXPECT_EQ(firstBytes(*image, c.pixel.size()), c.pixel) << av_get_pix_fmt_name(c.format);
    }
    // BGRA is accepted by imageFromRGB32orBGR32Frame but not here.
    AVFramePtr bgra = rgbRow(AV_PIX_FMT_BGRA, 1, {1, 2, 3, 4});
    EXPECT_FALSE(FFTConvertUtil::createImageFromRGBFrame(bgra.get()));
}

TEST(FFTConvertUtil, ImageKeepsTheFrameLineSizeAndReadsOnlyPictureBytes)
{
    // 3 x 2 BGRA with 32-byte rows, the last row only as long as the picture.
    AVFramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = 3;
    frame->height = 2;
    // The second row ends after its 3 * 4 = 12 picture bytes, so the block has 44 bytes. Copying a
    // full 32-byte line for that row would read 20 bytes past the end.
    frame->buf[0] = av_buffer_allocz(32 + 12);
    frame->data[0] = frame->buf[0]->data;
    frame->linesize[0] = 32;
    // First byte of the second row. The rest of the block is zero, so finding this value at offset
    // 32 of the image proves the row landed at the right place.
    frame->data[0][32] = 0x55;
    auto image = FFTConvertUtil::imageFromRGB32orBGR32Frame(frame.get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bytesPerLine, 32);
    // The image has two full rows of 32 bytes, 20 more than the source block holds.
    EXPECT_EQ(image->pixels.size(), 64u);
    EXPECT_EQ(image->pixels[32], 0x55);
}

// A 64 x 32 picture has 2048 luma samples, so evenly spread random bytes would show nearly all 256
// values; asking for more than 100 leaves ample room for chance. Chroma 128 means no colour, so
// the noise is pure grey.
TEST(FFTConvertUtil, SnowIsRandomLumaOverNeutralChroma)
{
    auto snow = FFTConvertUtil::snowPixelBuffer(64, 32);
    ASSERT_TRUE(snow);
    EXPECT_EQ(snow->format, PixelUploadFormat::NV12Full);
    std::set<uint8_t> lumas(snow->planes[0].begin(), snow->planes[0].end());
    EXPECT_GT(lumas.size(), 100u);
    for (int y = 0; y < snow->planeHeights[1]; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(snow->row(1, y)[x], 128);
    EXPECT_FALSE(FFTConvertUtil::snowPixelBuffer(0, 32));
}

// Bar width is the integer quotient 100 / 3 = 33, so the first two bars end at 33 and 66 and the
// last runs to 100, one pixel wider. Luma climbs in steps of 85 from black: 0, 85, 170.
TEST(FFTConvertUtil, GreyBarsSplitTheRowWithTheLastTakingTheRest)
{
    auto bars = FFTConvertUtil::grayColorBarPixelBuffer(100, 8, 3);
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->format, PixelUploadFormat::NV12Full);
    struct Bar {
        int begin;
        int end;
        uint8_t luma;
    } expected[] = {{0, 33, 0}, {33, 66, 85}, {66, 100, 170}};
    for (int y = 0; y < 8; ++y)
        for (const Bar &bar : expected)
            for (int x = bar.begin; x < bar.end; ++x)
                ASSERT_EQ(bars->row(0, y)[x], bar.luma) << "x " << x << " y " << y;
    // 8 luma rows have 4 chroma rows. Each holds 100 bytes because the two chroma samples are
    // interleaved.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(bars->row(1, y)[x], 128);
    // With no bars there is nothing to divide the width by, so no buffer is made.
    EXPECT_FALSE(FFTConvertUtil::grayColorBarPixelBuffer(100, 8, 0));
}

TEST(FFTConvertUtil, ThreeBallsOnWhite)
{
    auto balls = FFTConvertUtil::ball3PixelBuffer(1280, 720);
    ASSERT_TRUE(balls);
    EXPECT_EQ(balls->format, PixelUploadFormat::ARGB32);
    // The rows are read as 1280 packed 4-byte pixels below, so the test must not go on with
    // another stride.
    ASSERT_EQ(balls->strides[0], 1280 * 4);
    // Anti-aliased edges are partly covered: weigh each pixel by how far it is from white
    // relative to the discs' own colour.
    long long deviation = 0;
    // Largest distance from white seen in the picture, taken as the value of a fully covered disc
    // pixel.
    int fullDeviation = 0;
    for (int y = 0; y < 720; ++y) {
        const uint8_t *row = balls->row(0, y);
        for (int x = 0; x < 1280; ++x) {
            const uint8_t *argb = row + 4 * x;
            ASSERT_EQ(argb[0], 255) << "opaque everywhere";
            // Summed distance of the three colour bytes from 255. White gives 0; a pixel of 255,
            // 128, 128 would give 254.
            const int d = 3 * 255 - argb[1] - argb[2] - argb[3];
            deviation += d;
            fullDeviation = std::max(fullDeviation, d);
        }
    }
    ASSERT_GT(fullDeviation, 100); // saturation 0.5: the discs are clearly coloured
    // Dividing by the full value turns the sum into an area in pixels, a half-covered edge pixel
    // counting as 0.5. This needs all three discs to be equally far from white. The expected area
    // is 3 * pi * 2500, about 23562 pixels, with a tolerance of about 1178.
    const double covered = static_cast<double>(deviation) / fullDeviation;
    // Three discs of radius 50, 128 pixels from the centre: apart and inside the picture.
    const double discs = 3 * std::numbers::pi * 50 * 50;
    EXPECT_NEAR(covered, discs, discs * 0.05); // the rasteriser rounds edges outwards
    // Corners and centre stay white.
    for (const auto &[x, y] : {std::pair{0, 0}, {1279, 719}, {640, 360}})
        EXPECT_EQ(std::memcmp(balls->row(0, y) + 4 * x, "\xff\xff\xff\xff", 4), 0) << x << "," << y;
}

// Hue is a fraction of a full turn, so multiples of 1/6 are the sector borders, where an error in
// choosing the sector would show. With hue 0.5, saturation 0.5 and value 1 the weakest channel is
// 1 * (1 - 0.5) = 0.5, giving 0.5, 1, 1. Zero or negative saturation yields grey at the given
// value.
TEST(FFTConvertUtil, HsvToRgbSixSectors)
{
    struct Case {
        double h, s, v;
        double r, g, b;
    } cases[] = {
        {0.0, 1.0, 1.0, 1.0, 0.0, 0.0},
        {1.0 / 6, 1.0, 1.0, 1.0, 1.0, 0.0},
        {1.0 / 3, 1.0, 1.0, 0.0, 1.0, 0.0},
        {0.5, 0.5, 1.0, 0.5, 1.0, 1.0},
        {2.0 / 3, 1.0, 0.5, 0.0, 0.0, 0.5},
        {5.0 / 6, 1.0, 1.0, 1.0, 0.0, 1.0},
        {1.0, 1.0, 1.0, 1.0, 0.0, 0.0}, // 360 degrees counts as 0
        {0.3, 0.0, 0.7, 0.7, 0.7, 0.7}, // no saturation: grey
        {0.3, -1.0, 0.2, 0.2, 0.2, 0.2},
    };
    for (const Case &c : cases) {
        const pravelo::media::Rgb rgb = pravelo::media::hsvToRgb(c.h, c.s, c.v);
        // A tolerance is needed because hues such as 1.0 / 3 have no exact binary form.
        EXPECT_NEAR(rgb.r, c.r, 1e-9) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(rgb.g, c.g, 1e-9) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(rgb.b, c.b, 1e-9) << c.h << " " << c.s << " " << c.v;
    }
}
