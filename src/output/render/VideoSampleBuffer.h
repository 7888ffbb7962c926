#pragma once
// A picture in its sample form: the shared picture with the description of its samples (layout,
// size, colour tags) and its timing, as a display that takes timed samples receives it. Made
// from a picture with no timing of its own and marked to be shown at once. Pure values; any
// thread (the picture inside is shared read-only, never copied).

#include "output/render/MRVideoRendering.h"

#include <cstdint>
#include <optional>

namespace pravelo::output {

// What the samples of a picture are: enough to tell whether two pictures can share a pipeline,
// a pool or a texture without looking at the pixels.
struct VideoFormatDescription {
    media::PixelUploadFormat format = media::PixelUploadFormat::Unsupported;
    int width = 0;
    int height = 0;
    ColorTags tags;
    bool operator==(const VideoFormatDescription &) const = default;
};

// A time as value / timescale seconds; a timescale of 0 marks it as not set.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;
    bool isValid() const { return timescale > 0; }
    bool operator==(const MediaTime &) const = default;
};

struct SampleTiming {
    MediaTime duration;
    MediaTime presentationTimeStamp;
    MediaTime decodeTimeStamp;
};

struct VideoSampleBuffer {
    VideoPixelBuffer imageBuffer;
    VideoFormatDescription formatDescription;
    SampleTiming timing;
    bool dataReady = false;
    // Shown as soon as it arrives rather than at its presentation time.
    bool displayImmediately = false;
};

// The description of a picture's samples; none for an empty picture or one without size.
std::optional<VideoFormatDescription> formatDescriptionFromPixelBuffer(const VideoPixelBuffer &buffer);

// The picture as a ready sample: its description, duration and both time stamps not set, and
// marked to be shown at once. None when the picture cannot be described.
std::optional<VideoSampleBuffer> createSampleBufferRefFromCVPixelBufferRef(const VideoPixelBuffer &buffer);

} // namespace pravelo::output
