#pragma once
// The one place that makes FFmpeg's sound resamplers and picture scalers. Each caller describes
// what goes in and what comes out; the factory does the allocation, the options and the
// initialisation, and hands back an owning handle. It logs nothing: the caller knows what the
// converter is for and reports a failure in its own words.
//
// Threads: any; the converters made are used by one thread at a time.

#include "media/ffmpeg/AVPtr.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::media {

// One side of a sound conversion. The channel layout is `layout` when given (copied), else the
// default layout of `channels`.
struct SoundFormat {
    int channels = 2;
    AVSampleFormat format = AV_SAMPLE_FMT_S16;
    int rateHz = 44100;
    const AVChannelLayout *layout = nullptr;
};

// One side of a picture conversion.
struct PictureFormat {
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
};

struct MadeResampler {
    SwrContextPtr resampler; // empty when the conversion cannot be made
    int error = 0;                       // FFmpeg's code when it cannot (AVERROR), else 0
    // The step that refused, for callers that report it: "swr_alloc_set_opts2" (a side's layout
    // or the options) or "swr_init" (the formats or rates); null when made.
    const char *failedCall = nullptr;
    explicit operator bool() const { return resampler != nullptr; }
};

// A resampler from `from` to `to`, initialised and ready for swr_convert.
MadeResampler makeResampler(const SoundFormat &from, const SoundFormat &to);

// A scaler from `from` to `to` with sws flags (SWS_FAST_BILINEAR, SWS_POINT, ...); empty when a
// size is not positive or swscale cannot read `from`'s format or write `to`'s.
SwsContextPtr makeScaler(const PictureFormat &from, const PictureFormat &to, int flags);

} // namespace pravelo::media
