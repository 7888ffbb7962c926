/*
 * Converts sound frames to one fixed sample format, rate and channel count with swresample. create
 * hands out an object only when both the converter and the single output frame exist, so
 * resampleFrame uses them unchecked. Each resampleFrame call empties that frame, describes the
 * wanted output in it and lets swresample allocate and fill its buffers.
 */
#include "media/sound/QVFFAudioResample.h"

#include "platform/Log.h"
#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/QVFFUtils.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace pravelo::media {

std::unique_ptr<QVFFAudioResample> QVFFAudioResample::create(int srcSampleFmt, int dstSampleFmt, int srcChannel,
                                                             int dstChannel, int srcRate, int dstRate)
{
    std::unique_ptr<QVFFAudioResample> resample(new QVFFAudioResample);
    resample->outSampleFormat_ = dstSampleFmt;
    resample->outSampleRate_ = dstRate;
    resample->outChannels_ = dstChannel;

    // The descriptions given to makeResampler point at these layouts, so they must be named
    // objects that outlive the call.
    const AVChannelLayout inLayout = QVFFUtils::channelLayout(srcChannel);
    const AVChannelLayout outLayout = QVFFUtils::channelLayout(dstChannel);
    MadeResampler made = makeResampler(
        {srcChannel, static_cast<AVSampleFormat>(srcSampleFmt), srcRate, &inLayout},
        {dstChannel, static_cast<AVSampleFormat>(dstSampleFmt), dstRate, &outLayout});
    if (!made) {
        PV_LOG_ERROR("QVFFAudioResample::create: no converter from {} {} Hz x{} to {} {} Hz x{} ({})", srcSampleFmt,
                     srcRate, srcChannel, dstSampleFmt, dstRate, dstChannel, made.error);
        return nullptr;
    }
    resample->swrCtx_ = std::move(made.resampler);
    resample->frame_ = makeFrame();
    if (!resample->frame_) {
        PV_LOG_ERROR("QVFFAudioResample::create: av_frame_alloc failed");
        return nullptr;
    }
    return resample;
}

QVFFAudioResample::~QVFFAudioResample() = default;

bool QVFFAudioResample::resampleFrame(const AVFrame *in, AVFrame **out)
{
    if (!in || !out)
        return false;
    // A frame without buffers makes swr_convert_frame allocate new ones; leftover buffers would
    // cap the output at their old sample count.
    av_frame_unref(frame_.get());
    // This copies the input's sample rate too, so the output's own rate has to be set after it.
    av_frame_copy_props(frame_.get(), in);
    frame_->ch_layout = QVFFUtils::channelLayout(outChannels_);
    frame_->sample_rate = outSampleRate_;
    frame_->format = outSampleFormat_;

    // The input is read with its own sample count and format: swresample refuses a frame
    // that does not match the converter instead of reading past it.
    const int ret = swr_convert_frame(swrCtx_.get(), frame_.get(), in);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "fail resample audio\n");
        PV_LOG_ERROR("Fail resample audio");
        return false;
    }
    // FFmpeg fills only linesize[0] for sound. Planar stereo has data[0] and data[1], so
    // linesize[1] gets the same size here; packed sound has a single plane.
    if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame_->format))) {
        for (int i = 1; i < AV_NUM_DATA_POINTERS && frame_->data[i]; ++i)
            frame_->linesize[i] = frame_->linesize[0];
    }
    frame_->pts = in->pts;
    frame_->time_base = in->time_base;
    *out = frame_.get();
    return true;
}

} // namespace pravelo::media
