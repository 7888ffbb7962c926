#pragma once
// What a video pane's renderer takes: a picture in its upload form with the colour tags of the
// frame it came from, and the two roles a renderer plays (a display mode; pictures from any
// thread). MRMetalView plays both; tests put their own renderer behind VideoRenderingService.

#include "media/picture/FFTConvertUtil.h"
#include "output/render/ColorConversion.h"

#include <cstdint>
#include <memory>

namespace pravelo::output {

// A shared, read-only picture: whoever holds the pointer keeps it; nobody copies the pixels.
struct VideoPixelBuffer {
    std::shared_ptr<const media::PixelBuffer> pixels;
    ColorTags tags;
};

// How a picture fills its pane.
enum RenderingMode : uint64_t {
    kRenderingModeStretch = 0, // over the whole pane (default)
    kRenderingModeFill = 1,    // aspect kept, the pane covered, the rest cut off
    kRenderingModeFit = 2,     // aspect kept, the whole picture shown, black bars
};

class MRVideoRenderingBasicProtocol {
public:
    virtual ~MRVideoRenderingBasicProtocol() = default;
    // Any thread.
    virtual void setRenderingMode(uint64_t mode) = 0;
    virtual uint64_t renderingMode() const = 0;
};

class MRVideoRenderingV2Protocol {
public:
    virtual ~MRVideoRenderingV2Protocol() = default;
    // Any thread; returns at once, never waits for drawing. A picture that is still waiting
    // to be shown is replaced by a newer one.
    virtual void displayPixelBuffer(VideoPixelBuffer buffer) = 0;
    // The same for a bi-planar picture whose chroma pairs are V, U (NV21).
    virtual void displayNV21PixelBuffer(VideoPixelBuffer buffer) = 0;
};

} // namespace pravelo::output
