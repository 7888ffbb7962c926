/*
 * Turns an untimed picture into a sample. The description is built first and doubles as the
 * validity check: no pixels, a side below 1 or an unsupported format gives no sample.
 */
#include "output/render/VideoSampleBuffer.h"

namespace pravelo::output {

std::optional<VideoFormatDescription> formatDescriptionFromPixelBuffer(const VideoPixelBuffer &buffer)
{
    const media::PixelBuffer *pixels = buffer.pixels.get();
    if (!pixels || pixels->width < 1 || pixels->height < 1 || pixels->format == media::PixelUploadFormat::Unsupported)
        return std::nullopt;
    return VideoFormatDescription{pixels->format, pixels->width, pixels->height, buffer.tags};
}

std::optional<VideoSampleBuffer> createSampleBufferRefFromCVPixelBufferRef(const VideoPixelBuffer &buffer)
{
    const auto description = formatDescriptionFromPixelBuffer(buffer);
    if (!description)
        return std::nullopt;
    VideoSampleBuffer sample;
    sample.imageBuffer = buffer;
    sample.formatDescription = *description;
    sample.dataReady = true;
    // The timing keeps its defaults, whose timescale of 0 means not set, so there is no
    // presentation time to wait for.
    sample.displayImmediately = true;
    return sample;
}

} // namespace pravelo::output
