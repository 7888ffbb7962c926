/*
 * Checks the I420 picture functions: copying, scaling, cropping, overlaying, masked blending,
 * conversion to and from OpenCV images, freeing, and sharing by reference. Frames come in two
 * kinds: patterned ones with sentinel bytes in their padding, which reveal misplaced samples and
 * stray writes, and flat ones, whose results can be worked out by hand. Results that the caller
 * owns go straight into a FrameWithBufferPtr. Results are checked against a second route to the
 * same picture, against the pattern, or against hand-computed values.
 */
#include "media/ffmpeg/AVPtr.h"
#include "media/picture/QVStreamVideoScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/imgutils.h>
}

using namespace pravelo::media;

namespace {

// The picture pattern can produce this value too, which does no harm because paddingIntact looks
// at padding bytes alone.
constexpr uint8_t kSentinel = 0xEE;

// Chroma size for a luma width or height, rounded up so that an odd last column or row keeps its
// sample: 101 gives 51, and 1 gives 1.
int chroma(int v) { return (v + 1) / 2; }

// Coordinates count samples of the given plane, so chroma positions must be halved by the caller.
// The row is widened before the multiplication so that the offset is not computed in int.
uint8_t &at(AVFrame *f, int plane, int x, int y) { return f->data[plane][static_cast<ptrdiff_t>(y) * f->linesize[plane] + x]; }
uint8_t at(const AVFrame *f, int plane, int x, int y) { return f->data[plane][static_cast<ptrdiff_t>(y) * f->linesize[plane] + x]; }

// Distinct, position-dependent values per plane; seed tells two pictures apart.
uint8_t pattern(int plane, int x, int y, int seed) { return static_cast<uint8_t>(x * (3 + plane) + y * (7 + 2 * plane) + seed * 31 + plane * 50); }

// A reference-counted YUV420P frame whose rows are `pad` bytes longer than the picture (as decoders
// hand them out); the padding holds kSentinel so stray writes show.
AVFramePtr makePadded(int width, int height, int pad, int seed = 0)
{
    AVFramePtr f = makeFrame();
    f->format = AV_PIX_FMT_YUV420P;
    // Twice the pad is added so that the halved chroma planes get pad extra bytes as well: width
    // 101 with pad 13 allocates for 127, giving chroma lines of 64 bytes for 51 samples. Luma
    // lines end up 26 bytes longer than the picture.
    f->width = width + 2 * pad;
    f->height = height;
    // Alignment 1 keeps the line sizes at exactly what the enlarged width asks for; a larger
    // alignment would add padding even with pad 0.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 1), 0);
    // Put back after the allocation, so the frame reports the real picture while its line sizes
    // keep the extra bytes.
    f->width = width;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? chroma(width) : width, h = p ? chroma(height) : height;
        for (int y = 0; y < h; ++y) {
            // The whole line is marked first and the picture is written over it, which leaves the
            // sentinel in the padding alone.
            std::fill_n(f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p], f->linesize[p], kSentinel);
            for (int x = 0; x < w; ++x)
                at(f.get(), p, x, y) = pattern(p, x, y, seed);
        }
    }
    return f;
}

// A frame made like the library makes them (alignment 1), one value per plane.
FrameWithBufferPtr makeUniform(int width, int height, uint8_t yv, uint8_t uv, uint8_t vv)
{
    FrameWithBufferPtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    // All three planes lie in one block that starts at data[0], and no buf reference is set. That
    // makes this the plain, not reference-counted kind of frame. With alignment 1 the luma line
    // size equals the width.
    EXPECT_GE(av_image_alloc(f->data, f->linesize, width, height, AV_PIX_FMT_YUV420P, 1), 0);
    std::fill_n(f->data[0], static_cast<size_t>(f->linesize[0]) * height, yv);
    std::fill_n(f->data[1], static_cast<size_t>(f->linesize[1]) * chroma(height), uv);
    std::fill_n(f->data[2], static_cast<size_t>(f->linesize[2]) * chroma(height), vv);
    return f;
}

// Compares the pictures (not the padding) of two YUV420P frames; returns the largest difference.
int maxDiff(const AVFrame *a, const AVFrame *b)
{
    // The loops below take their bounds from the first frame, so the second must be at least as
    // large.
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    int worst = 0;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? chroma(a->width) : a->width, h = p ? chroma(a->height) : a->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                worst = std::max(worst, std::abs(at(a, p, x, y) - at(b, p, x, y)));
    }
    return worst;
}

