/*
 * Converts float mono to 16-bit stereo by writing each rounded sample twice, side by side. One
 * output frame is kept between calls and replaced when an input outgrows it, so a returned
 * pointer's contents last only until the next call.
 */
#include "output/mixer/MonoToStereo.h"

#include "media/ffmpeg/AudioChannels.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::output {

const AVFrame *MonoToStereo::convert(const AVFrame *mono)
{
    if (!mono || mono->format != AV_SAMPLE_FMT_FLT || media::frameChannelCount(mono) != 1 || !mono->data[0] ||
        mono->nb_samples < 1) {
        PV_LOG_ERROR("MonoToStereo::convert: not a float mono frame");
        return nullptr;
    }
    // After a 1024-sample frame, one of 512 reuses the buffer and one of 2048 replaces it;
    // capacity_ remembers the allocated size because nb_samples shrinks with the input.
    if (!frame_ || mono->nb_samples > capacity_) {
        frame_ = media::makeFrame();
        if (!frame_)
            return nullptr;
        frame_->format = AV_SAMPLE_FMT_S16;
        frame_->sample_rate = mono->sample_rate;
        av_channel_layout_default(&frame_->ch_layout, 2);
        frame_->nb_samples = mono->nb_samples;
        if (av_frame_get_buffer(frame_.get(), 0) < 0) {
            PV_LOG_ERROR("MonoToStereo::convert: no buffer for {} samples", mono->nb_samples);
            // Dropping the bufferless frame makes the next call allocate again.
            frame_.reset();
            capacity_ = 0;
            return nullptr;
        }
        capacity_ = mono->nb_samples;
    }
    frame_->nb_samples = mono->nb_samples;
    frame_->sample_rate = mono->sample_rate;
    frame_->pts = mono->pts;
    frame_->time_base = mono->time_base;
    const auto *in = reinterpret_cast<const float *>(mono->data[0]);
    auto *out = reinterpret_cast<int16_t *>(frame_->data[0]);
    for (int i = 0; i < mono->nb_samples; ++i) {
        const float x = std::isfinite(in[i]) ? in[i] * 32768.0f : 0.0f;
        // Saturation comes before the narrowing: 1.0 scales to 32768 and becomes 32767, while -1.0
        // fits exactly as -32768.
        const auto s = static_cast<int16_t>(std::clamp(std::lrint(x), -32768L, 32767L));
        out[2 * i] = s;
        out[2 * i + 1] = s;
    }
    return frame_.get();
}

} // namespace pravelo::output
