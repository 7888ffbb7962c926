#pragma once
// The mixer's output conversion: the float mono mix to 16-bit interleaved stereo, the same
// sample in both channels at full level. (A general resampler spreads a mono channel over two at
// 0.707, which would make the mix 3 dB quieter than a single camera's own sound.)
//
// One thread at a time (the mixer's output thread); nothing locks. The converted frame is owned
// here and reused by the next call.

#include "media/ffmpeg/AVPtr.h"

namespace pravelo::output {

class MonoToStereo {
public:
    // The converted frame (pts and time base copied), or null for an input that is not float
    // mono or a frame that cannot be allocated. Samples are rounded and saturated.
    const AVFrame *convert(const AVFrame *mono);

private:
    media::AVFramePtr frame_;
    int capacity_ = 0; // samples frame_'s buffer holds
};

} // namespace pravelo::output
