#pragma once
// A sound converter that keeps one output frame with its own sample buffer, grown only
// when a conversion needs more room, and the wrapper the stream path holds.
// One thread at a time: neither class locks.

#include "media/ffmpeg/AVPtr.h"

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

class AudioResample {
public:
    // channelLayout is an FFmpeg channel mask (AV_CH_LAYOUT_MONO = 4, AV_CH_LAYOUT_STEREO = 3).
    struct Params {
        int format = -1;
        int sampleRate = 0;
        int channelLayout = 0;
    };

    AudioResample(const Params &src, const Params &dst);
    virtual ~AudioResample();
    AudioResample(const AudioResample &) = delete;
    AudioResample &operator=(const AudioResample &) = delete;

    // Builds the converter and the output frame. 0 on success; -1 (logged) on failure,
    // leaving the object without a converter.
    int init();

    // Converts all samples of `in`; returns the output frame (owned here, overwritten by
    // the next call) or nullptr on failure or before a successful init().
    AVFrame *resample(const AVFrame *in);

    const Params &src() const { return src_; }
    const Params &dst() const { return dst_; }
    int capacity() const { return capacity_; }

private:
    void release();

    Params src_;
    Params dst_;
    SwrContextPtr swr_;
    // Its sample buffer is a plain av_samples_alloc block owned here (data[0]), freed by release.
    AVFramePtr frame_;
    int capacity_ = 0; // samples the output buffer holds
};

class QVStreamAudioResample {
public:
    // Converter from (srcSampleFmt, srcChannel, srcRate) to (dstSampleFmt, dstChannel,
    // dstRate); channel counts other than 2 mean mono. A converter that cannot be built is
    // logged, and every later resampleFrame() then yields nullptr.
    QVStreamAudioResample(int srcSampleFmt, int dstSampleFmt, int srcChannel, int dstChannel, int srcRate,
                          int dstRate);

    // Stores the converted frame (owned by the converter) or nullptr in *out; returns true.
    bool resampleFrame(const AVFrame *in, AVFrame **out);

    int outSampleFormat() const { return outSampleFormat_; }
    int outSampleRate() const { return outSampleRate_; }
    int outChannels() const { return outChannels_; }
    AudioResample &audioResample() { return *audioResample_; }

private:
    int outSampleFormat_;
    int outSampleRate_;
    int outChannels_;
    std::unique_ptr<AudioResample> audioResample_;
};

} // namespace pravelo::media