// True when every padding byte of a frame from makePadded still holds the sentinel.
bool paddingIntact(const AVFrame *f)
{
    // A frame without padding passes trivially, since the inner loop then has nothing to visit.
    for (int p = 0; p < 3; ++p) {
        const int w = p ? chroma(f->width) : f->width, h = p ? chroma(f->height) : f->height;
        for (int y = 0; y < h; ++y)
            for (int x = w; x < f->linesize[p]; ++x)
                if (at(f, p, x, y) != kSentinel)
                    return false;
    }
    return true;
}

// Packed means that each line size equals the plane's width. The ASSERT for a null frame leaves
// this helper but not the test that called it.
void expectPackedI420(const AVFrame *f, int width, int height)
{
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(f->width, width);
    EXPECT_EQ(f->height, height);
    EXPECT_EQ(f->linesize[0], width);
    EXPECT_EQ(f->linesize[1], chroma(width));
    EXPECT_EQ(f->linesize[2], chroma(width));
}

} // namespace

TEST(PictureCopy, CopyIsUnpaddedWithTheSamePixelsAndTiming)
{
    struct Case { int width, height, pad; };
    // Covers an already packed source, odd sizes with padding, and a single pixel, whose chroma
    // planes are still 1 x 1.
    for (const Case c : {Case{1920, 1080, 0}, Case{101, 57, 13}, Case{64, 48, 32}, Case{1, 1, 5}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pad " << c.pad);
        AVFramePtr src = makePadded(c.width, c.height, c.pad);
        src->pts = 4242;
        src->time_base = {1, 90000};
        // The copy belongs to the caller, so it is wrapped at once.
        FrameWithBufferPtr copy(copyAVFrame(src.get()));
        expectPackedI420(copy.get(), c.width, c.height);
        EXPECT_EQ(maxDiff(copy.get(), src.get()), 0);
        EXPECT_EQ(copy->pts, 4242);
        EXPECT_EQ(copy->time_base.den, 90000);
    }
    EXPECT_EQ(copyAVFrame(nullptr), nullptr);
}

TEST(PictureScale, RejectsOtherFormatsAndEmptySizes)
{
    for (AVPixelFormat format : {AV_PIX_FMT_NV12, AV_PIX_FMT_RGB24}) {
        AVFramePtr f = makeFrame();
        f->format = format;
        f->width = 64;
        f->height = 48;
        // The frames have real planes of a sufficient size, so nothing but their format speaks
        // against them.
        ASSERT_EQ(av_frame_get_buffer(f.get(), 0), 0);
        EXPECT_EQ(scaleI420Frame(f.get(), 32, 24), nullptr) << av_get_pix_fmt_name(format);
        EXPECT_EQ(cropI420Frame(f.get(), 0, 0, 32, 24), nullptr) << av_get_pix_fmt_name(format);
        EXPECT_EQ(cropScaleI420Frame(f.get(), 0, 0, 32, 24, 64, 48), nullptr) << av_get_pix_fmt_name(format);
    }
    AVFramePtr src = makePadded(64, 48, 0);
    EXPECT_EQ(scaleI420Frame(src.get(), 0, 24), nullptr);
    EXPECT_EQ(scaleI420Frame(src.get(), 32, -2), nullptr);
    EXPECT_EQ(scaleI420Frame(nullptr, 32, 24), nullptr);
}

TEST(PictureScale, ReadsPaddedAndOddSourcesThroughTheirLineSizes)
{
    struct Case { int width, height, pad, toW, toH; };
    for (const Case c : {Case{101, 57, 27, 33, 21}, Case{640, 360, 64, 1280, 720}, Case{7, 5, 3, 15, 9}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " -> " << c.toW << "x" << c.toH);
        AVFramePtr padded = makePadded(c.width, c.height, c.pad);
        // Holds the same picture without padding. Scaling both must give identical samples; a
        // scaler that took the width for the line size would drift by the padding on each row and
        // pull sentinel bytes into the first result.
        FrameWithBufferPtr packed(copyAVFrame(padded.get()));
        FrameWithBufferPtr a(scaleI420Frame(padded.get(), c.toW, c.toH));
        FrameWithBufferPtr b(scaleI420Frame(packed.get(), c.toW, c.toH));
        expectPackedI420(a.get(), c.toW, c.toH);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(maxDiff(a.get(), b.get()), 0);
    }
    // A flat picture stays flat at any size.
    FrameWithBufferPtr flat = makeUniform(99, 55, 16, 128, 240);
    // Flat input needs no reference scaler: any correct filter returns the same value, even from
    // an odd 99 x 55 source to an odd 31 x 17 target.
    FrameWithBufferPtr scaled(QVStreamVideoScale::scaleFrame(flat.get(), 31, 17));
    ASSERT_NE(scaled, nullptr);
    FrameWithBufferPtr expected = makeUniform(31, 17, 16, 128, 240);
    EXPECT_EQ(maxDiff(scaled.get(), expected.get()), 0);
}

// The rectangle is cut to the picture, its origin moves down to even numbers, and its size is then
// rounded down to even. The size counts from the moved origin: x 99 in a picture 100 wide becomes
// 98 and leaves 2 columns, whereas counting from 99 would leave 1 and round to nothing. Even
// origins keep luma and chroma aligned.
TEST(PictureCrop, RectangleIsClampedToTheSourceWithEvenOriginAndSize)
{
    struct Case { int srcW, srcH, x, y, w, h; bool null; int ex, ey, ew, eh; };
    // The entries with the largest int would overflow if x + w were computed in int. One lies
    // wholly outside and gives null; the other starts at 0 and covers the whole picture.
    const Case cases[] = {
        {1920, 1080, 0, 0, 1920, 1080, false, 0, 0, 1920, 1080}, // identity
        {100, 80, -10, -10, 50, 40, false, 0, 0, 40, 30},        // clipped at the top-left
        {100, 80, 3, 5, 10, 10, false, 2, 4, 10, 10},            // odd origin moves down, size stays even
        {100, 80, 90, 70, 50, 50, false, 90, 70, 10, 10},        // clipped at the bottom-right
        {100, 80, 99, 0, 10, 10, false, 98, 0, 2, 10},
        {101, 81, 0, 0, 101, 81, false, 0, 0, 100, 80},          // odd picture: even part
        {100, 80, 100, 0, 10, 10, true, 0, 0, 0, 0},             // just beyond the right edge
        {100, 80, -20, 0, 20, 10, true, 0, 0, 0, 0},             // just beyond the left edge
        {100, 80, 10, 10, 1, 1, true, 0, 0, 0, 0},               // rounds to nothing
        {100, 80, 10, 10, -5, 20, true, 0, 0, 0, 0},
        {100, 80, std::numeric_limits<int>::max(), 0, 10, 10, true, 0, 0, 0, 0},
        {100, 80, 0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), false, 0, 0, 100, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " crop " << c.x << "," << c.y << " " << c.w
                                        << "x" << c.h);
        AVFramePtr src = makePadded(c.srcW, c.srcH, 6);
        FrameWithBufferPtr crop(cropI420Frame(src.get(), c.x, c.y, c.w, c.h));
        if (c.null) {
            EXPECT_EQ(crop, nullptr);
            continue;
        }
        expectPackedI420(crop.get(), c.ew, c.eh);
        bool same = true;
        for (int p = 0; p < 3 && same; ++p) {
            // Chroma origins are halved, which is exact because the expected origins are even: 90
            // in luma is 45 in chroma.
            const int s = p ? 2 : 1;
            for (int y = 0; y < (p ? chroma(c.eh) : c.eh) && same; ++y)
                for (int x = 0; x < (p ? chroma(c.ew) : c.ew) && same; ++x)
                    same = at(crop.get(), p, x, y) == at(src.get(), p, c.ex / s + x, c.ey / s + y);
        }
        EXPECT_TRUE(same);
    }
}

