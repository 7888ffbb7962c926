#pragma once
// Small sound and picture helpers: channel layouts, a level meter, silence, black
// pictures and gain. Stateless; safe to call from any thread on frames that thread owns.

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace pravelo::media {

class QVFFUtils {
public:
    QVFFUtils() = delete;

    // Native stereo (front-left + front-right) for 2 channels, native mono (front-centre)
    // for any other count. Native layouts own no memory: no av_channel_layout_uninit needed.
    static AVChannelLayout channelLayout(int channels);

    // Level of a 16-bit frame in dB: 20 x log10 of the mean absolute sample value.
    // Interleaved frames average samples x channels values; planar frames their first
    // channel. 0 for silence and for a frame without samples or data.
    static double computeDecibelBy16bit(const AVFrame *frame);

    // Sets every sample of every channel to silence; returns the same frame.
    static AVFrame *convertSilence(AVFrame *frame);

    // Takes ownership of `frame` and frees it (also on failure). Returns a new black
    // picture of the same format and size with the input's pts and time base, or nullptr.
    // The picture buffer is a plain av_image_alloc block, not reference counted: free the
    // result with av_freep(&black->data[0]) and then av_frame_free(&black).
    static AVFrame *convertBlack(AVFrame *frame);

    // Multiplies every sample in place by 10^(gainDb / 20), clamping S16/S16P to the
    // 16-bit range and FLT/FLTP to -1..1. Other sample formats are left unchanged.
    static void increaseGain(double gainDb, AVFrame *frame);
};

} // namespace pravelo::media
