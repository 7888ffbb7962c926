/*
 * Converts sound frames from one fixed format, rate and layout to another through libswresample,
 * reusing a single output frame. init() builds the converter and an empty frame; resample() checks
 * the input against the source description, enlarges the sample buffer if the estimate calls for
 * it, converts and returns that frame. The wrapper turns channel counts into masks, runs init()
 * once in its constructor and passes frames through.
 */
#include "media/sound/AudioResample.h"

#include "media/ffmpeg/AudioChannels.h"
#include "platform/Log.h"
#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/QVFFUtils.h"

#include <string>
#include <string_view>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/common.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace pravelo::media {

namespace {

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

AudioResample::AudioResample(const Params &src, const Params &dst)
    : src_(src)
    , dst_(dst)
{
}

AudioResample::~AudioResample() { release(); }

void AudioResample::release()
{
    // The samples were allocated apart from the frame's reference-counted buffers, so freeing the
    // frame alone would leak them. One block holds the planes of a planar format too, which is why
    // freeing data[0] is enough.
    swr_.reset();
    if (frame_)
        av_freep(&frame_->data[0]);
    frame_.reset();
    capacity_ = 0;
}

int AudioResample::init()
{
    // Dropping the old state first lets init() be called again, and means that each early return
    // below leaves swr_ empty, which resample() tests.
    release();
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    // The step through uint32_t keeps a mask with its top bit set from being sign-extended:
    // 0x80000000 stays one channel bit instead of becoming 0xFFFFFFFF80000000. A mask of 0, the
    // default in Params, is refused here.
    if (av_channel_layout_from_mask(&inLayout, static_cast<uint64_t>(static_cast<uint32_t>(src_.channelLayout))) < 0 ||
        av_channel_layout_from_mask(&outLayout, static_cast<uint64_t>(static_cast<uint32_t>(dst_.channelLayout))) < 0) {
        PV_LOG_ERROR("swr_alloc_set_opts failed");
        return -1;
    }
    MadeResampler made = makeResampler(
        {inLayout.nb_channels, static_cast<AVSampleFormat>(src_.format), src_.sampleRate, &inLayout},
        {outLayout.nb_channels, static_cast<AVSampleFormat>(dst_.format), dst_.sampleRate, &outLayout});
    if (!made) {
        // The two steps have always been told apart in the log.
        if (made.failedCall && std::string_view(made.failedCall) == "swr_init")
            PV_LOG_ERROR("swr_init failed");
        else
            PV_LOG_ERROR("swr_alloc_set_opts failed");
        return -1;
    }
    swr_ = std::move(made.resampler);
    frame_ = makeFrame();
    if (!frame_) {
        PV_LOG_ERROR("av_frame_alloc failed");
        release();
        return -1;
    }
    capacity_ = 0;
    return 0;
}

AVFrame *AudioResample::resample(const AVFrame *in)
{
    if (!swr_ || !frame_ || !in || !in->extended_data) {
        PV_LOG_ERROR("AudioResample::resample: no converter or no input");
        return nullptr;
    }
    // swresample reads the input as the source description says; another layout would be
    // read past its end.
    const int srcChannels = av_popcount64(static_cast<uint64_t>(static_cast<uint32_t>(src_.channelLayout)));
    // The expected count is the number of bits set in the mask: stereo, mask 3, gives 2.
    if (in->format != src_.format || frameChannelCount(in) != srcChannels) {
        PV_LOG_ERROR("AudioResample::resample: frame format {} x{} is not the source's {} x{}", in->format,
                     frameChannelCount(in), src_.format, srcChannels);
        return nullptr;
    }
    // An upper bound that includes samples still held in the converter. For 1024 samples going
    // from 44100 to 48000 Hz it is at least 1115, since 1024 * 48000 / 44100 is about 1114.6.
    const int n = swr_get_out_samples(swr_.get(), in->nb_samples);
    if (n < 1) {
        PV_LOG_ERROR("swr_get_out_samples failed");
        return nullptr;
    }
    if (n > capacity_) {
        // The block must go before the unref, which clears the data pointers without freeing what
        // they point to.
        av_freep(&frame_->data[0]);
        av_frame_unref(frame_.get());
        // Zero until the new block exists, so that after a failed allocation the next call tries
        // again instead of converting into a missing buffer.
        capacity_ = 0;
        // The unref also wiped the format, rate and layout, so they are set anew for each new
        // buffer.
        frame_->format = dst_.format;
        frame_->sample_rate = dst_.sampleRate;
        av_channel_layout_from_mask(&frame_->ch_layout, static_cast<uint64_t>(static_cast<uint32_t>(dst_.channelLayout)));
        const int channels = frame_->ch_layout.nb_channels;
        const auto format = static_cast<AVSampleFormat>(dst_.format);
        // A planar buffer needs one data pointer per channel; the frame has eight.
        const int ret = av_sample_fmt_is_planar(format) && channels > AV_NUM_DATA_POINTERS
                            ? AVERROR(EINVAL)
                            : av_samples_alloc(frame_->data, frame_->linesize, channels, n, format, 1);
        if (ret < 0) {
            PV_LOG_ERROR("av_image_alloc, {}", errorText(ret));
            av_frame_unref(frame_.get());
            return nullptr;
        }
        frame_->nb_samples = n;
        capacity_ = n;
    }
    // Always offer the whole buffer: offering only the last conversion's count would hold
    // samples back inside the converter whenever a larger frame follows a smaller one.
    const int converted = swr_convert(swr_.get(), frame_->data, capacity_, const_cast<const uint8_t **>(in->extended_data),
                                      in->nb_samples);
    // Zero is treated as a failure as well: a short input can stay entirely inside the resampler's
    // delay, and then there is no frame to hand out.
    if (converted <= 0) {
        PV_LOG_ERROR("swr_convert failed, {}", errorText(converted));
        return nullptr;
    }
    // From here nb_samples is what this call produced, not the room in the buffer; only capacity_
    // remembers that.
    frame_->nb_samples = converted;
    // The times are copied unchanged, so they stay in the input's time base even when the sample
    // rate differs.
    frame_->pts = in->pts;
    frame_->pkt_dts = in->pkt_dts;
    return frame_.get();
}

QVStreamAudioResample::QVStreamAudioResample(int srcSampleFmt, int dstSampleFmt, int srcChannel, int dstChannel,
                                             int srcRate, int dstRate)
    : outSampleFormat_(dstSampleFmt)
    , outSampleRate_(dstRate)
    , outChannels_(dstChannel)
{
    const auto mask = [](int channels) {
        const AVChannelLayout layout = QVFFUtils::channelLayout(channels);
        return static_cast<int>(layout.u.mask);
    };
    audioResample_ = std::make_unique<AudioResample>(AudioResample::Params{srcSampleFmt, srcRate, mask(srcChannel)},
                                                     AudioResample::Params{dstSampleFmt, dstRate, mask(dstChannel)});
    audioResample_->init();
}

bool QVStreamAudioResample::resampleFrame(const AVFrame *in, AVFrame **out)
{
    // With a null out nothing is converted and the converter's state does not move. Since true is
    // returned in every case, callers learn of a failure only from a null *out.
    if (out)
        *out = audioResample_->resample(in);
    return true;
}

} // namespace pravelo::media