TEST(PictureCrop, FractionalRectangleIsTruncated)
{
    AVFramePtr src = makePadded(200, 100, 10);
    // The fractions are cut off, not rounded: 10.9 becomes 10, 20.7 becomes 20, 100.5 becomes 100
    // and 50.2 becomes 50, which matches the integer crop below.
    FrameWithBufferPtr a(QVStreamVideoScale::cropFrame(src.get(), cv::Rect2d(10.9, 20.7, 100.5, 50.2)));
    FrameWithBufferPtr b(cropI420Frame(src.get(), 10, 20, 100, 50));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(maxDiff(a.get(), b.get()), 0);
    // A width that is not a number must give null; it compares false with everything, so ordinary
    // range checks do not catch it by themselves.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(QVStreamVideoScale::cropFrame(src.get(), cv::Rect2d(0, 0, nan, 50)), nullptr);
    // 1e300 and 1e12 are beyond the range of int, and converting such a double to int is
    // undefined. The expected result is the rectangle limited to the full 200 x 100 picture.
    FrameWithBufferPtr huge(QVStreamVideoScale::cropFrame(src.get(), cv::Rect2d(-5.5, 0, 1e300, 1e12)));
    expectPackedI420(huge.get(), 200, 100);
}

TEST(PictureCrop, OnePassCropScaleMatchesCropThenScale)
{
    struct Case { int srcW, srcH, pad, x, y, w, h, toW, toH; };
    // In the third case the window reaches beyond a 1280 x 720 picture and is cut to 280 x 120
    // before it is scaled up to 640 x 360, so both routes must clip before they scale.
    const Case cases[] = {
        {1280, 720, 0, 320, 180, 640, 360, 1280, 720}, // 2x zoom into the centre
        {1280, 720, 64, 0, 0, 640, 360, 1280, 720},    // padded source, corner window
        {1280, 720, 0, 1000, 600, 640, 360, 640, 360}, // window clipped at the edges
        {333, 211, 9, 31, 17, 101, 77, 160, 90},       // odd sizes and origin
        {640, 360, 0, 100, 50, 320, 180, 160, 90},     // zoom out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " window " << c.x << "," << c.y << " " << c.w
                                        << "x" << c.h << " -> " << c.toW << "x" << c.toH);
        AVFramePtr src = makePadded(c.srcW, c.srcH, c.pad);
        FrameWithBufferPtr crop(cropI420Frame(src.get(), c.x, c.y, c.w, c.h));
        ASSERT_NE(crop, nullptr);
        FrameWithBufferPtr twoPass(scaleI420Frame(crop.get(), c.toW, c.toH));
        FrameWithBufferPtr onePass(QVStreamVideoScale::cropScaleFrame(src.get(), cv::Rect2d(c.x, c.y, c.w, c.h),
                                                                      c.toW, c.toH));
        expectPackedI420(onePass.get(), c.toW, c.toH);
        ASSERT_NE(twoPass, nullptr);
        // The two routes may round differently by one step, but a window shifted by even a pixel
        // would usually show in the pattern.
        EXPECT_LE(maxDiff(onePass.get(), twoPass.get()), 1);
    }
    AVFramePtr src = makePadded(64, 64, 0);
    // The window starts at x 64, just past the last column of a 64-wide picture, so nothing is
    // left to scale.
    EXPECT_EQ(cropScaleI420Frame(src.get(), 64, 0, 10, 10, 32, 32), nullptr);
    EXPECT_EQ(cropScaleI420Frame(src.get(), 0, 0, 10, 10, 0, 32), nullptr);
}

