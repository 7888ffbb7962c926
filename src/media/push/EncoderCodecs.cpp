/*
 * Builds the FFmpeg objects of an encoder run, each held by an owning pointer from the moment it
 * is allocated, so an early return leaves nothing behind. The two encoders take their settings
 * from one row of the resolution table, and non-zero bit rates in the parameters go before that
 * row. The resampler and the sound frame read the sound encoder's context, so openSoundEncoder has
 * to succeed first. Input rate, channels and frame length come from AudioIntake's constants, which
 * keeps them in step with the chunks it cuts. The functions share no state but the constant table.
 */
#include "media/push/EncoderCodecs.h"

#include "media/ffmpeg/AudioChannels.h"
#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/MediaReports.h"
#include "media/push/AudioIntake.h"

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

namespace {

constexpr const char *kSourceFile = "EncoderCodecs.cpp";

// The caller passes its own __LINE__, so the report points at the call that failed and not at this
// helper.
void fail(SetupFailure &failure, int line, const char *errorApi, int code)
{
    failure.report = makeFFmpegError(kSourceFile, line, errorDescription(code).c_str(), errorApi, code);
    failure.code = code;
}

} // namespace

// The reference is to static storage and stays valid after the call. An index outside the table,
// such as -1 or 5, gives the entry with size 0 x 0, no x264 options and 96000 for sound.
const EncoderResolution &encoderResolution(int index)
{
    static const EncoderResolution table[] = {
        {1920, 1080, {{"preset", "ultrafast"}, {"crf", "18"}, {"maxrate", "8000000"}, {"bufsize", "16000000"}}, 128000,
         1000000},
        {1920, 1080, {{"preset", "ultrafast"}}, 128000, 1200000},
        {1280, 720, {{"preset", "faster"}}, 128000, 700000},
        {864, 486, {{"preset", "fast"}}, 96000, 400000},
        {640, 360, {{"preset", "medium"}}, 96000, 300000},
    };
    static const EncoderResolution other{0, 0, {}, 96000, 300000};
    // The 4 is the last index of the table: a row added there is reached only when this bound
    // grows too.
    return index >= 0 && index <= 4 ? table[index] : other;
}

