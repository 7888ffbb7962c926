/*
 * Scales, crops, overlays and blends YUV420P pictures held in FFmpeg frames, and converts frames
 * to and from OpenCV images. A new picture normally starts in allocImageFrame, is filled by
 * libyuv, swscale or av_frame_copy, and is released to the caller only on success; until then
 * FrameWithBufferPtr frees it on early returns. The drawing functions change dst in place:
 * overlayI420Frame clips src against dst, while copyI420FrameAt and blendI420FrameWithMask require
 * it to lie wholly inside. Whether buf[0] is set decides who owns the planes, and
 * freeFrameWithBuffer, referenceOrCopy and sharePicture branch on it. Nothing is kept between
 * calls.
 */
#include "media/picture/QVStreamVideoScale.h"

#include "media/ffmpeg/Converters.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

namespace {

// Rounds up so that an odd last column or row still gets a chroma sample: 5 luma samples need 3
// chroma samples, 4 need 2.
int chromaSize(int lumaSize) { return (lumaSize + 1) / 2; }

// Rounds towards minus infinity, so chroma positions of negative luma positions stay consistent.
int floorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// A YUV420P frame whose three planes are present and wide enough for its size.
bool isUsableI420(const AVFrame *frame)
{
    if (!frame || frame->format != AV_PIX_FMT_YUV420P || frame->width <= 0 || frame->height <= 0)
        return false;
    const int cw = chromaSize(frame->width);
    // The magnitude of each line size is tested because FFmpeg stores bottom-up pictures with
    // negative line sizes; the row arithmetic in this code is signed for the same reason.
    return frame->data[0] && frame->data[1] && frame->data[2] && std::abs(frame->linesize[0]) >= frame->width
           && std::abs(frame->linesize[1]) >= cw && std::abs(frame->linesize[2]) >= cw;
}

// A frame owning a single av_image_alloc block (alignment 1: strides equal the plane widths).
FrameWithBufferPtr allocImageFrame(int width, int height, AVPixelFormat format)
{
    // Callers pass requested output sizes through without testing them first; a zero or negative
    // one ends here as null.
    if (width <= 0 || height <= 0)
        return nullptr;
    FrameWithBufferPtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (av_image_alloc(frame->data, frame->linesize, width, height, format, 1) < 0) {
        // The frame's deleter frees data[0] when no buffer is attached, so a pointer left over
        // from the failed allocation must not stay in it.
        frame->data[0] = nullptr;
        return nullptr;
    }
    return frame;
}

// Plane pointers of an I420 frame moved to luma position (x, y); x and y must be even or the
// chroma position is the one of the 2x2 block containing (x, y).
struct I420View {
    uint8_t *y, *u, *v;
    int strideY, strideU, strideV;
};

I420View viewAt(const AVFrame *frame, int x, int y)
{
    // Halving drops the odd part, so luma (5, 3) gives chroma (2, 1). Callers pass only
    // non-negative positions inside the frame, since no bounds are tested here.
    const ptrdiff_t cx = x / 2, cy = y / 2;
    return {frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + x,
            frame->data[1] + cy * frame->linesize[1] + cx,
            frame->data[2] + cy * frame->linesize[2] + cx,
            frame->linesize[0], frame->linesize[1], frame->linesize[2]};
}

// The crop rectangle inside a picture: clipped, origin even, size even. Empty when nothing is left.
struct CropWindow {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Works on each axis alone. For origin 3, size 10 in a 100 wide picture the end is 13, the start
// moves down to 2, and the remaining 11 samples are cut to 10, giving 2 to 12. A negative origin
// loses the part outside: origin -5, size 20 gives start 0 and size 14.
CropWindow clampCrop(int pictureW, int pictureH, int x, int y, int width, int height)
{
    auto axis = [](int64_t origin, int64_t size, int64_t limit, int &outOrigin, int &outSize) {
        // The sum is taken in 64 bits because origin and size may both be near the int limit. A
        // negative size counts as 0 and ends up as an empty window.
        const int64_t end = std::min(origin + std::max<int64_t>(size, 0), limit);
        int64_t start = std::clamp<int64_t>(origin, 0, limit);
        start -= start % 2;
        const int64_t len = end - start;
        outOrigin = static_cast<int>(start);
        outSize = len > 0 ? static_cast<int>(len - len % 2) : 0;
    };
    CropWindow w;
    axis(x, width, pictureW, w.x, w.width);
    axis(y, height, pictureH, w.y, w.height);
    return w;
}

// The overlap of a source line placed at `offset` on a destination line: where it starts in
// each and how long it is (count <= 0: no overlap).
struct Overlap {
    int dst = 0, src = 0, count = 0;
};

// For offset -3, a source of 10 and a destination of 5, the start is 0 and the end is min(7, 5) =
// 5, so 5 samples are taken from source position 3. With the source wholly outside, end does not
// exceed start and count is zero or negative.
Overlap overlap(int offset, int srcLen, int dstLen)
{
    const int64_t start = std::max<int64_t>(offset, 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(offset) + srcLen, dstLen);
    return {static_cast<int>(start), static_cast<int>(start - offset), static_cast<int>(end - start)};
}

// One plane of the overlay. rows x cols samples from s into d; mask row r, column c is read at
// m[r * maskRowStep + c * maskColStep] (luma: 1 row / 1 column, chroma: every second of each).
struct PlaneBlend {
    uint8_t *d;
    int dStride;
    const uint8_t *s;
    int sStride;
    const uint8_t *m; // null: no mask
    ptrdiff_t maskRowStep;
    int maskColStep;
    int rows, cols;
};

// Mixes row by row, choosing the cheapest formula for the mask and factor given. It checks
// nothing: the caller must have clipped rows and cols to both planes and brought factor into (0,
// 1], or the byte conversions could go out of range.
void blendPlane(const PlaneBlend &p, float factor)
{
    for (int r = 0; r < p.rows; ++r) {
        uint8_t *d = p.d + static_cast<ptrdiff_t>(r) * p.dStride;
        const uint8_t *s = p.s + static_cast<ptrdiff_t>(r) * p.sStride;
        if (!p.m) {
            if (factor == 1.0f) {
                std::memcpy(d, s, static_cast<size_t>(p.cols));
            } else {
                // With factor 0.25, a destination sample of 100 and a source sample of 200 give 75
                // + 50 = 125.
                const float keep = 1.0f - factor;
                for (int c = 0; c < p.cols; ++c)
                    d[c] = static_cast<uint8_t>(d[c] * keep + s[c] * factor);
            }
            continue;
        }
        const uint8_t *m = p.m + r * p.maskRowStep;
        if (factor == 1.0f) {
            for (int c = 0; c < p.cols; ++c) {
                // At full opacity integer arithmetic is enough. Alpha 0 gives exactly the
                // destination and 255 exactly the source; alpha 128 over 100 with source 200 gives
                // 49 + 100 = 149, each term being truncated separately.
                const int a = m[c * p.maskColStep];
                d[c] = static_cast<uint8_t>((255 - a) * d[c] / 255 + s[c] * a / 255);
            }
        } else {
            for (int c = 0; c < p.cols; ++c) {
                // The mask and the overall opacity multiply: mask 255 at factor 0.5 gives a = 0.5,
                // so 100 and 200 mix to 150.
                const float a = m[c * p.maskColStep] / 255.0f * factor;
                d[c] = static_cast<uint8_t>(d[c] * (1.0f - a) + a * s[c]);
            }
        }
    }
}

bool fitsInside(const AVFrame *dst, const AVFrame *src, int x, int y)
{
    // Touching the right or bottom edge still counts as inside. The sums are widened first so that
    // a huge x or y cannot overflow and pass as a small number.
    return x >= 0 && y >= 0 && static_cast<int64_t>(x) + src->width <= dst->width
           && static_cast<int64_t>(y) + src->height <= dst->height;
}

// Clamps a rectangle value before it becomes an int, so huge or NaN values cannot overflow.
int truncateToInt(double v)
{
    if (std::isnan(v))
        return 0;
    // The limit of 1e9 lies within a 32-bit int and far beyond real picture sizes, so clampCrop
    // still clips such a rectangle correctly.
    return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

} // namespace

AVFrame *copyAVFrame(const AVFrame *src)
{
    // A negative format is FFmpeg's mark for an unset one, for which no plane layout can be
    // computed.
    if (!src || src->width <= 0 || src->height <= 0 || src->format < 0)
        return nullptr;
    FrameWithBufferPtr copy = allocImageFrame(src->width, src->height, static_cast<AVPixelFormat>(src->format));
    if (!copy) {
        PV_LOG_ERROR("copyAVFrame: cannot allocate a {}x{} picture", src->width, src->height);
        return nullptr;
    }
    if (const int ret = av_frame_copy(copy.get(), src); ret < 0) {
        PV_LOG_ERROR("copyAVFrame: av_frame_copy failed ({})", ret);
        return nullptr;
    }
    // av_frame_copy copies only the picture data, so the timing fields have to be carried over
    // separately.
    copy->pts = src->pts;
    copy->time_base = src->time_base;
    return copy.release();
}

AVFrame *referenceOrCopy(const AVFrame *src)
{
    if (!src)
        return nullptr;
    // The clone shares its pixels with src, whereas the copy has its own, so a receiver may only
    // draw straight into the result when its buf[0] is null.
    return src->buf[0] ? av_frame_clone(src) : copyAVFrame(src);
}

AVFrame *scaleI420Frame(const AVFrame *src, int width, int height)
{
    if (!isUsableI420(src))
        return nullptr;
    FrameWithBufferPtr out = allocImageFrame(width, height, AV_PIX_FMT_YUV420P);
    if (!out)
        return nullptr;
    // The source planes are passed with their own line sizes, so padding at the row ends is not
    // scaled into the result. libyuv returns 0 on success.
    const int ret = libyuv::I420Scale(src->data[0], src->linesize[0], src->data[1], src->linesize[1],
                                      src->data[2], src->linesize[2], src->width, src->height, out->data[0],
                                      out->linesize[0], out->data[1], out->linesize[1], out->data[2],
                                      out->linesize[2], width, height, libyuv::kFilterLinear);
    if (ret != 0) {
        PV_LOG_ERROR("scaleI420Frame: I420Scale {}x{} -> {}x{} failed ({})", src->width, src->height, width,
                     height, ret);
        return nullptr;
    }
    return out.release();
}

AVFrame *cropI420Frame(const AVFrame *src, int x, int y, int width, int height)
{
    if (!isUsableI420(src))
        return nullptr;
    // The result can be smaller than asked for; the output is allocated from the window, not from
    // the arguments.
    const CropWindow w = clampCrop(src->width, src->height, x, y, width, height);
    if (w.empty())
        return nullptr;
    FrameWithBufferPtr out = allocImageFrame(w.width, w.height, AV_PIX_FMT_YUV420P);
    if (!out)
        return nullptr;
    const I420View in = viewAt(src, w.x, w.y);
    const int ret = libyuv::I420Copy(in.y, in.strideY, in.u, in.strideU, in.v, in.strideV, out->data[0],
                                     out->linesize[0], out->data[1], out->linesize[1], out->data[2],
                                     out->linesize[2], w.width, w.height);
    if (ret != 0) {
        PV_LOG_ERROR("cropI420Frame: copy of {}x{} at ({}, {}) failed ({})", w.width, w.height, w.x, w.y, ret);
        return nullptr;
    }
    return out.release();
}

// Cropping is only a shift of the plane pointers, after which I420Scale is told that the source
// has the window's size. The output is exactly dstWidth x dstHeight even when clipping shrank the
// window, so a clipped rectangle is stretched and its proportions change.
AVFrame *cropScaleI420Frame(const AVFrame *src, int x, int y, int width, int height, int dstWidth, int dstHeight)
{
    if (!isUsableI420(src))
        return nullptr;
    const CropWindow w = clampCrop(src->width, src->height, x, y, width, height);
    if (w.empty())
        return nullptr;
    FrameWithBufferPtr out = allocImageFrame(dstWidth, dstHeight, AV_PIX_FMT_YUV420P);
    if (!out)
        return nullptr;
    const I420View in = viewAt(src, w.x, w.y);
    const int ret = libyuv::I420Scale(in.y, in.strideY, in.u, in.strideU, in.v, in.strideV, w.width, w.height,
                                      out->data[0], out->linesize[0], out->data[1], out->linesize[1],
                                      out->data[2], out->linesize[2], dstWidth, dstHeight, libyuv::kFilterLinear);
    if (ret != 0) {
        PV_LOG_ERROR("cropScaleI420Frame: I420Scale {}x{} -> {}x{} failed ({})", w.width, w.height, dstWidth,
                     dstHeight, ret);
        return nullptr;
    }
    return out.release();
}

int overlayI420Frame(AVFrame *dst, const AVFrame *src, int x, int y, std::span<const uint8_t> mask, float factor)
{
    if (!isUsableI420(dst) || !isUsableI420(src)) {
        PV_LOG_ERROR("overlayI420Frame: both pictures must be YUV420P");
        return -1;
    }
    if (!(factor > 0.0f)) // also NaN
        return 0;
    // Above 1 the weights d x (1 - f) would turn negative and wrap the samples.
    factor = std::min(factor, 1.0f);
    // The mask is addressed by src's width rather than its line size, so its minimum length is
    // width times height; longer masks are accepted and the rest is ignored.
    if (!mask.empty() && mask.size() < static_cast<size_t>(src->width) * static_cast<size_t>(src->height)) {
        PV_LOG_ERROR("overlayI420Frame: mask of {} bytes is smaller than the {}x{} picture", mask.size(),
                     src->width, src->height);
        return -1;
    }
    // The bounds themselves pass: at x == -src->width or x == dst->width nothing overlaps, and the
    // call ends below with 0 instead of -1.
    if (x < -src->width || x > dst->width || y < -src->height || y > dst->height)
        return -1;

    const uint8_t *m = mask.empty() ? nullptr : mask.data();
    // An opaque source that covers the whole destination replaces every sample, so the planes can
    // be copied without clipping or blending.
    if (!m && factor == 1.0f && x == 0 && y == 0 && src->width == dst->width && src->height == dst->height) {
        libyuv::I420Copy(src->data[0], src->linesize[0], src->data[1], src->linesize[1], src->data[2],
                         src->linesize[2], dst->data[0], dst->linesize[0], dst->data[1], dst->linesize[1],
                         dst->data[2], dst->linesize[2], dst->width, dst->height);
        return 0;
    }

    // Visible part, clipped against both pictures (a source larger than the destination is
    // clipped on both sides).
    const Overlap cols = overlap(x, src->width, dst->width);
    // From here on overlap() keeps all plane offsets non-negative; for x = -3 the first visible
    // source column is 3 and it lands on column 0.
    const Overlap rows = overlap(y, src->height, dst->height);
    if (cols.count < 1 || rows.count < 1)
        return 0;
    const int maskStride = src->width;
    blendPlane({dst->data[0] + static_cast<ptrdiff_t>(rows.dst) * dst->linesize[0] + cols.dst, dst->linesize[0],
                src->data[0] + static_cast<ptrdiff_t>(rows.src) * src->linesize[0] + cols.src, src->linesize[0],
                m ? m + static_cast<ptrdiff_t>(rows.src) * maskStride + cols.src : nullptr, maskStride, 1,
                rows.count, cols.count},
               factor);

    // Chroma sample (i, j) of the source lands on (i + floor(y/2), j + floor(x/2)); clipping in
    // chroma units keeps odd sizes and odd positions inside both planes. Its mask value is the one
    // of the luma sample at (2i, 2j) of the source, which always exists.
    const Overlap ccols = overlap(floorHalf(x), chromaSize(src->width), chromaSize(dst->width));
    const Overlap crows = overlap(floorHalf(y), chromaSize(src->height), chromaSize(dst->height));
    // Luma may be visible without chroma: a source 8 wide at x = -7 shows one luma column, but its
    // 4 chroma columns start at -4 and end before the picture. The luma already drawn then stays
    // as it is.
    if (ccols.count < 1 || crows.count < 1)
        return 0;
    // Planes 1 and 2 share the same geometry, and the mask is stepped by two rows and two columns
    // so that one luma-sized mask serves all three planes.
    for (int plane = 1; plane <= 2; ++plane) {
        blendPlane({dst->data[plane] + static_cast<ptrdiff_t>(crows.dst) * dst->linesize[plane] + ccols.dst,
                    dst->linesize[plane],
                    src->data[plane] + static_cast<ptrdiff_t>(crows.src) * src->linesize[plane] + ccols.src,
                    src->linesize[plane],
                    m ? m + static_cast<ptrdiff_t>(2 * crows.src) * maskStride + 2 * ccols.src : nullptr,
                    2 * static_cast<ptrdiff_t>(maskStride), 2, crows.count, ccols.count},
                   factor);
    }
    return 0;
}

FrameWithBufferPtr sharePicture(FrameWithBufferPtr frame)
{
    // A frame that already has a buffer must not be wrapped again, since its planes would then
    // have two owners.
    if (!frame || frame->buf[0] || !frame->data[0])
        return frame;
    const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format), frame->width,
                                              frame->height, 1);
    // The buffer takes over the block without copying it. It must be released with av_free, the
    // counterpart of the allocator behind av_image_alloc, once the last reference goes.
    AVBufferRef *buffer = av_buffer_create(
        frame->data[0], static_cast<size_t>(std::max(size, 0)), [](void *, uint8_t *block) { av_free(block); },
        nullptr, 0);
    // On failure the block still belongs to the frame, whose buf[0] is null, so the deleter frees
    // both on return.
    if (!buffer) {
        PV_LOG_ERROR("sharePicture: no buffer for a {}x{} picture", frame->width, frame->height);
        return nullptr;
    }
    // This assignment moves the ownership: from now on freeFrameWithBuffer leaves data[0] alone
    // and av_frame_free drops the reference instead.
    frame->buf[0] = buffer;
    return frame;
}

