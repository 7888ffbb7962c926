/*
 * Turns a decoded frame into a pooled upload buffer and passes it to the renderer. renderFrame
 * calls createCVPixelBufferFromAVFrame, which asks drawableFrame for a layout with a pipeline and
 * then copies that into a buffer taken from the pool. The pool, the scaler and the NV16 split
 * frame are kept between calls and rebuilt when size or format changes. Frames from the private
 * helpers are borrowed, and the next call may overwrite them.
 */
#include "output/render/VideoRenderingService.h"

#include "platform/Log.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace pravelo::output {

using media::FFTConvertUtil;
using media::PixelUploadFormat;

VideoRenderingService::VideoRenderingService() = default;
VideoRenderingService::~VideoRenderingService() = default;

bool VideoRenderingService::hasPipeline(PixelUploadFormat format)
{
    switch (format) {
    case PixelUploadFormat::BGRA:
    case PixelUploadFormat::NV12Limited:
    case PixelUploadFormat::NV12Full:
    case PixelUploadFormat::NV21Limited:
    case PixelUploadFormat::NV21Full:
    case PixelUploadFormat::I420Limited:
    case PixelUploadFormat::I420Full:
    case PixelUploadFormat::YUYV:
    case PixelUploadFormat::UYVYLimited:
    case PixelUploadFormat::UYVYFull: return true;
    // A format added to the enum lands here and goes through BGRA until it is listed above.
    default: return false;
    }
}

const AVFrame *VideoRenderingService::splitNV16(const AVFrame *frame)
{
    // One frame is reused while the size holds, so each call overwrites the planes returned by the
    // previous one.
    if (!nv16Planes_ || nv16Planes_->width != frame->width || nv16Planes_->height != frame->height) {
        nv16Planes_ = media::makeFrame();
        nv16Planes_->format = AV_PIX_FMT_YUV422P;
        nv16Planes_->width = frame->width;
        nv16Planes_->height = frame->height;
        if (av_frame_get_buffer(nv16Planes_.get(), 0) < 0) {
            // Dropping the frame makes the next call allocate again instead of reusing one without
            // planes.
            nv16Planes_.reset();
            return nullptr;
        }
    }
    AVFrame *out = nv16Planes_.get();
    av_image_copy_plane(out->data[0], out->linesize[0], frame->data[0], frame->linesize[0], frame->width,
                        frame->height);
    // Rounded up so an odd width keeps its last pair: width 5 has 3 pairs. NV16 halves chroma only
    // horizontally, hence the loop over every row.
    const int chromaWidth = (frame->width + 1) / 2;
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t *pairs = frame->data[1] + static_cast<ptrdiff_t>(y) * frame->linesize[1];
        uint8_t *u = out->data[1] + static_cast<ptrdiff_t>(y) * out->linesize[1];
        uint8_t *v = out->data[2] + static_cast<ptrdiff_t>(y) * out->linesize[2];
        for (int x = 0; x < chromaWidth; ++x) {
            u[x] = pairs[2 * x];
            v[x] = pairs[2 * x + 1];
        }
    }
    // Set on every call, because a reused frame would otherwise keep the previous picture's colour
    // description.
    out->color_range = frame->color_range;
    out->colorspace = frame->colorspace;
    return out;
}

const AVFrame *VideoRenderingService::drawableFrame(const AVFrame *frame, AVFrame &relabelled)
{
    if (frame->format == AV_PIX_FMT_YUVJ420P) {
        // The same planes as full-range YUV420P; a shallow copy read within this call.
        relabelled = *frame;
        // The struct copy takes no reference on the planes, so it must not be unreferenced. Its
        // storage belongs to the caller, which keeps the returned pointer valid after this
        // function ends.
        relabelled.format = AV_PIX_FMT_YUV420P;
        relabelled.color_range = AVCOL_RANGE_JPEG;
        return &relabelled;
    }
    if (hasPipeline(FFTConvertUtil::uploadFormatWithAVFrame(frame)))
        return frame;
    if (frame->format == AV_PIX_FMT_NV16) {
        // The scaler does not read NV16: its chroma pairs are split into planes first.
        frame = splitNV16(frame);
        if (!frame)
            return nullptr;
    }
    // After an NV16 split, frame is the YUV422P copy, so the scaler is matched against that
    // format.
    if (!toBgra_ || toBgra_->picWidth() != frame->width || toBgra_->picHeight() != frame->height ||
        toBgraSource_ != frame->format) {
        // Cleared first, so an unsupported format leaves no scaler for the old one behind. With
        // none stored, the next frame tries again.
        toBgra_.reset();
        toBgraSource_ = frame->format;
        if (media::QVFFVideoScale::checkCanConvertFrom(frame->format, AV_PIX_FMT_BGRA))
            toBgra_ = media::QVFFVideoScale::create(frame->format, AV_PIX_FMT_BGRA, frame->width, frame->height);
        if (!toBgra_) {
            // Only the last failing format is remembered: a steady stream logs once, while two
            // alternating bad formats log at each change.
            if (unconvertibleFormat_ != frame->format) {
                unconvertibleFormat_ = frame->format;
                const char *name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
                PV_LOG_ERROR("VideoRenderingService: cannot show {}x{} pictures of format {}", frame->width,
                             frame->height, name ? name : "unknown");
            }
            return nullptr;
        }
    }
    AVFrame *converted = nullptr;
    if (!toBgra_->rescaleFrame(frame, &converted) || !converted)
        return nullptr;
    return converted;
}

std::optional<VideoPixelBuffer> VideoRenderingService::createCVPixelBufferFromAVFrame(const AVFrame *frame)
{
    if (!frame || frame->width < 1 || frame->height < 1)
        return std::nullopt;
    AVFrame relabelled{};
    const AVFrame *drawable = drawableFrame(frame, relabelled);
    if (!drawable)
        return std::nullopt;
    // Asked of the drawable, not the input, since a conversion changes the layout the pool must
    // match.
    const PixelUploadFormat format = FFTConvertUtil::uploadFormatWithAVFrame(drawable);
    if (pixelBufferPoolRef_ && !pixelBufferPoolRef_->matches(format, drawable->width, drawable->height))
        pixelBufferPoolRef_.reset();
    if (!pixelBufferPoolRef_)
        pixelBufferPoolRef_ = PixelBufferPool::create(format, drawable->width, drawable->height);
    auto buffer = FFTConvertUtil::pixelBufferFromAVFrame(drawable, pixelBufferPoolRef_->take());
    if (!buffer)
        return std::nullopt;
    // The tags describe the samples the view receives: a BGRA conversion carries none.
    const ColorTags tags = drawable == frame || drawable == &relabelled ? ColorTags::of(drawable) : ColorTags{};
    return VideoPixelBuffer{pixelBufferPoolRef_->share(std::move(*buffer)), tags};
}

void VideoRenderingService::renderFrame(const media::QVFFFrameItem *item, MRVideoRenderingV2Protocol *render)
{
    if (!item || !item->frame() || !render)
        return;
    auto buffer = createCVPixelBufferFromAVFrame(item->frame());
    if (!buffer)
        return;
    // The source frame's format decides. NV21 has its own pipeline and arrives unconverted, with V
    // before U in each chroma pair, so it needs the separate entry point.
    if (item->frame()->format == AV_PIX_FMT_NV21)
        render->displayNV21PixelBuffer(std::move(*buffer));
    else
        render->displayPixelBuffer(std::move(*buffer));
}

} // namespace pravelo::output