CodecContextPtr openVideoEncoder(const QVEncoderParamContext &params, SetupFailure &failure)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return nullptr;
    const EncoderResolution &entry = encoderResolution(params.resolution);
    context->width = entry.width;
    context->height = entry.height;
    // Puts the parameter sets into the context's extradata instead of the stream; the encoder
    // reads the flag while opening, so it must be set before avcodec_open2.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // One tick is one picture, so time stamps count pictures: at 30 fps a tick is 1/30 s and the
    // key picture distance is 60.
    context->time_base = AVRational{1, params.fps};
    context->framerate = AVRational{params.fps, 1};
    context->gop_size = 2 * params.fps;
    context->pix_fmt = AV_PIX_FMT_YUV420P;

    AVDictionary *options = nullptr;
    for (const auto &[key, value] : entry.x264)
        av_dict_set(&options, key, value, 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    // A key picture asked for mid-stream is an IDR: a file or push that starts there decodes.
    av_dict_set(&options, "forced-idr", "1", 0);
    // Setting a key again replaces its value, so this must come after the table's options: 2500
    // gives maxrate 2500000 and bufsize 5000000, two seconds at the cap, also where the row has
    // its own. With 0 the row's values stay.
    if (params.maxVideoBitrate != 0) {
        const auto maxrate = static_cast<int64_t>(static_cast<double>(params.maxVideoBitrate) * 1000.0);
        const auto bufsize = static_cast<int64_t>(static_cast<double>(params.maxVideoBitrate) * 2000.0);
        av_dict_set_int(&options, "maxrate", maxrate, 0);
        av_dict_set_int(&options, "bufsize", bufsize, 0);
    }
    const int ret = avcodec_open2(context.get(), codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before the
    // result is checked, on success and failure alike.
    av_dict_free(&options);
    if (ret < 0) {
        fail(failure, __LINE__, "avcodec_open2", ret);
        return nullptr;
    }
    return context;
}

SwsContextPtr openScaler(int inWidth, int inHeight, int outWidth, int outHeight, SetupFailure &failure)
{
    SwsContextPtr scaler = makeScaler({inWidth, inHeight, AV_PIX_FMT_YUV420P},
                                      {outWidth, outHeight, AV_PIX_FMT_YUV420P}, SWS_FAST_BILINEAR);
    // A null pointer is all there is to go by here, so the failure carries code 0.
    if (!scaler)
        failure = {makeFFmpegError(kSourceFile, __LINE__, "swsc create error", "sws_getContext", 0), 0};
    return scaler;
}

FrameWithBufferPtr makePictureFrame(int width, int height, SetupFailure &failure)
{
    FrameWithBufferPtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->pts = 0;
    // Alignment 1 means rows without padding: at 1280 x 720 the line sizes are 1280, 640 and 640,
    // and the planes lie in one block of 1382400 bytes starting at data[0].
    const int ret = av_image_alloc(frame->data, frame->linesize, width, height, AV_PIX_FMT_YUV420P, 1);
    if (ret < 0) {
        // The frame is destroyed on return and must not hold a pointer to a buffer that was not
        // made.
        frame->data[0] = nullptr;
        fail(failure, __LINE__, "av_image_alloc", ret);
        return nullptr;
    }
    return frame;
}

CodecContextPtr openSoundEncoder(const QVEncoderParamContext &params, SetupFailure &failure)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return nullptr;
    // Taken as bits per second without scaling, unlike maxVideoBitrate, which is multiplied by
    // 1000.
    context->bit_rate =
        params.maxAudioBitrate != 0 ? params.maxAudioBitrate : encoderResolution(params.resolution).audioBitrate;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    context->sample_rate = AudioIntake::kSampleRate;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&context->ch_layout, AudioIntake::kChannels);
    const int ret = avcodec_open2(context.get(), codec, nullptr);
    if (ret < 0) {
        fail(failure, __LINE__, "avcodec_open2", ret);
        return nullptr;
    }
    return context;
}

SwrContextPtr openResampler(const AVCodecContext &sound, SetupFailure &failure)
{
    // The output side is copied from the encoder's context rather than repeated here, so both
    // agree on layout, format and rate.
    MadeResampler made = makeResampler(
        {AudioIntake::kChannels, AV_SAMPLE_FMT_S16, AudioIntake::kSampleRate, nullptr},
        {sound.ch_layout.nb_channels, sound.sample_fmt, sound.sample_rate, &sound.ch_layout});
    if (made)
        return std::move(made.resampler);
    // Out of memory is the one way the set-up itself fails; anything else is the initialisation.
    if (made.error == AVERROR(ENOMEM))
        failure = {makeFFmpegError(kSourceFile, __LINE__, "swrc create error", "swr_alloc_set_opts", 0), 0};
    else
        fail(failure, __LINE__, "swr_init", made.error);
    return nullptr;
}

AVFramePtr makeSoundFrame(const AVCodecContext &sound, SetupFailure &failure)
{
    AVFramePtr frame = makeFrame();
    if (!frame)
        return nullptr;
    // av_frame_get_buffer sizes the buffer from format, layout and sample count, so these are set
    // before it: for stereo, two planes with room for 1024 floats each.
    frame->sample_rate = AudioIntake::kSampleRate;
    frame->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&frame->ch_layout, sound.ch_layout.nb_channels);
    frame->nb_samples = AudioIntake::kFrameSize;
    const int ret = av_frame_get_buffer(frame.get(), 0);
    if (ret < 0) {
        fail(failure, __LINE__, "av_frame_get_buffer", ret);
        return nullptr;
    }
    return frame;
}

} // namespace pravelo::media
