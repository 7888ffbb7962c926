#pragma once
// The YCbCr to RGB constants a YUV pipeline hands its fragment shader: RGB = M x ((Y, Cb, Cr) +
// offset), all in 0-1. They follow the picture's matrix and range, so a camera that switches
// either is drawn right from its next frame on. Pure values; any thread.

#include <array>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::output {

// The colour tags a picture travels with to the view (the upload form names only its layout).
struct ColorTags {
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    bool fullRange = false;
    bool operator==(const ColorTags &) const = default;

    // The tags of a decoded frame: full range unless the frame says limited (MPEG), as the
    // upload form counts it.
    static ColorTags of(const AVFrame *frame);
};

// Which coefficients: the three long-standing types and BT.709 without video-range scaling.
enum class ColorMatrixType {
    BT709Video = 0, // BT.709, video-range scaling
    BT601Full = 1,  // BT.601, full-range scaling
    BT601Video = 2, // BT.601, video-range scaling
    BT709Full = 3,  // BT.709, full-range scaling
};

struct ColorConversion {
    ColorMatrixType type = ColorMatrixType::BT709Video;
    std::array<float, 9> matrix{}; // column-major 3 x 3: columns Y, Cb, Cr
    std::array<float, 4> offset{}; // (-16/255 for video range else 0, -0.5, -0.5, 0)
    bool operator==(const ColorConversion &) const = default;
};

// True when the tags name the BT.601 family (BT.601, SMPTE 170M, BT.470BG).
bool isBT601(AVColorSpace matrix);

// Constants of one type and range.
ColorConversion createMatrix(ColorMatrixType type, bool videoRange);

// Constants for a picture: BT.601 or BT.709 (anything else, untagged included) coefficients
// scaled for its range, with the video-range offset for limited pictures.
ColorConversion conversionFor(const ColorTags &tags);

// Packed 4:2:2 pictures that carry no matrix are BT.601 (as standard-definition and webcam
// sources are).
ColorConversion packedConversionFor(const ColorTags &tags);

} // namespace pravelo::output