TEST(PictureOverlay, PositionsOutOfRangeOrOutOfSight)
{
    struct Case { int x, y; float factor; int ret; };
    // A source that merely touches an edge from outside is accepted and draws nothing; one pixel
    // further is an error. With a 100-wide source on a 200-wide picture, x may range from -100 to
    // 200. Not-a-number is listed because it also fails the comparison "factor <= 0" and needs to
    // be handled explicitly.
    const Case cases[] = {
        {10, 10, 0.0f, 0},   // factor 0 draws nothing
        {10, 10, -1.0f, 0},  // negative factor too
        {10, 10, std::nanf(""), 0},
        {-101, 0, 1.0f, -1}, // further left than the source is wide
        {0, -101, 1.0f, -1},
        {201, 0, 1.0f, -1},
        {0, 201, 1.0f, -1},
        {200, 0, 1.0f, 0},   // just beyond the right edge
        {0, 200, 1.0f, 0},   // just beyond the bottom edge
        {-100, 0, 1.0f, 0},  // just beyond the left edge
        {0, -100, 1.0f, 0},
    };
    AVFramePtr src = makePadded(100, 100, 4, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << " factor " << c.factor);
        AVFramePtr dst = makePadded(200, 200, 8, 2);
        // Built from the same seed as the target, so it shows what the target held before the
        // call.
        AVFramePtr before = makePadded(200, 200, 8, 2);
        EXPECT_EQ(overlayI420Frame(dst.get(), src.get(), c.x, c.y, {}, c.factor), c.ret);
        EXPECT_EQ(maxDiff(dst.get(), before.get()), 0);
    }
}

TEST(PictureOverlay, SourceHalfOffTheTopLeftCopiesItsBottomRightQuarter)
{
    AVFramePtr src = makePadded(100, 100, 4, 1);
    AVFramePtr dst = makePadded(200, 200, 8, 2);
    ASSERT_EQ(overlayI420Frame(dst.get(), src.get(), -50, -50, {}, 1.0f), 0);
    for (int p = 0; p < 3; ++p) {
        // Size of the plane and of the covered corner: 50 luma samples are 25 in chroma.
        const int n = p ? 100 : 200, q = p ? 25 : 50;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Inside the corner, target (0, 0) shows source (50, 50) in luma and (25, 25) in
                // chroma. Elsewhere the pattern with the target's seed gives the untouched value.
                const uint8_t expected = (x < q && y < q) ? at(src.get(), p, x + q, y + q) : pattern(p, x, y, 2);
                ASSERT_EQ(at(dst.get(), p, x, y), expected) << "plane " << p << " at " << x << "," << y;
            }
    }
    EXPECT_TRUE(paddingIntact(dst.get()));
}