void freeFrameWithBuffer(AVFrame *frame)
{
    if (!frame)
        return;
    // Planes of a reference-counted frame belong to its buffers; av_frame_free releases them.
    if (!frame->buf[0])
        av_freep(&frame->data[0]);
    // Only the local pointer is set to null; the caller's own copy dangles after this call and
    // must not be used.
    av_frame_free(&frame);
}

cv::Mat avframeToBgraMat(const AVFrame *frame)
{
    return frame ? avframeToBgraMatScaled(frame, frame->width, frame->height) : cv::Mat();
}

cv::Mat avframeToBgraMatScaled(const AVFrame *frame, int width, int height)
{
    // The target size is tested along with the source because the image is created directly from
    // it, without passing through allocImageFrame.
    if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0 || width <= 0 || height <= 0)
        return {};
    const SwsContextPtr scaler = makeScaler(
        {frame->width, frame->height, static_cast<AVPixelFormat>(frame->format)}, {width, height, AV_PIX_FMT_BGRA},
        SWS_FAST_BILINEAR);
    if (!scaler) {
        PV_LOG_ERROR("avframeToBgraMatScaled: no scaler from format {} at {}x{}", frame->format, frame->width,
                     frame->height);
        return {};
    }
    cv::Mat image(height, width, CV_8UC4);
    // swscale expects arrays of plane pointers and strides; BGRA is packed, so only the first
    // entry is used.
    uint8_t *dstData[4] = {image.data, nullptr, nullptr, nullptr};
    int dstLinesize[4] = {static_cast<int>(image.step), 0, 0, 0};
    const int rows = sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, dstData, dstLinesize);
    // sws_scale returns the number of output rows written, so anything but the full height means
    // an incomplete image, which is discarded.
    if (rows != height) {
        PV_LOG_ERROR("avframeToBgraMatScaled: sws_scale wrote {} of {} rows", rows, height);
        return {};
    }
    return image;
}

