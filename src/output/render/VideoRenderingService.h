#pragma once
// The adapter between a pane's decoded frames and its renderer: each frame becomes an upload
// buffer (one plane copy, into storage reused from the pool) and is handed to the renderer.
// Layouts the renderer has no pipeline for are converted to BGRA here first.
// One service per pane; one thread at a time (the one delivering the pane's frames).

#include "media/frames/QVFFFrameItem.h"
#include "media/picture/QVFFVideoScale.h"
#include "output/render/MRVideoRendering.h"
#include "output/render/PixelBufferPool.h"

#include <memory>
#include <optional>

namespace pravelo::output {

class VideoRenderingService {
public:
    VideoRenderingService();
    ~VideoRenderingService();
    VideoRenderingService(const VideoRenderingService &) = delete;
    VideoRenderingService &operator=(const VideoRenderingService &) = delete;

    // Converts the item's frame and hands it to `render`: NV21 frames through
    // displayNV21PixelBuffer, all others through displayPixelBuffer. No item, no frame or a
    // frame that cannot be converted: nothing is shown.
    void renderFrame(const media::QVFFFrameItem *item, MRVideoRenderingV2Protocol *render);

    // The frame as an upload buffer with its colour tags, or none. The pool is kept while the
    // frames keep their size and layout, and replaced when either changes.
    std::optional<VideoPixelBuffer> createCVPixelBufferFromAVFrame(const AVFrame *frame);

    const std::shared_ptr<PixelBufferPool> &pixelBufferPoolRef() const { return pixelBufferPoolRef_; }

    // Whether the view has a pipeline for this upload form (the others arrive as BGRA).
    static bool hasPipeline(media::PixelUploadFormat format);

private:
    // The frame in a layout the view draws: itself, a relabelled view of it, or its BGRA
    // conversion (owned by toBgra_). Null when none can be made.
    const AVFrame *drawableFrame(const AVFrame *frame, AVFrame &relabelled);

    // NV16 with its chroma pairs split into planes (owned by nv16Planes_), or null.
    const AVFrame *splitNV16(const AVFrame *frame);

    std::shared_ptr<PixelBufferPool> pixelBufferPoolRef_;
    media::AVFramePtr nv16Planes_;
    std::unique_ptr<media::QVFFVideoScale> toBgra_;
    int toBgraSource_ = -1; // the pixel format toBgra_ reads
    int unconvertibleFormat_ = -1; // the last format logged as not convertible, to log it once
};

} // namespace pravelo::output