TEST(PictureOverlay, SampleArithmeticWithMaskAndFactor)
{
    struct Case { int mask; float factor; int expected; }; // mask -1: none; dst 100, src 201
    // The two weighted terms are truncated separately before they are added. For mask 128, 12700 /
    // 255 gives 49 and 25728 / 255 gives 100, so 149; dividing the sum 38428 once would give 150.
    const Case cases[] = {
        {-1, 1.0f, 201},
        {-1, 0.5f, 150}, // 50 + 100.5, truncated
        {-1, 3.0f, 201}, // more than 1 is 1, never wraps
        {0, 1.0f, 100},
        {0, 0.5f, 100},
        {255, 1.0f, 201},
        {255, 0.5f, 150},
        {128, 1.0f, 149}, // 127 x 100 / 255 + 201 x 128 / 255 = 49 + 100
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " factor " << c.factor);
        FrameWithBufferPtr dst = makeUniform(64, 48, 100, 100, 100);
        FrameWithBufferPtr src = makeUniform(20, 10, 201, 201, 201);
        // Without a mask the vector is empty, and the inner max keeps -1 from being turned into a
        // byte.
        std::vector<uint8_t> mask(c.mask < 0 ? 0 : 20 * 10, static_cast<uint8_t>(std::max(c.mask, 0)));
        ASSERT_EQ(overlayI420Frame(dst.get(), src.get(), 8, 4, mask, c.factor), 0);
        for (int p = 0; p < 3; ++p) {
            const int s = p ? 2 : 1;
            // Checks the first and last covered samples and their neighbours outside. The 20 x 10
            // source at (8, 4) covers luma up to (27, 13), and chroma from (4, 2) to (13, 6), so
            // (14, 7) and (3, 2) must still be 100.
            EXPECT_EQ(at(dst.get(), p, 8 / s, 4 / s), c.expected) << "plane " << p;
            EXPECT_EQ(at(dst.get(), p, 27 / s, 13 / s), c.expected) << "plane " << p;
            EXPECT_EQ(at(dst.get(), p, 28 / s, 14 / s), 100) << "plane " << p;
            EXPECT_EQ(at(dst.get(), p, 7 / s, 4 / s), 100) << "plane " << p;
        }
    }
}

TEST(PictureOverlay, ChromaTakesTheMaskOfTheTopLeftLumaSample)
{
    FrameWithBufferPtr dst = makeUniform(8, 8, 0, 0, 0);
    FrameWithBufferPtr src = makeUniform(4, 4, 200, 200, 200);
    // All other mask bytes are 0, so each drawn sample can be traced to one of the two set below.
    std::vector<uint8_t> mask(16, 0);
    mask[0] = 255;         // luma (0, 0): chroma (0, 0) follows it
    mask[1 * 4 + 1] = 255; // luma (1, 1): chroma ignores it
    ASSERT_EQ(overlayI420Frame(dst.get(), src.get(), 2, 2, mask, 1.0f), 0);
    // Target chroma (1, 1) is source chroma (0, 0), governed by mask byte (0, 0) = 255. Averaging
    // the 2 x 2 block would give about half strength instead of 200.
    EXPECT_EQ(at(dst.get(), 1, 1, 1), 200);
    EXPECT_EQ(at(dst.get(), 2, 1, 1), 200);
    // This is source chroma (1, 0), whose top-left luma sample is (2, 0) with mask 0, so the
    // target keeps its value.
    EXPECT_EQ(at(dst.get(), 1, 2, 1), 0);
    EXPECT_EQ(at(dst.get(), 0, 3, 3), 200);
}

