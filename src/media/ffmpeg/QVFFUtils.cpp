/*
 * Measures, silences and amplifies audio frames, and replaces a video frame with a black one. The
 * audio helpers share one counting rule: interleaved samples sit in a single plane holding samples
 * x channels values, planar ones in one plane per channel. Silence and gain change the caller's
 * frame in place, whereas convertBlack consumes its input and returns a different frame, so the
 * old pointer must not be used afterwards.
 */
#include "media/ffmpeg/QVFFUtils.h"

#include "media/ffmpeg/AudioChannels.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::media {

AVChannelLayout QVFFUtils::channelLayout(int channels)
{
    if (channels == 2)
        return AV_CHANNEL_LAYOUT_STEREO;
    return AV_CHANNEL_LAYOUT_MONO;
}

double QVFFUtils::computeDecibelBy16bit(const AVFrame *frame)
{
    if (!frame || !frame->data[0] || frame->nb_samples <= 0)
        return 0.0;
    // A planar frame's first plane holds one channel only; counting all channels there
    // would read past it.
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    const int64_t n = static_cast<int64_t>(frame->nb_samples) * (planar ? 1 : frameChannelCount(frame));
    if (n <= 0)
        return 0.0;
    const auto *samples = reinterpret_cast<const int16_t *>(frame->data[0]);
    double sum = 0.0;
    // Widened to int first, since the absolute value of -32768 does not fit in 16 bits.
    for (int64_t i = 0; i < n; ++i)
        sum += std::abs(static_cast<int>(samples[i]));
    const double mean = sum / static_cast<double>(n);
    // A mean of 1000 gives 20 x 3 = 60 dB. Zero is handled apart because its logarithm is minus
    // infinity.
    return mean > 0.0 ? 20.0 * std::log10(mean) : 0.0;
}

AVFrame *QVFFUtils::convertSilence(AVFrame *frame)
{
    if (!frame || !frame->extended_data)
        return frame;
    // Silence depends on the format: unsigned 8-bit samples rest at 128, not 0, so zeroing the
    // bytes would not do for every frame.
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frameChannelCount(frame),
                           static_cast<AVSampleFormat>(frame->format));
    return frame;
}

AVFrame *QVFFUtils::convertBlack(AVFrame *frame)
{
    if (!frame)
        return nullptr;
    AVFrame *black = av_frame_alloc();
    if (!black) {
        PV_LOG_ERROR("convertBlack: av_frame_alloc failed");
        // Ownership passed to this function on entry, so the input is freed on this path too.
        av_frame_free(&frame);
        return nullptr;
    }
    black->format = frame->format;
    black->width = frame->width;
    black->height = frame->height;
    black->pts = frame->pts;
    black->time_base = frame->time_base;
    // The input goes only after its properties are copied; from here on the code reads them from
    // the new frame.
    av_frame_free(&frame);

    const auto format = static_cast<AVPixelFormat>(black->format);
    // Alignment 1 packs the rows without padding. The block is recorded in data and linesize but
    // not in the frame's buffer references, so av_frame_free alone does not release it.
    const int size = av_image_alloc(black->data, black->linesize, black->width, black->height, format, 1);
    if (size < 0) {
        PV_LOG_ERROR("convertBlack: av_image_alloc failed ({})", size);
        av_frame_free(&black);
        return nullptr;
    }
    // av_image_fill_black takes ptrdiff_t line sizes while the frame stores ints, so the four are
    // copied over.
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i)
        linesizes[i] = black->linesize[i];
    av_image_fill_black(black->data, linesizes, format, AVCOL_RANGE_UNSPECIFIED, black->width, black->height);
    return black;
}

namespace {

// With a factor of 10, the 16-bit sample 5000 becomes 50000 and is held at 32767, while -5000 is
// held at -32768.
template <typename T>
void scaleSamples(uint8_t *plane, int64_t count, float factor, float low, float high)
{
    auto *samples = reinterpret_cast<T *>(plane);
    for (int64_t i = 0; i < count; ++i) {
        // Clamp before converting, so a large product never overflows the integer type;
        // integer results are truncated toward zero.
        const float scaled = std::clamp(static_cast<float>(samples[i]) * factor, low, high);
        samples[i] = static_cast<T>(scaled);
    }
}

} // namespace

void QVFFUtils::increaseGain(double gainDb, AVFrame *frame)
{
    if (!frame || !frame->extended_data || frame->nb_samples <= 0)
        return;
    // 0 dB gives a factor of 1, 20 dB gives 10 and -20 dB gives 0.1.
    const float factor = std::pow(10.0f, static_cast<float>(gainDb) / 20.0f);
    // A very large gain overflows to infinity, and infinity times a zero sample is NaN, which
    // clamping does not remove. The frame is left as it was.
    if (!std::isfinite(factor)) {
        PV_LOG_ERROR("increaseGain: unusable gain {} dB", gainDb);
        return;
    }
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool isS16 = format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P;
    const bool isFloat = format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP;
    if (!isS16 && !isFloat)
        return;

    const int channels = frameChannelCount(frame);
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    // For 1024 stereo samples, a planar frame is two planes of 1024 values and an interleaved one
    // a single plane of 2048.
    const int64_t perPlane = static_cast<int64_t>(frame->nb_samples) * (planar ? 1 : channels);
    for (int p = 0; p < planes; ++p) {
        // extended_data also reaches the planes of planar audio with more channels than the fixed
        // data array has room for.
        uint8_t *plane = frame->extended_data[p];
        if (!plane)
            continue;
        if (isS16)
            scaleSamples<int16_t>(plane, perPlane, factor, -32768.0f, 32767.0f);
        else
            scaleSamples<float>(plane, perPlane, factor, -1.0f, 1.0f);
    }
}

} // namespace pravelo::media
