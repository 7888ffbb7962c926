#pragma once
// Operations on planar YUV 4:2:0 (YUV420P) pictures held in FFmpeg frames: deep copies, scaling,
// cropping, drawing one picture into another, and the conversions to and from OpenCV images.
//
// Input frames may come from anywhere (decoders, filters, our own functions): every operation
// addresses rows through each plane's own line size and sizes the chroma planes as
// (width + 1) / 2 x (height + 1) / 2, so padded and odd-sized pictures are handled.
// Frames made here own one av_image_alloc block (alignment 1) hanging off data[0] and no
// AVBufferRef; the caller frees them with freeFrameWithBuffer (or holds them in FrameWithBufferPtr).

#include <cstdint>
#include <memory>
#include <span>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace pravelo::media {

// A deep copy with src's size, format, pts and time base in a buffer of its own; null for a
// null or empty src or when memory runs out. Works for any video pixel format.
AVFrame *copyAVFrame(const AVFrame *src);

// src scaled to width x height (bilinear); null unless src is YUV420P and the sizes are positive.
AVFrame *scaleI420Frame(const AVFrame *src, int width, int height);

// The part of src inside the rectangle. The rectangle is clipped to the picture, its origin moved
// down to even coordinates and its size cut down to even numbers, so the chroma samples line up;
// null when nothing is left or src is not YUV420P.
AVFrame *cropI420Frame(const AVFrame *src, int x, int y, int width, int height);

// Crop and scale in one pass: the rectangle (clipped as cropI420Frame clips it) scaled straight
// from src's planes to dstWidth x dstHeight, without an intermediate copy. Used for zooming.
AVFrame *cropScaleI420Frame(const AVFrame *src, int x, int y, int width, int height,
                            int dstWidth, int dstHeight);

// Draws src into dst (both YUV420P) with its top-left corner at (x, y), in place.
// mask: empty, or one alpha byte per src luma sample (src width x height, row stride = width);
// factor: overall opacity in [0, 1] (larger values count as 1, zero or less draws nothing).
// Returns 0 when done or when nothing is visible, -1 for a position out of range
// (x < -src.width, x > dst.width, likewise y) or for frames/mask that cannot be used.
int overlayI420Frame(AVFrame *dst, const AVFrame *src, int x, int y, std::span<const uint8_t> mask,
                     float factor);

// A frame of the same picture for a receiver that takes it over: a new reference when the picture
// is reference-counted, else a copy in one plain picture block (as copyAVFrame). Unlike
// av_frame_clone, which copies a plain picture into new reference-counted buffers, it keeps the
// copy plain, so a compositor can draw on it without copying it once more. Null when src is null
// or cannot be copied.
AVFrame *referenceOrCopy(const AVFrame *src);

// Frees a frame made here: its picture block and the frame itself. Frames whose planes belong to
// reference-counted buffers (decoder output) are only unreferenced. Null is ignored.
void freeFrameWithBuffer(AVFrame *frame);

struct FrameWithBufferDeleter {
    void operator()(AVFrame *frame) const noexcept { freeFrameWithBuffer(frame); }
};
using FrameWithBufferPtr = std::unique_ptr<AVFrame, FrameWithBufferDeleter>;

// The same picture, its plain picture block (made here) now held by a reference-counted buffer,
// without copying it: a picture handed to several receivers is then shared by references instead
// of being copied for each. A reference-counted frame comes back as it is; null for null, or when
// memory runs out (the picture is freed).
FrameWithBufferPtr sharePicture(FrameWithBufferPtr frame);

// The frame as 8-bit BGRA (CV_8UC4) of its own size or of width x height; empty for a null frame,
// a zero size or a format swscale cannot read.
cv::Mat avframeToBgraMat(const AVFrame *frame);
cv::Mat avframeToBgraMatScaled(const AVFrame *frame, int width, int height);

// A new YUV420P frame from an 8-bit BGRA (4 channels) or BGR (3 channels) image, of the image's
// size or width x height; null for an empty image, another type or a zero size.
AVFrame *matToI420Frame(const cv::Mat &image);
AVFrame *matToI420FrameScaled(const cv::Mat &image, int width, int height);

// Copies the whole of src into dst with its top-left corner at (x, y), chroma at (x / 2, y / 2).
// -1 when src does not fit inside dst or either frame is not YUV420P; 0 when done.
int copyI420FrameAt(AVFrame *dst, const AVFrame *src, int x, int y);

// Blends src into dst at (x, y) through mask (src width x height alpha bytes, 255 = src only).
// -1 when src does not fit or the frames/mask cannot be used, -2 when memory runs out, 0 when done.
int blendI420FrameWithMask(AVFrame *dst, const AVFrame *src, int x, int y, std::span<const uint8_t> mask);

// The class-method face of the scale, crop and free operations.
class QVStreamVideoScale {
public:
    QVStreamVideoScale() = delete;

    // cropI420Frame with each value truncated to an integer.
    static AVFrame *cropFrame(const AVFrame *frame, const cv::Rect2d &rect);
    // cropScaleI420Frame with the rectangle truncated like cropFrame's.
    static AVFrame *cropScaleFrame(const AVFrame *frame, const cv::Rect2d &rect, int width, int height);
    static AVFrame *scaleFrame(const AVFrame *frame, int width, int height);
    static void freeFrame(AVFrame *frame);
};

} // namespace pravelo::media