TEST(PictureOverlay, ClipsOnEverySideWithoutTouchingOutsideEitherPicture)
{
    struct Case { int srcW, srcH, dstW, dstH, x, y; bool mask; float factor; };
    const Case cases[] = {
        {300, 300, 200, 200, -10, -10, false, 1.0f}, // source larger than the picture: clipped both sides
        {300, 300, 200, 200, -11, -13, true, 0.7f},
        {51, 37, 101, 81, 7, 3, false, 1.0f},         // odd sizes, odd position
        {51, 37, 101, 81, 75, 61, true, 1.0f},        // odd sizes over the bottom-right corner
        {51, 37, 101, 81, -25, -19, true, 0.5f},      // odd sizes over the top-left corner
        {101, 81, 101, 81, 0, 0, false, 1.0f},        // whole picture, different paddings
        {1, 1, 3, 3, 2, 2, true, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " onto " << c.dstW << "x" << c.dstH << " at "
                                        << c.x << "," << c.y);
        AVFramePtr src = makePadded(c.srcW, c.srcH, 5, 1);
        AVFramePtr dst = makePadded(c.dstW, c.dstH, 3, 2);
        // A mask full of 255 must act like no mask at all, so the comparison with the source below
        // holds for both.
        std::vector<uint8_t> mask(c.mask ? static_cast<size_t>(c.srcW) * c.srcH : 0, 255);
        ASSERT_EQ(overlayI420Frame(dst.get(), src.get(), c.x, c.y, mask, c.factor), 0);
        EXPECT_TRUE(paddingIntact(dst.get()));
        // At a lower factor the target shows through and the samples are no longer the source's
        // own.
        if (c.factor == 1.0f) { // luma shows the source wherever they overlap
            bool same = true;
            // The overlap in target coordinates. A 51-wide source at x 75 on a 101-wide picture
            // covers columns 75 to 100, which are source columns 0 to 25.
            for (int y = std::max(c.y, 0); y < std::min(c.y + c.srcH, c.dstH); ++y)
                for (int x = std::max(c.x, 0); x < std::min(c.x + c.srcW, c.dstW); ++x)
                    same = same && at(dst.get(), 0, x, y) == at(src.get(), 0, x - c.x, y - c.y);
            EXPECT_TRUE(same);
        }
    }
}

TEST(PictureOverlay, RejectsShortMasksAndOtherFormats)
{
    AVFramePtr src = makePadded(20, 10, 0, 1);
    AVFramePtr dst = makePadded(64, 48, 0, 2);
    // One byte fewer than the 200 that a 20 x 10 source needs. Both functions must refuse before
    // drawing anything, which the comparison with an untouched twin confirms.
    std::vector<uint8_t> shortMask(20 * 10 - 1, 255);
    EXPECT_EQ(overlayI420Frame(dst.get(), src.get(), 0, 0, shortMask, 1.0f), -1);
    EXPECT_EQ(blendI420FrameWithMask(dst.get(), src.get(), 0, 0, shortMask), -1);
    AVFramePtr before = makePadded(64, 48, 0, 2);
    EXPECT_EQ(maxDiff(dst.get(), before.get()), 0);

    AVFramePtr nv12 = makeFrame();
    nv12->format = AV_PIX_FMT_NV12;
    nv12->width = 64;
    nv12->height = 48;
    ASSERT_EQ(av_frame_get_buffer(nv12.get(), 0), 0);
    EXPECT_EQ(overlayI420Frame(nv12.get(), src.get(), 0, 0, {}, 1.0f), -1);
    EXPECT_EQ(copyI420FrameAt(nv12.get(), src.get(), 0, 0), -1);
}

// Unlike the overlay, this copy does not clip: the source has to lie wholly inside the target. For
// 21 x 11 on 63 x 47 the furthest position is (42, 36), and one step beyond it in either direction
// returns -1.
TEST(PictureCopyAt, CopiesWhenItFitsAndRefusesOtherwise)
{
    struct Case { int x, y; int ret; };
    const Case cases[] = {{0, 0, 0}, {37, 21, 0}, {63 - 21, 47 - 11, 0}, {-1, 0, -1}, {0, -1, -1},
                          {63 - 21 + 1, 0, -1}, {0, 47 - 11 + 1, -1}};
    AVFramePtr src = makePadded(21, 11, 3, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        AVFramePtr dst = makePadded(63, 47, 5, 2);
        ASSERT_EQ(copyI420FrameAt(dst.get(), src.get(), c.x, c.y), c.ret);
        EXPECT_TRUE(paddingIntact(dst.get()));
        if (c.ret != 0)
            continue;
        EXPECT_EQ(at(dst.get(), 0, c.x, c.y), at(src.get(), 0, 0, 0));
        EXPECT_EQ(at(dst.get(), 0, c.x + 20, c.y + 10), at(src.get(), 0, 20, 10));
        // (10, 5) is the last sample of the 11 x 6 source chroma plane. At the odd position (37,
        // 21) the chroma origin is rounded down to (18, 10), so it lands on (28, 15).
        EXPECT_EQ(at(dst.get(), 1, c.x / 2 + 10, c.y / 2 + 5), at(src.get(), 1, 10, 5));
        EXPECT_EQ(at(dst.get(), 2, c.x / 2, c.y / 2), at(src.get(), 2, 0, 0));
    }
    // Whole picture at once.
    AVFramePtr whole = makePadded(63, 47, 0, 1);
    // Starts out black, so a sample the copy failed to write would differ from the pattern
    // wherever that is not 0.
    FrameWithBufferPtr target = makeUniform(63, 47, 0, 0, 0);
    ASSERT_EQ(copyI420FrameAt(target.get(), whole.get(), 0, 0), 0);
    EXPECT_EQ(maxDiff(target.get(), whole.get()), 0);
}

