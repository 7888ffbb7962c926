#pragma once
// The FFmpeg parts one encoder run is made of, opened from its parameters: the H.264 and AAC
// encoders, the scaler into the output size, the resampler into AAC's planar float and the two
// frames the worker fills. Each maker returns its part, or null with the failure to report filled
// in; the encoder owns what they return and wires streams, compositor and pacing itself.
//
// Threads: any; the parts are the caller's.

#include "media/ffmpeg/AVPtr.h"
#include "media/picture/QVStreamVideoScale.h"
#include "media/push/QVEncoderParamContext.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pravelo::media {

// What a resolution index of the parameters means for the encoders.
struct EncoderResolution {
    int width;
    int height;
    std::vector<std::pair<const char *, const char *>> x264;
    int64_t audioBitrate;
    int64_t videoBitrate;
};
const EncoderResolution &encoderResolution(int index);

// A part that could not be made: the report for the error callback and its FFmpeg code.
struct SetupFailure {
    std::string report;
    int code = 0;
};

// H.264 at the resolution's size and the parameters' rate, x264 options of the resolution, a key
// picture every two seconds, forced IDR, and the bit-rate cap when one is set.
CodecContextPtr openVideoEncoder(const QVEncoderParamContext &params, SetupFailure &failure);
// YUV420P from the camera's size to the encoder's, with the fast bilinear filter.
SwsContextPtr openScaler(int inWidth, int inHeight, int outWidth, int outHeight, SetupFailure &failure);
// A YUV420P picture of that size with its own buffer.
FrameWithBufferPtr makePictureFrame(int width, int height, SetupFailure &failure);

// AAC, 44.1 kHz planar float stereo, at the parameters' bit rate or the resolution's.
CodecContextPtr openSoundEncoder(const QVEncoderParamContext &params, SetupFailure &failure);
// 16-bit interleaved stereo into what the sound encoder takes.
SwrContextPtr openResampler(const AVCodecContext &sound, SetupFailure &failure);
// One AAC frame's worth of the sound encoder's samples.
AVFramePtr makeSoundFrame(const AVCodecContext &sound, SetupFailure &failure);

} // namespace pravelo::media
