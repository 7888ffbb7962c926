#pragma once
// The encoder's parameters; the stream handler makes them from the user's quality and frame rate.

#include <cstdint>

namespace pravelo::media {

struct QVEncoderParamContext {
    int32_t inWidth = 0;  // width of the pictures given to the encoder
    int32_t inHeight = 0; // height of the pictures given to the encoder
    int32_t fps = 0;
    bool videoEnable = true; // the video track takes input
    bool audioEnable = true; // the audio track takes input
    int32_t resolution = 4;  // output size and speed index 0-4 (QVEncoder::resolutionSize)
    int64_t maxAudioBitrate = 0; // AAC bit/s; 0 = by resolution
    int64_t maxVideoBitrate = 0; // H.264 rate cap in kbit/s; 0 = none
};

} // namespace pravelo::media
