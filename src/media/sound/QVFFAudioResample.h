#pragma once
// A reusable sound converter for the USB capture: converts each decoded frame to the
// sample format, rate and channel count the capture's owner asked for.
// One thread at a time: the converter does not lock.

#include "media/ffmpeg/AVPtr.h"

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

class QVFFAudioResample {
public:
    // Converter from (srcSampleFmt, srcChannel, srcRate) to (dstSampleFmt, dstChannel,
    // dstRate); channel counts other than 2 mean mono. nullptr when swresample refuses it.
    static std::unique_ptr<QVFFAudioResample> create(int srcSampleFmt, int dstSampleFmt, int srcChannel,
                                                     int dstChannel, int srcRate, int dstRate);

    ~QVFFAudioResample();
    QVFFAudioResample(const QVFFAudioResample &) = delete;
    QVFFAudioResample &operator=(const QVFFAudioResample &) = delete;

    // Converts all of `in` (its own sample count; its format and layout must be the
    // converter's source) into the output frame and points *out at it. The output frame
    // belongs to the converter and is replaced by the next call. False on failure.
    bool resampleFrame(const AVFrame *in, AVFrame **out);

    int outSampleFormat() const { return outSampleFormat_; }
    int outSampleRate() const { return outSampleRate_; }
    int outChannels() const { return outChannels_; }
    SwrContext *swrCtx() const { return swrCtx_.get(); }

private:
    QVFFAudioResample() = default;

    int outSampleFormat_ = -1;
    int outSampleRate_ = 0;
    int outChannels_ = 0;
    SwrContextPtr swrCtx_;
    AVFramePtr frame_;
};

} // namespace pravelo::media
