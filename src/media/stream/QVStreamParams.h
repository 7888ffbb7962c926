#pragma once
// Description of the stream that a pulling class (decoder, capture) opened. The default values are
// the reset values: "nothing known yet".

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::media {

struct QVStreamParams {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;                       // numerator of the stream's real frame rate
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    uint64_t channelLayout = 0;                  // channel mask
    AVRational audioTimeBase{0, 1};
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;

    void reset() { *this = QVStreamParams{}; }
};

} // namespace pravelo::media