TEST(PictureBlend, MaskChoosesBetweenThePictures)
{
    struct Case { int srcW, srcH, dstW, dstH, x, y; };
    for (const Case c : {Case{20, 10, 64, 48, 8, 4}, Case{21, 11, 63, 47, 10, 6}, Case{63, 47, 63, 47, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " onto " << c.dstW << "x" << c.dstH);
        // At the two ends of the mask range the result is exactly one of the pictures, so no
        // rounding enters the expected values.
        for (int m : {0, 255}) {
            FrameWithBufferPtr dst = makeUniform(c.dstW, c.dstH, 50, 60, 70);
            FrameWithBufferPtr src = makeUniform(c.srcW, c.srcH, 200, 210, 220);
            std::vector<uint8_t> mask(static_cast<size_t>(c.srcW) * c.srcH, static_cast<uint8_t>(m));
            ASSERT_EQ(blendI420FrameWithMask(dst.get(), src.get(), c.x, c.y, mask), 0);
            const bool inside = m == 255;
            EXPECT_EQ(at(dst.get(), 0, c.x, c.y), inside ? 200 : 50);
            EXPECT_EQ(at(dst.get(), 0, c.x + c.srcW - 1, c.y + c.srcH - 1), inside ? 200 : 50);
            EXPECT_EQ(at(dst.get(), 1, c.x / 2, c.y / 2), inside ? 210 : 60);
            EXPECT_EQ(at(dst.get(), 2, c.x / 2, c.y / 2), inside ? 220 : 70);
            // When the source covers the whole target there is no sample outside it to check.
            if (c.srcW < c.dstW) {
                EXPECT_EQ(at(dst.get(), 0, c.x + c.srcW, c.y), 50);
                EXPECT_EQ(at(dst.get(), 0, c.dstW - 1, c.dstH - 1), 50);
                EXPECT_EQ(at(dst.get(), 2, chroma(c.dstW) - 1, chroma(c.dstH) - 1), 70);
            }
        }
    }
    FrameWithBufferPtr dst = makeUniform(64, 48, 50, 60, 70);
    FrameWithBufferPtr src = makeUniform(20, 10, 200, 210, 220);
    std::vector<uint8_t> mask(200, 255);
    // 45 + 20 = 65 is one column more than the target has. Like copyI420FrameAt, this function
    // refuses a partly hidden source rather than clipping it.
    EXPECT_EQ(blendI420FrameWithMask(dst.get(), src.get(), 45, 0, mask), -1);
    EXPECT_EQ(blendI420FrameWithMask(dst.get(), src.get(), 0, -1, mask), -1);
}

TEST(PictureConversion, BgrAndBgraRoundTripThroughI420)
{
    // OpenCV order, so blue 40, green 120, red 200, alpha 255. The three-channel image uses the
    // first three values.
    const cv::Scalar colour(40, 120, 200, 255);
    for (int channels : {3, 4}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        cv::Mat image(48, 64, CV_8UC(channels), colour);
        FrameWithBufferPtr frame(matToI420Frame(image));
        expectPackedI420(frame.get(), 64, 48);
        cv::Mat back = avframeToBgraMat(frame.get());
        ASSERT_EQ(back.type(), CV_8UC4);
        ASSERT_EQ(back.size(), cv::Size(64, 48));
        const cv::Vec4b px = back.at<cv::Vec4b>(24, 32);
        // Alpha is left out because I420 cannot carry it. The tolerance of 4 covers 8-bit rounding
        // in both directions of the conversion.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(px[k], colour[k], 4) << "channel " << k;

        // Goes to an odd size and back up to another, so rounded-up chroma planes are used on both
        // sides while the flat colour stays comparable.
        FrameWithBufferPtr scaled(matToI420FrameScaled(image, 33, 17));
        expectPackedI420(scaled.get(), 33, 17);
        cv::Mat bigger = avframeToBgraMatScaled(scaled.get(), 101, 51);
        ASSERT_EQ(bigger.size(), cv::Size(101, 51));
        EXPECT_NEAR(bigger.at<cv::Vec4b>(25, 50)[2], colour[2], 4);
    }
    // A region of a larger image (row step longer than its width) is read row by row.
    cv::Mat canvas(100, 200, CV_8UC3, cv::Scalar(0, 0, 0));
    canvas(cv::Rect(50, 20, 64, 48)).setTo(colour);
    // Rows of the region are 600 bytes apart but 192 bytes long. Treating them as contiguous would
    // mix in the black canvas, which would show at the far corner pixel checked below.
    FrameWithBufferPtr region(matToI420Frame(canvas(cv::Rect(50, 20, 64, 48))));
    ASSERT_NE(region, nullptr);
    EXPECT_NEAR(avframeToBgraMat(region.get()).at<cv::Vec4b>(47, 63)[1], colour[1], 4);
}

TEST(PictureConversion, UnusableInputsGiveNothing)
{
    EXPECT_TRUE(avframeToBgraMat(nullptr).empty());
    AVFramePtr src = makePadded(16, 16, 0);
    EXPECT_TRUE(avframeToBgraMatScaled(src.get(), 0, 16).empty());
    EXPECT_EQ(matToI420Frame(cv::Mat()), nullptr);
    EXPECT_EQ(matToI420Frame(cv::Mat(16, 16, CV_8UC1, cv::Scalar(9))), nullptr); // would be read as BGR
    EXPECT_EQ(matToI420Frame(cv::Mat(16, 16, CV_16UC3, cv::Scalar(9, 9, 9))), nullptr);
    EXPECT_EQ(matToI420FrameScaled(cv::Mat(16, 16, CV_8UC3), 16, 0), nullptr);
}

TEST(PictureFree, FreesOwnAndReferenceCountedFrames)
{
    // Both forms of the free function must accept null, so callers need not test for it.
    freeFrameWithBuffer(nullptr);
    QVStreamVideoScale::freeFrame(nullptr);
    AVFramePtr src = makePadded(32, 32, 0);
    // A copy made by the library is freed by the matching library function, here without a smart
    // pointer in between.
    freeFrameWithBuffer(copyAVFrame(src.get()));
    // Decoder-style frames own their planes through buffer references; only those are released.
    freeFrameWithBuffer(makePadded(32, 32, 4).release());
}

TEST(PictureShare, APlainPictureIsSharedByReferencesWithoutACopy)
{
    EXPECT_EQ(sharePicture(nullptr), nullptr);
    FrameWithBufferPtr plain = makeUniform(32, 16, 80, 90, 100);
    plain->pts = 7;
    const uint8_t *block = plain->data[0];
    // The plain frame is given up to the call; from here on the picture is reached through the
    // result.
    FrameWithBufferPtr shared = sharePicture(std::move(plain));
    ASSERT_TRUE(shared);
    ASSERT_TRUE(shared->buf[0]);
    EXPECT_EQ(shared->data[0], block); // the same block, now behind a buffer
    EXPECT_EQ(shared->pts, 7);
    // Its receivers take references to that block: no receiver copies it, and the block lives until
    // the last of them lets go (the sanitizer build sees a leak or a second free).
    FrameWithBufferPtr first(referenceOrCopy(shared.get()));
    AVFramePtr second(av_frame_clone(shared.get()));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->data[0], block);
    EXPECT_EQ(second->data[0], block);
    // One reference each for the shared frame and its two receivers.
    EXPECT_EQ(av_buffer_get_ref_count(shared->buf[0]), 3);
    shared.reset();
    first.reset();
    // With the other two gone, the remaining receiver still reads the picture and holds the last
    // reference.
    EXPECT_EQ(at(second.get(), 0, 5, 5), 80);
    EXPECT_EQ(av_buffer_get_ref_count(second->buf[0]), 1);

    // A picture that is reference-counted already comes back as it is.
    AVFramePtr decoded = makePadded(32, 16, 4);
    // The AVBuffer behind the reference is compared rather than the reference itself, since
    // several AVBufferRef objects can point to one buffer.
    AVBuffer *const buffer = decoded->buf[0]->buffer;
    // release() hands the frame from one owner to the other, so it is freed once.
    const FrameWithBufferPtr same = sharePicture(FrameWithBufferPtr(decoded.release()));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->buf[0]->buffer, buffer);
}