AVFrame *matToI420Frame(const cv::Mat &image)
{
    // An empty image needs no test here, as the scaled version rejects it before using the sizes.
    return matToI420FrameScaled(image, image.cols, image.rows);
}

AVFrame *matToI420FrameScaled(const cv::Mat &image, int width, int height)
{
    // Only 8-bit BGR and BGRA are read; anything else would be misread as one of them.
    if (image.empty() || image.depth() != CV_8U || (image.channels() != 3 && image.channels() != 4))
        return nullptr;
    FrameWithBufferPtr out = allocImageFrame(width, height, AV_PIX_FMT_YUV420P);
    if (!out)
        return nullptr;
    const AVPixelFormat srcFormat = image.channels() == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    const SwsContextPtr scaler = makeScaler({image.cols, image.rows, srcFormat},
                                                            {width, height, AV_PIX_FMT_YUV420P}, SWS_FAST_BILINEAR);
    if (!scaler) {
        PV_LOG_ERROR("matToI420FrameScaled: no scaler for {}x{} -> {}x{}", image.cols, image.rows, width, height);
        return nullptr;
    }
    const uint8_t *srcData[4] = {image.data, nullptr, nullptr, nullptr};
    // step is the distance in bytes between rows, which exceeds the row's own bytes when the image
    // is a region of a larger one.
    const int srcLinesize[4] = {static_cast<int>(image.step), 0, 0, 0};
    const int rows = sws_scale(scaler.get(), srcData, srcLinesize, 0, image.rows, out->data, out->linesize);
    if (rows != height) {
        PV_LOG_ERROR("matToI420FrameScaled: sws_scale wrote {} of {} rows", rows, height);
        return nullptr;
    }
    return out.release();
}

