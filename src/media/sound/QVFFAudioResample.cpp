#include "media/sound/QVFFAudioResample.h"

#include "platform/Log.h"
#include "media/ffmpeg/QVFFUtils.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

std::unique_ptr<QVFFAudioResample> QVFFAudioResample::create(int srcSampleFmt, int dstSampleFmt, int srcChannel,
                                                             int dstChannel, int srcRate, int dstRate)
{
    std::unique_ptr<QVFFAudioResample> resample(new QVFFAudioResample);
    resample->outSampleFormat_ = dstSampleFmt;
    resample->outSampleRate_ = dstRate;
    resample->outChannels_ = dstChannel;

    AVChannelLayout inLayout = QVFFUtils::channelLayout(srcChannel);
    AVChannelLayout outLayout = QVFFUtils::channelLayout(dstChannel);
    int ret = swr_alloc_set_opts2(&resample->swrCtx_, &outLayout, static_cast<AVSampleFormat>(dstSampleFmt), dstRate,
                                  &inLayout, static_cast<AVSampleFormat>(srcSampleFmt), srcRate, 0, nullptr);
    if (ret >= 0)
        ret = swr_init(resample->swrCtx_);
    if (ret < 0) {
        PV_LOG_ERROR("QVFFAudioResample::create: no converter from {} {} Hz x{} to {} {} Hz x{} ({})", srcSampleFmt,
                     srcRate, srcChannel, dstSampleFmt, dstRate, dstChannel, ret);
        return nullptr; // the destructor frees the converter
    }
    resample->frame_ = av_frame_alloc();
    if (!resample->frame_) {
        PV_LOG_ERROR("QVFFAudioResample::create: av_frame_alloc failed");
        return nullptr;
    }
    return resample;
}

QVFFAudioResample::~QVFFAudioResample()
{
    swr_free(&swrCtx_);
    av_frame_free(&frame_);
}

bool QVFFAudioResample::resampleFrame(const AVFrame *in, AVFrame **out)
{
    if (!in || !out)
        return false;
    av_frame_unref(frame_);
    av_frame_copy_props(frame_, in);
    frame_->ch_layout = QVFFUtils::channelLayout(outChannels_);
    frame_->sample_rate = outSampleRate_;
    frame_->format = outSampleFormat_;

    // The input is read with its own sample count and format: swresample refuses a frame
    // that does not match the converter instead of reading past it.
    const int ret = swr_convert_frame(swrCtx_, frame_, in);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "fail resample audio\n");
        PV_LOG_ERROR("Fail resample audio");
        return false;
    }
    if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame_->format))) {
        for (int i = 1; i < AV_NUM_DATA_POINTERS && frame_->data[i]; ++i)
            frame_->linesize[i] = frame_->linesize[0];
    }
    frame_->pts = in->pts;
    frame_->time_base = in->time_base;
    *out = frame_;
    return true;
}
