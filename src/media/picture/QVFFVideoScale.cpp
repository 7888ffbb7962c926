/*
 * Converts decoded frames to one fixed pixel format and size through swscale. The factory
 * functions check the format pair, then build the scaler and an empty output frame, so an object
 * handed out has both. The picture memory comes later, on the first conversion, and later
 * conversions write into the same memory. The output frame only borrows that memory, which is why
 * it can be reset for each input while the pixels are released separately.
 */
#include "media/picture/QVFFVideoScale.h"

#include "media/ffmpeg/Converters.h"
#include "platform/Log.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

bool QVFFVideoScale::checkCanConvertFrom(int srcFormat, int dstFormat)
{
    return sws_isSupportedInput(static_cast<AVPixelFormat>(srcFormat)) > 0 &&
           sws_isSupportedOutput(static_cast<AVPixelFormat>(dstFormat)) > 0;
}

std::unique_ptr<QVFFVideoScale> QVFFVideoScale::create(int srcPixFmt, int dstPixFmt, int srcWidth, int srcHeight,
                                                       int picWidth, int picHeight)
{
    // swscale aborts the process on a format it does not know instead of failing.
    if (!checkCanConvertFrom(srcPixFmt, dstPixFmt)) {
        PV_LOG_ERROR("QVFFVideoScale::create: cannot convert format {} to {}", srcPixFmt, dstPixFmt);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it. From here on an early
    // return also destroys the half-built object, which works because freePicture accepts a null
    // picture.
    std::unique_ptr<QVFFVideoScale> scale(new QVFFVideoScale);
    scale->srcPixFmt_ = srcPixFmt;
    scale->srcWidth_ = srcWidth;
    scale->srcHeight_ = srcHeight;
    scale->dstPixFmt_ = dstPixFmt;
    scale->picWidth_ = picWidth;
    scale->picHeight_ = picHeight;
    const PictureFormat from{srcWidth, srcHeight, static_cast<AVPixelFormat>(srcPixFmt)};
    const PictureFormat to{picWidth, picHeight, static_cast<AVPixelFormat>(dstPixFmt)};
    scale->swsCtx_ = makeScaler(from, to, SWS_POINT);
    if (!scale->swsCtx_) {
        PV_LOG_ERROR("QVFFVideoScale::create: no converter from {} {}x{} to {} {}x{}", srcPixFmt, srcWidth, srcHeight,
                     dstPixFmt, picWidth, picHeight);
        return nullptr;
    }
    scale->frame_ = makeFrame();
    if (!scale->frame_) {
        PV_LOG_ERROR("QVFFVideoScale::create: av_frame_alloc failed");
        return nullptr;
    }
    return scale;
}

std::unique_ptr<QVFFVideoScale> QVFFVideoScale::create(int srcPixFmt, int dstPixFmt, int picWidth, int picHeight)
{
    // With equal sizes on both sides only the pixel format changes.
    return create(srcPixFmt, dstPixFmt, picWidth, picHeight, picWidth, picHeight);
}

QVFFVideoScale::~QVFFVideoScale() { freePicture(); }

void QVFFVideoScale::freePicture()
{
    // av_image_alloc puts all planes in one block, so freeing the first pointer frees them all.
    // For a 4x2 YUV420P picture the block has 12 bytes, with U at offset 8 and V at 10. The other
    // pointers must be cleared too, as they would dangle.
    av_freep(&picture_[0]);
    std::fill(std::begin(picture_), std::end(picture_), nullptr);
    std::fill(std::begin(pictureLinesize_), std::end(pictureLinesize_), 0);
}

bool QVFFVideoScale::rescaleFrame(const AVFrame *in, AVFrame **out)
{
    // swscale trusts the source size it was built for; a different frame would be read
    // past its end.
    if (!in || !out || in->format != srcPixFmt_ || in->width != srcWidth_ || in->height != srcHeight_) {
        PV_LOG_ERROR("QVFFVideoScale::rescaleFrame: frame {}x{} format {} does not match the converter's {}x{} "
                     "format {}",
                     in ? in->width : 0, in ? in->height : 0, in ? in->format : -1, srcWidth_, srcHeight_,
                     srcPixFmt_);
        return false;
    }
    // Start from a clean frame each time so side data and metadata do not pile up.
    av_frame_unref(frame_.get());
    // This copies timestamps and other properties but not format, size or pixels, so those are set
    // below.
    av_frame_copy_props(frame_.get(), in);
    if (!picture_[0]) {
        // Alignment 1 packs rows without padding: 100 pixels of RGB24 take exactly 300 bytes.
        const int size = av_image_alloc(picture_, pictureLinesize_, picWidth_, picHeight_,
                                        static_cast<AVPixelFormat>(dstPixFmt_), 1);
        if (size < 0) {
            PV_LOG_ERROR("QVFFVideoScale::rescaleFrame: av_image_alloc failed ({})", size);
            freePicture();
            return false;
        }
    }
    frame_->format = dstPixFmt_;
    frame_->width = picWidth_;
    frame_->height = picHeight_;
    // The reset above cleared the frame's plane pointers, so they are set again on each call. No
    // buffer reference is attached, hence unreferencing the frame never frees the picture.
    std::copy(std::begin(picture_), std::end(picture_), frame_->data);
    std::copy(std::begin(pictureLinesize_), std::end(pictureLinesize_), frame_->linesize);

    const int result = sws_scale(swsCtx_.get(), in->data, in->linesize, 0, in->height, frame_->data, frame_->linesize);
    if (result < 0) {
        av_log(nullptr, AV_LOG_ERROR, "fail scale video\n");
        av_frame_unref(frame_.get());
        // Frames handed out by earlier calls lose their pixels here too. The null first plane
        // makes the next call allocate again, and *out stays unwritten.
        freePicture();
        return false;
    }
    *out = frame_.get();
    return true;
}

} // namespace pravelo::media