int copyI420FrameAt(AVFrame *dst, const AVFrame *src, int x, int y)
{
    // Once the luma rectangle fits, the chroma one fits too: a source 5 wide at x = 5 in a picture
    // 10 wide covers chroma columns 2 to 4 of 5.
    if (!isUsableI420(dst) || !isUsableI420(src) || !fitsInside(dst, src, x, y))
        return -1;
    // With equal strides (frames made here, same size, at the origin) libyuv copies each plane at once.
    const I420View at = viewAt(dst, x, y);
    libyuv::I420Copy(src->data[0], src->linesize[0], src->data[1], src->linesize[1], src->data[2],
                     src->linesize[2], at.y, at.strideY, at.u, at.strideU, at.v, at.strideV, src->width,
                     src->height);
    return 0;
}

// libyuv blends two pictures of equal size, so src is first placed into a full copy of dst and the
// mask is widened to a full-size alpha plane. The extra memory and time therefore grow with dst,
// not with src.
int blendI420FrameWithMask(AVFrame *dst, const AVFrame *src, int x, int y, std::span<const uint8_t> mask)
{
    if (!isUsableI420(dst) || !isUsableI420(src) || !fitsInside(dst, src, x, y))
        return -1;
    const size_t srcArea = static_cast<size_t>(src->width) * static_cast<size_t>(src->height);
    if (mask.size() < srcArea) {
        PV_LOG_ERROR("blendI420FrameWithMask: mask of {} bytes is smaller than the {}x{} picture", mask.size(),
                     src->width, src->height);
        return -1;
    }
    // src placed into a picture of dst's size; outside src's rectangle the alpha keeps dst.
    FrameWithBufferPtr placed(copyAVFrame(dst));
    if (!placed)
        return -2;
    // The result needs no check: placed has dst's size and format, and the fit was tested above.
    copyI420FrameAt(placed.get(), src, x, y);

    const int width = dst->width;
    std::vector<uint8_t> alpha;
    // Running out of memory is turned into the return code here, so the exception does not reach
    // the caller.
    try {
        alpha.assign(static_cast<size_t>(width) * static_cast<size_t>(dst->height), 255);
    } catch (const std::bad_alloc &) {
        return -2;
    }
    for (int r = 0; r < src->height; ++r) {
        // Row r of the mask belongs to row y + r of the full alpha plane, shifted right by x
        // samples.
        uint8_t *a = alpha.data() + static_cast<size_t>(y + r) * width + x;
        const uint8_t *m = mask.data() + static_cast<size_t>(r) * src->width;
        for (int c = 0; c < src->width; ++c)
            a[c] = static_cast<uint8_t>(255 - m[c]);
    }
    // I420Blend gives its first picture the weight alpha, and dst is that first picture. The mask
    // is therefore inverted above: mask 255 becomes alpha 0 and shows only src, mask 200 becomes
    // 55. dst is also the output, so the blend happens in place.
    const int ret = libyuv::I420Blend(dst->data[0], dst->linesize[0], dst->data[1], dst->linesize[1], dst->data[2],
                                      dst->linesize[2], placed->data[0], placed->linesize[0], placed->data[1],
                                      placed->linesize[1], placed->data[2], placed->linesize[2], alpha.data(),
                                      width, dst->data[0], dst->linesize[0], dst->data[1], dst->linesize[1],
                                      dst->data[2], dst->linesize[2], width, dst->height);
    if (ret != 0) {
        PV_LOG_ERROR("blendI420FrameWithMask: I420Blend failed ({})", ret);
        return -2;
    }
    return 0;
}

AVFrame *QVStreamVideoScale::cropFrame(const AVFrame *frame, const cv::Rect2d &rect)
{
    // Fractions are dropped before the rounding to even numbers: x = 11.7 with width 20.9 becomes
    // 11 and 20, and the crop then covers columns 10 to 29.
    return cropI420Frame(frame, truncateToInt(rect.x), truncateToInt(rect.y),
                                     truncateToInt(rect.width), truncateToInt(rect.height));
}

AVFrame *QVStreamVideoScale::cropScaleFrame(const AVFrame *frame, const cv::Rect2d &rect, int width, int height)
{
    return cropScaleI420Frame(frame, truncateToInt(rect.x),
                                          truncateToInt(rect.y), truncateToInt(rect.width),
                                          truncateToInt(rect.height), width, height);
}

AVFrame *QVStreamVideoScale::scaleFrame(const AVFrame *frame, int width, int height)
{
    return scaleI420Frame(frame, width, height);
}

void QVStreamVideoScale::freeFrame(AVFrame *frame)
{
    freeFrameWithBuffer(frame);
}

} // namespace pravelo::media
