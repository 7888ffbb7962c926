#include "media/push/QVEncoder.h"

#include "media/ffmpeg/AudioChannels.h"
#include "platform/Log.h"
#include "media/ffmpeg/MediaReports.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <pthread.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

using qv::ffmpeg::AVFramePtr;
using qv::ffmpeg::FrameWithBufferPtr;

namespace {

constexpr const char *kSourceFile = "QVEncoder.cpp";
constexpr const char *kRecordingMovFlags = "frag_keyframe+empty_moov+dash+global_sidx";

struct ResolutionEntry {
    int width;
    int height;
    std::vector<std::pair<const char *, const char *>> x264;
    int64_t audioBitrate;
    int64_t videoBitrate; // setVideoBitrateByIndex
};

const ResolutionEntry &resolutionEntry(int index)
{
    static const ResolutionEntry table[] = {
        {1920, 1080, {{"preset", "ultrafast"}, {"crf", "18"}, {"maxrate", "8000000"}, {"bufsize", "16000000"}}, 128000,
         1000000},
        {1920, 1080, {{"preset", "ultrafast"}}, 128000, 1200000},
        {1280, 720, {{"preset", "faster"}}, 128000, 700000},
        {864, 486, {{"preset", "fast"}}, 96000, 400000},
        {640, 360, {{"preset", "medium"}}, 96000, 300000},
    };
    static const ResolutionEntry other{0, 0, {}, 96000, 300000};
    return index >= 0 && index <= 4 ? table[index] : other;
}

void sleepForMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Write failures

bool QVWriteFailurePolicy::isFatalCode(int errorCode)
{
    switch (errorCode) {
    case AVERROR_EOF:
    case AVERROR_EXIT:
    case AVERROR_EXTERNAL:
    case AVERROR_INVALIDDATA:
        return true;
    default:
        break;
    }
    // The link or the peer is gone: nothing written after this reaches anyone.
    static constexpr int kDeadConnection[] = {EIO,       ENOMEM,       EACCES,      EPIPE,       ECONNRESET,
                                              ECONNABORTED, ECONNREFUSED, ENOTCONN, ESHUTDOWN,   ETIMEDOUT,
                                              ENETDOWN,  ENETUNREACH,  EHOSTUNREACH};
    return std::any_of(std::begin(kDeadConnection), std::end(kDeadConnection),
                       [errorCode](int e) { return errorCode == AVERROR(e); });
}

bool QVWriteFailurePolicy::onFailure(int errorCode, int64_t nowUs)
{
    if (isFatalCode(errorCode))
        return true;
    if (firstFailureUs_ < 0) {
        firstFailureUs_ = nowUs;
        return false;
    }
    return nowUs - firstFailureUs_ > kTransientLimitUs;
}

// ---------------------------------------------------------------------------------------------
// Construction and callables

QVEncoder::QVEncoder()
    : videoPacket_(qv::ffmpeg::makePacket()), audioPacket_(qv::ffmpeg::makePacket()),
      compositor_(std::make_unique<VideoCompositor>())
{
}

QVEncoder::~QVEncoder()
{
    stop();
    abortRequested_ = true;
    if (worker_.joinable() && !onWorker())
        worker_.join();
    compositor_.reset();
    clearQueues();
    releaseOutput();
    swr_free(&inputConverter_);
}

void QVEncoder::setErrorCallback(ErrorCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    onError_ = std::move(callback);
}

void QVEncoder::clearErrorCallback() { setErrorCallback({}); }

void QVEncoder::setPacketCallback(PacketCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    onPacket_ = std::move(callback);
}

void QVEncoder::clearPacketCallback() { setPacketCallback({}); }

void QVEncoder::setFrameCallback(FrameCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    onFrame_ = std::move(callback);
}

void QVEncoder::clearFrameCallback() { setFrameCallback({}); }

void QVEncoder::setStateCallback(StateCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    onState_ = std::move(callback);
}

void QVEncoder::clearStateCallback() { setStateCallback({}); }

void QVEncoder::setPacketTrace(bool on)
{
    std::lock_guard lock(callbackMutex_);
    packetTrace_ = on;
}

void QVEncoder::setAudioEnabled(bool on)
{
    std::lock_guard lock(callbackMutex_);
    audioEnabled_ = on;
}

void QVEncoder::setVideoEnabled(bool on)
{
    videoEnabled_ = on;
    compositor_->setScreenOpen(on);
}

void QVEncoder::reportText(const std::string &text, int code)
{
    std::lock_guard lock(callbackMutex_);
    if (onError_)
        onError_(text, code);
}

void QVEncoder::reportError(int line, const char *errorApi, int code)
{
    reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, line, qv::ffmpeg::errorDescription(code).c_str(), errorApi,
                                           code),
               code);
}

void QVEncoder::setState(QVConnectState state)
{
    if (connectState_.exchange(state) == state)
        return;
    StateCallback callback;
    {
        std::lock_guard lock(callbackMutex_);
        callback = onState_;
    }
    if (callback)
        callback(state);
}

bool QVEncoder::onWorker() const { return workerId_.load() == std::this_thread::get_id(); }

bool QVEncoder::joinEndedWorker()
{
    if (!worker_.joinable())
        return true;
    {
        std::lock_guard lock(doneMutex_);
        if (!workerDone_)
            return false;
    }
    if (onWorker())
        return false;
    worker_.join();
    workerId_ = std::thread::id{};
    return true;
}

int QVEncoder::ioInterrupt(void *opaque)
{
    auto *encoder = static_cast<QVEncoder *>(opaque);
    if (!encoder)
        return 0;
    if (encoder->abortRequested_.load())
        return 1;
    return encoder->watchdog_.check();
}

template <typename Call>
int QVEncoder::guarded(Call &&call)
{
    watchdog_.start(av_gettime());
    const int ret = call();
    watchdog_.stop();
    return ret;
}

// ---------------------------------------------------------------------------------------------
// Set-up

bool QVEncoder::init(const std::string &url, const QVEncoderParamContext &params, int outputType)
{
    if (!joinEndedWorker()) {
        PV_LOG_WARN("QVEncoder::init: refused while the encoder runs");
        return false;
    }
    initSucceeded_ = false;
    releaseOutput();
    url_ = url;
    outputType_ = outputType;

    if (!initOutput() || !initVideoEncoder(params) || !initScaler(params) || !initVideoFrame())
        return false;
    if (!addStream(videoCodec_))
        return false;
    initVideoProgress(params);
    if (!initAudioEncoder(params) || !initResampler() || !initAudioFrame())
        return false;
    if (!addStream(audioCodec_))
        return false;
    params_ = params;
    initSucceeded_ = true;
    return true;
}

bool QVEncoder::initOutput()
{
    const char *format = nullptr; // a recording's container follows the file name
    if (outputType_ != kOutputRecording)
        format = url_.compare(0, 4, "rist") == 0 ? "mpegts" : "flv";
    const int ret = avformat_alloc_output_context2(&formatContext_, nullptr, format, url_.c_str());
    if (ret < 0 || !formatContext_) {
        reportError(__LINE__, "avformat_alloc_output_context2", ret);
        return false;
    }
    return true;
}

bool QVEncoder::initVideoEncoder(const QVEncoderParamContext &params)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return false;
    videoCodec_ = avcodec_alloc_context3(codec);
    if (!videoCodec_)
        return false;
    const ResolutionEntry &entry = resolutionEntry(params.resolution);
    videoCodec_->width = entry.width;
    videoCodec_->height = entry.height;
    videoCodec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    videoCodec_->time_base = AVRational{1, params.fps};
    videoCodec_->framerate = AVRational{params.fps, 1};
    videoCodec_->gop_size = 2 * params.fps;
    videoCodec_->pix_fmt = AV_PIX_FMT_YUV420P;
    setFps(params.fps);

    AVDictionary *options = nullptr;
    if (videoCodec_->codec_id == AV_CODEC_ID_H264) {
        for (const auto &[key, value] : entry.x264)
            av_dict_set(&options, key, value, 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
    }
    if (params.maxVideoBitrate != 0) {
        const auto maxrate = static_cast<int64_t>(static_cast<double>(params.maxVideoBitrate) * 1000.0);
        const auto bufsize = static_cast<int64_t>(static_cast<double>(params.maxVideoBitrate) * 2000.0);
        av_dict_set_int(&options, "maxrate", maxrate, 0);
        av_dict_set_int(&options, "bufsize", bufsize, 0);
    }
    const int ret = avcodec_open2(videoCodec_, codec, &options);
    av_dict_free(&options);
    if (ret < 0) {
        reportError(__LINE__, "avcodec_open2", ret);
        return false;
    }
    inSize_ = {params.inWidth, params.inHeight};
    outSize_ = {videoCodec_->width, videoCodec_->height};
    videoEnabled_ = params.videoEnable;
    cropOrigin_ = {0, 0};
    cropSize_ = outSize_;
    compositor_->setCropSize(0, 0, outSize_.first, outSize_.second);
    return true;
}

bool QVEncoder::initScaler(const QVEncoderParamContext &params)
{
    sws_freeContext(scaler_);
    scaler_ = qv::ffmpeg::createFastScaler(params.inWidth, params.inHeight, AV_PIX_FMT_YUV420P, outSize_.first,
                                           outSize_.second, AV_PIX_FMT_YUV420P);
    if (!scaler_) {
        reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, __LINE__, "swsc create error", "sws_getContext", 0), 0);
        return false;
    }
    scalerSrcWidth_ = params.inWidth;
    scalerSrcHeight_ = params.inHeight;
    scalerSrcFormat_ = AV_PIX_FMT_YUV420P;
    return true;
}

bool QVEncoder::initVideoFrame()
{
    videoFrame_.reset(av_frame_alloc());
    if (!videoFrame_)
        return false;
    videoFrame_->format = AV_PIX_FMT_YUV420P;
    videoFrame_->width = outSize_.first;
    videoFrame_->height = outSize_.second;
    videoFrame_->pts = 0;
    const int ret = av_image_alloc(videoFrame_->data, videoFrame_->linesize, outSize_.first, outSize_.second,
                                   AV_PIX_FMT_YUV420P, 1);
    if (ret < 0) {
        videoFrame_->data[0] = nullptr;
        videoFrame_.reset();
        reportError(__LINE__, "av_image_alloc", ret);
        return false;
    }
    return true;
}

AVStream *QVEncoder::addStream(AVCodecContext *codec)
{
    AVStream *stream = avformat_new_stream(formatContext_, nullptr);
    if (!stream)
        return nullptr;
    if (avcodec_parameters_from_context(stream->codecpar, codec) < 0)
        return nullptr;
    stream->codecpar->codec_tag = 0;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->time_base = AVRational{1, codec->framerate.num};
        videoStream_ = stream;
        videoStreamIndex_ = stream->index;
    } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
        stream->time_base = AVRational{1, codec->sample_rate};
        codec->time_base = stream->time_base;
        audioStream_ = stream;
        audioStreamIndex_ = stream->index;
    }
    return stream;
}

void QVEncoder::initVideoProgress(const QVEncoderParamContext &params)
{
    VideoParams videoParams;
    videoParams.fps = videoCodec_->framerate.num;
    videoParams.width = params.inWidth;
    videoParams.height = params.inHeight;
    videoParams.outWidth = outSize_.first;
    videoParams.outHeight = outSize_.second;
    compositor_->create(videoParams);
    compositor_->setFrameCallback([this](AVFrame *frame) { onComposedFrame(frame); });
    // A closed screen makes the compositor send black pictures, so the video track never stalls.
    compositor_->setScreenOpen(videoEnabled_.load());
    compositor_->setCropSize(cropOrigin_.first, cropOrigin_.second, cropSize_.first, cropSize_.second);
}

bool QVEncoder::initAudioEncoder(const QVEncoderParamContext &params)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return false;
    audioCodec_ = avcodec_alloc_context3(codec);
    if (!audioCodec_)
        return false;
    audioCodec_->bit_rate =
        params.maxAudioBitrate != 0 ? params.maxAudioBitrate : resolutionEntry(params.resolution).audioBitrate;
    audioCodec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    audioCodec_->sample_rate = kSampleRate;
    audioCodec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&audioCodec_->ch_layout, kChannels);
    const int ret = avcodec_open2(audioCodec_, codec, nullptr);
    if (ret < 0) {
        reportError(__LINE__, "avcodec_open2", ret);
        return false;
    }
    audioEnabled_ = params.audioEnable;
    return true;
}

bool QVEncoder::initResampler()
{
    swr_free(&resampler_);
    AVChannelLayout input;
    av_channel_layout_default(&input, kChannels);
    int ret = swr_alloc_set_opts2(&resampler_, &audioCodec_->ch_layout, audioCodec_->sample_fmt,
                                  audioCodec_->sample_rate, &input, AV_SAMPLE_FMT_S16, kSampleRate, 0, nullptr);
    if (ret < 0 || !resampler_) {
        reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, __LINE__, "swrc create error", "swr_alloc_set_opts", 0), 0);
        return false;
    }
    ret = swr_init(resampler_);
    if (ret < 0) {
        reportError(__LINE__, "swr_init", ret);
        return false;
    }
    return true;
}

bool QVEncoder::initAudioFrame()
{
    audioFrame_ = qv::ffmpeg::makeFrame();
    if (!audioFrame_)
        return false;
    audioFrame_->sample_rate = kSampleRate;
    audioFrame_->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&audioFrame_->ch_layout, audioCodec_->ch_layout.nb_channels);
    audioFrame_->nb_samples = kFrameSize;
    const int ret = av_frame_get_buffer(audioFrame_.get(), 0);
    if (ret < 0) {
        reportError(__LINE__, "av_frame_get_buffer", ret);
        return false;
    }
    return true;
}

void QVEncoder::releaseOutput()
{
    if (formatContext_) {
        if (formatContext_->pb && !(formatContext_->oformat->flags & AVFMT_NOFILE))
            guarded([this] { return avio_closep(&formatContext_->pb); });
        avformat_free_context(formatContext_);
        formatContext_ = nullptr;
    }
    videoStream_ = nullptr;
    audioStream_ = nullptr;
    videoStreamIndex_ = -1;
    audioStreamIndex_ = -1;
    avcodec_free_context(&videoCodec_);
    avcodec_free_context(&audioCodec_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    swr_free(&resampler_);
    videoFrame_.reset();
    audioFrame_.reset();
    av_packet_unref(videoPacket_.get());
    av_packet_unref(audioPacket_.get());
    lastVideoFrame_.reset();
    nextVideoPts_ = 0;
    nextAudioPts_ = 0;
    emptyAudioPolls_ = 0;
    writePolicy_.onSuccess();
}

// ---------------------------------------------------------------------------------------------
// Start, stop, restart

void QVEncoder::failStart(int line, const char *errorApi, int code)
{
    const bool timedOut = watchdog_.isTimedOut();
    setState(QVConnectStateDisconnected);
    if (timedOut)
        reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, line, "blocking timeout...", "IOInterruptCB", 0), 0);
    reportError(line, errorApi, code);
}

bool QVEncoder::start()
{
    if (!joinEndedWorker()) {
        PV_LOG_WARN("QVEncoder::start: the encoder already runs");
        return false;
    }
    if (!initSucceeded_.load() || !formatContext_) {
        PV_LOG_WARN("QVEncoder::start: refused, the last init did not succeed");
        return false;
    }
    abortRequested_ = false;
    opening_ = true;
    watchdog_.setTimeout(ioTimeoutUs_.load());
    formatContext_->interrupt_callback = AVIOInterruptCB{&QVEncoder::ioInterrupt, this};

    if (!(formatContext_->oformat->flags & AVFMT_NOFILE)) {
        const int ret = guarded([this] {
            return avio_open2(&formatContext_->pb, url_.c_str(), AVIO_FLAG_WRITE, &formatContext_->interrupt_callback,
                              nullptr);
        });
        if (ret < 0) {
            opening_ = false;
            failStart(__LINE__, "avio_open", ret);
            return false;
        }
    }
    AVDictionary *options = nullptr;
    if (outputType_ == kOutputRecording) {
        av_dict_set(&options, "movflags", kRecordingMovFlags, 0);
        // Every finished fragment goes to the file at once, so a recording whose process dies keeps
        // everything up to its last fragment.
        formatContext_->flush_packets = 1;
    }
    int ret = guarded([&] { return avformat_write_header(formatContext_, &options); });
    av_dict_free(&options);
    if (ret >= 0 && abortRequested_.load())
        ret = AVERROR_EXIT; // stopped while opening
    if (ret < 0) {
        opening_ = false;
        // The half-made output cannot be started again: the next start needs a new init.
        initSucceeded_ = false;
        failStart(__LINE__, "avformat_write_header", ret);
        abortRequested_ = true; // nothing more to send: close without waiting
        releaseOutput();
        return false;
    }
    opening_ = false;
    setState(QVConnectStateConnected);
    compositor_->start();
    running_ = true;
    writeFailed_ = false;
    // Set before the worker exists, so a stop right after start always ends it.
    workerRunning_ = true;
    {
        std::lock_guard lock(doneMutex_);
        workerDone_ = false;
    }
    try {
        worker_ = std::thread(&QVEncoder::run, this);
    } catch (const std::system_error &error) {
        reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, __LINE__, "thread constructor failed", "start", 0), 0);
        workerRunning_ = false;
        running_ = false;
        {
            std::lock_guard lock(doneMutex_);
            workerDone_ = true;
        }
        compositor_->stop();
        initSucceeded_ = false;
        releaseOutput();
        setState(QVConnectStateDisconnected);
        return false;
    }
    return true;
}

void QVEncoder::stop()
{
    if (opening_.load())
        abortRequested_ = true; // an open or header in progress gives up at once
    if (!running_.load())
        return;
    reportText(qv::ffmpeg::makeDebugInfo(kSourceFile, __LINE__, "stop ready..."), 0);
    compositor_->stop();
    {
        std::lock_guard lock(callbackMutex_);
        workerRunning_ = false;
    }
    if (!onWorker() && worker_.joinable()) {
        // The worker drains and finishes the stream; from now on a call that stalls longer than the
        // grace is cut off, and once the grace is over twice, everything left is abandoned.
        const int64_t graceUs = stopGraceUs_.load();
        watchdog_.setTimeout(std::min(ioTimeoutUs_.load(), graceUs));
        {
            std::unique_lock lock(doneMutex_);
            if (!doneCv_.wait_for(lock, std::chrono::microseconds(2 * graceUs), [this] { return workerDone_; }))
                abortRequested_ = true;
        }
        worker_.join();
        workerId_ = std::thread::id{};
    }
    compositor_->stop();
    clearQueues();
    reportText(qv::ffmpeg::makeDebugInfo(kSourceFile, __LINE__, "stop success..."), 0);
    running_ = false;
}

bool QVEncoder::reStart()
{
    if (state() != QVConnectStateDisconnected)
        return false;
    if (onWorker()) {
        PV_LOG_WARN("QVEncoder::reStart: refused on the encoder's own worker");
        return false;
    }
    if (!joinEndedWorker())
        return false;
    reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, __LINE__, "push stream automatically reconnect...", "reStart", 0),
               0);
    const std::string url = url_;
    const QVEncoderParamContext params = params_;
    const bool initialised = init(url, params, outputType_);
    const bool ok = start() && initialised;
    if (ok) {
        reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, __LINE__, "push stream automatically reconnect successfully...",
                                               "reStart", 0),
                   0);
        setState(QVConnectStateConnected);
    } else {
        reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, __LINE__, "push stream automatically reconnect failed...",
                                               "reStart", 0),
                   0);
        setState(QVConnectStateDisconnected);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Worker

void QVEncoder::run()
{
    workerId_ = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "qv-encoder");
    clearQueues();
    setWindowStart(av_gettime());
    while (workerRunning_.load()) {
        if (videoIsAhead())
            audioTurn();
        else
            videoTurn();
    }
    if (!writeFailed_.load())
        drain();
    finishOutput();
    releaseAfterRun();
}

bool QVEncoder::videoIsAhead() const
{
    return av_compare_ts(nextVideoPts_, videoCodec_->time_base, nextAudioPts_, audioCodec_->time_base) > 0;
}

void QVEncoder::videoTurn()
{
    std::shared_ptr<qv::ffmpeg::QVAVFrame> picture;
    {
        std::lock_guard lock(videoQueueMutex_);
        if (!videoQueue_.empty()) {
            picture = std::move(videoQueue_.front());
            videoQueue_.pop_front();
        }
    }
    if (picture) {
        lastVideoFrame_ = picture;
    } else if (lastVideoFrame_) {
        picture = lastVideoFrame_;
    } else {
        sleepForMs(1);
        return;
    }
    const AVFrame *source = picture->frame;
    if (!source || source->width <= 0 || source->height <= 0)
        return;
    if (!scaler_ || source->width != scalerSrcWidth_ || source->height != scalerSrcHeight_ ||
        source->format != scalerSrcFormat_) {
        sws_freeContext(scaler_);
        scaler_ = qv::ffmpeg::createFastScaler(source->width, source->height,
                                               static_cast<AVPixelFormat>(source->format), outSize_.first,
                                               outSize_.second, AV_PIX_FMT_YUV420P);
        scalerSrcWidth_ = source->width;
        scalerSrcHeight_ = source->height;
        scalerSrcFormat_ = source->format;
        if (!scaler_)
            return;
    }
    const int rows = sws_scale(scaler_, source->data, source->linesize, 0, source->height, videoFrame_->data,
                               videoFrame_->linesize);
    if (rows <= 0)
        return;
    videoFrame_->pts = nextVideoPts_++;
    encodeVideo();
}

void QVEncoder::encodeVideo()
{
    AVPacket *packet = videoPacket_.get();
    av_packet_unref(packet);
    const int ret = avcodec_send_frame(videoCodec_, videoFrame_.get());
    if (ret < 0) {
        reportError(__LINE__, "avcodec_send_frame", ret);
        return;
    }
    while (avcodec_receive_packet(videoCodec_, packet) == 0) {
        av_packet_rescale_ts(packet, videoCodec_->time_base, videoStream_->time_base);
        packet->stream_index = videoStreamIndex_;
        packet->time_base = videoStream_->time_base;
        addPacket(packet->size); // paces the video to the frame rate: may sleep
        tracePacket(packet);
        {
            std::lock_guard lock(callbackMutex_);
            if (onPacket_)
                onPacket_(packet);
            if (onFrame_)
                onFrame_(videoFrame_.get());
        }
        if (writePacket(packet) < 0)
            return;
    }
}

void QVEncoder::audioTurn()
{
    if (audioEnabled_.load()) {
        std::unique_ptr<QVPcmChunk> chunk;
        {
            std::lock_guard lock(audioQueueMutex_);
            if (!audioQueue_.empty()) {
                chunk = std::move(audioQueue_.front());
                audioQueue_.pop_front();
            }
        }
        if (chunk) {
            emptyAudioPolls_ = 0;
            const int ret = av_frame_make_writable(audioFrame_.get());
            if (ret < 0) {
                reportError(__LINE__, "av_frame_make_writable", ret);
                return;
            }
            const uint8_t *input[1] = {chunk->data.data()};
            const int inputSamples = chunk->size / (kChannels * av_get_bytes_per_sample(AV_SAMPLE_FMT_S16));
            const int converted = swr_convert(resampler_, audioFrame_->data, kFrameSize, input, inputSamples);
            if (converted <= 0)
                return;
            // The AAC encoder takes whole frames: a short conversion is padded with silence.
            if (converted < kFrameSize)
                av_samples_set_silence(audioFrame_->data, converted, kFrameSize - converted, kChannels,
                                       AV_SAMPLE_FMT_FLTP);
            audioFrame_->pts = av_rescale_q(nextAudioPts_, AVRational{1, kSampleRate}, audioCodec_->time_base);
            nextAudioPts_ += kFrameSize;
            encodeAudio();
            return;
        }
        if (emptyAudioPolls_ < 3) {
            ++emptyAudioPolls_;
            sleepForMs(1'000'000 / kSampleRate);
            return;
        }
    }
    encodeSilence();
}

void QVEncoder::encodeSilence()
{
    const int ret = av_frame_make_writable(audioFrame_.get());
    if (ret < 0) {
        reportError(__LINE__, "av_frame_make_writable", ret);
        return;
    }
    av_samples_set_silence(audioFrame_->data, 0, kFrameSize, kChannels, AV_SAMPLE_FMT_FLTP);
    audioFrame_->pts = av_rescale_q(nextAudioPts_, AVRational{1, kSampleRate}, audioCodec_->time_base);
    nextAudioPts_ += kFrameSize;
    encodeAudio();
}

void QVEncoder::encodeAudio()
{
    AVPacket *packet = audioPacket_.get();
    av_packet_unref(packet);
    const int ret = avcodec_send_frame(audioCodec_, audioFrame_.get());
    if (ret < 0) {
        reportError(__LINE__, "avcodec_send_frame", ret);
        return;
    }
    while (avcodec_receive_packet(audioCodec_, packet) == 0) {
        av_packet_rescale_ts(packet, audioCodec_->time_base, audioStream_->time_base);
        packet->stream_index = audioStreamIndex_;
        packet->time_base = audioStream_->time_base;
        tracePacket(packet);
        {
            std::lock_guard lock(callbackMutex_);
            if (onPacket_)
                onPacket_(packet);
        }
        if (writePacket(packet) < 0)
            return;
    }
}

int QVEncoder::writePacket(AVPacket *packet)
{
    const int ret = guarded([&] { return av_interleaved_write_frame(formatContext_, packet); });
    if (ret >= 0) {
        writePolicy_.onSuccess();
        return ret;
    }
    if (writePolicy_.onFailure(ret, av_gettime())) {
        workerRunning_ = false;
        writeFailed_ = true;
    } else {
        sleepForMs(1);
    }
    reportError(__LINE__, "av_interleaved_write_frame", ret);
    return ret;
}

void QVEncoder::tracePacket(const AVPacket *packet)
{
    if (!packetTrace_.load())
        return;
    const int kind = packet->stream_index == 0 ? qv::ffmpeg::kPacketKindVideo : qv::ffmpeg::kPacketKindAudio;
    const AVRational timeBase = formatContext_->streams[packet->stream_index]->time_base;
    reportText(qv::ffmpeg::makePacketInfo(kind, qv::ffmpeg::packetValueTexts(*packet, timeBase)), 0);
}

void QVEncoder::drain()
{
    if (!audioEnabled_.load()) {
        std::lock_guard lock(audioQueueMutex_);
        audioQueue_.clear();
    }
    if (!videoEnabled_.load()) {
        std::lock_guard lock(videoQueueMutex_);
        videoQueue_.clear();
    }
    while (!writeFailed_.load()) {
        const bool videoEmpty = queuedPictures() == 0;
        const bool audioEmpty = queuedChunks() == 0;
        if (videoEmpty && audioEmpty)
            break;
        const bool ahead = videoIsAhead();
        if ((!ahead && !videoEmpty) || (ahead && audioEmpty))
            videoTurn();
        else
            audioTurn();
    }
}

void QVEncoder::finishOutput()
{
    const int ret = guarded([this] { return av_write_trailer(formatContext_); });
    if (ret < 0)
        reportError(__LINE__, "av_write_trailer", ret);
    if (!(formatContext_->oformat->flags & AVFMT_NOFILE))
        guarded([this] { return avio_closep(&formatContext_->pb); });
}

void QVEncoder::releaseAfterRun()
{
    releaseOutput();
    initSucceeded_ = false;
    {
        std::lock_guard lock(doneMutex_);
        workerDone_ = true;
    }
    doneCv_.notify_all();
    if (writeFailed_.exchange(false))
        setState(QVConnectStateLost);
    setState(QVConnectStateDisconnected);
}

// ---------------------------------------------------------------------------------------------
// Input

void QVEncoder::enqueueVideoFrame(AVFrame *frame)
{
    if (videoEnabled_.load() && running_.load() && workerRunning_.load())
        compositor_->pushFrame(frame);
    else
        qv::ffmpeg::freeFrameWithBuffer(frame);
}

void QVEncoder::onComposedFrame(AVFrame *frame)
{
    FrameWithBufferPtr given(frame);
    if (!frame)
        return;
    // The compositor's pictures own one plain picture block: kept as they are. Anything else is
    // copied into one.
    AVFrame *kept = frame->buf[0] ? qv::ffmpeg::copyAVFrame(frame) : given.release();
    if (!kept)
        return;
    auto holder = std::make_shared<qv::ffmpeg::QVAVFrame>(kept, qv::ffmpeg::QVAVFrame::kOwnsImage);
    std::lock_guard lock(videoQueueMutex_);
    while (static_cast<int>(videoQueue_.size()) >= kMaxQueuedPictures)
        videoQueue_.pop_front();
    videoQueue_.push_back(std::move(holder));
}

const AVFrame *QVEncoder::usableAudio(const AVFrame *frame, AVFramePtr &converted, std::string &why)
{
    const int channels = qv::ffmpeg::frameChannelCount(frame);
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int bytesPerSample = av_get_bytes_per_sample(format);
    if (frame->nb_samples <= 0 || bytesPerSample <= 0 || channels < 1 || channels > 8 || frame->sample_rate < 8000 ||
        frame->sample_rate > 384000) {
        why = "unusable audio frame: format, channels, rate or samples out of range";
        return nullptr;
    }
    const bool planar = av_sample_fmt_is_planar(format);
    const int64_t planeBytes = static_cast<int64_t>(frame->nb_samples) * bytesPerSample * (planar ? 1 : channels);
    const int planes = planar ? channels : 1;
    bool buffersOk = frame->extended_data && frame->linesize[0] >= planeBytes;
    for (int i = 0; buffersOk && i < planes; ++i)
        buffersOk = frame->extended_data[i] != nullptr;
    if (buffersOk && frame->buf[0] && !planar)
        buffersOk = static_cast<int64_t>(frame->buf[0]->size) >= planeBytes;
    if (!buffersOk) {
        why = "audio frame buffer smaller than its samples";
        return nullptr;
    }
    if (format == AV_SAMPLE_FMT_S16 && channels == kChannels && frame->sample_rate == kSampleRate)
        return frame;

    if (!inputConverter_ || format != inputFormat_ || frame->sample_rate != inputRate_ || channels != inputChannels_) {
        swr_free(&inputConverter_);
        AVChannelLayout inputLayout;
        if (frame->ch_layout.nb_channels == channels && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&inputLayout, &frame->ch_layout);
        else
            av_channel_layout_default(&inputLayout, channels);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        int ret = swr_alloc_set_opts2(&inputConverter_, &stereo, AV_SAMPLE_FMT_S16, kSampleRate, &inputLayout, format,
                                      frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        if (ret >= 0)
            ret = swr_init(inputConverter_);
        if (ret < 0) {
            swr_free(&inputConverter_);
            why = "cannot convert the audio frame: " + qv::ffmpeg::errorDescription(ret);
            return nullptr;
        }
        inputFormat_ = format;
        inputRate_ = frame->sample_rate;
        inputChannels_ = channels;
    }
    const int capacity = swr_get_out_samples(inputConverter_, frame->nb_samples);
    if (capacity <= 0)
        return nullptr; // the converter keeps these samples for the next frame
    converted = qv::ffmpeg::makeFrame();
    converted->format = AV_SAMPLE_FMT_S16;
    converted->sample_rate = kSampleRate;
    av_channel_layout_default(&converted->ch_layout, kChannels);
    converted->nb_samples = capacity;
    if (av_frame_get_buffer(converted.get(), 0) < 0) {
        why = "out of memory converting an audio frame";
        return nullptr;
    }
    const int samples = swr_convert(inputConverter_, converted->data, capacity,
                                    const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (samples < 0) {
        why = "swr_convert failed: " + qv::ffmpeg::errorDescription(samples);
        return nullptr;
    }
    if (samples == 0)
        return nullptr;
    converted->nb_samples = samples;
    return converted.get();
}

void QVEncoder::reportAudioDrop(const std::string &why)
{
    PV_LOG_WARN("QVEncoder::enqueueAudioFrame: dropped: {}", why);
    reportText(qv::ffmpeg::makeFFmpegError(kSourceFile, __LINE__, why.c_str(), "enqueueAudioFrame", AVERROR(EINVAL)),
               AVERROR(EINVAL));
}

void QVEncoder::enqueueAudioFrame(AVFrame *frame)
{
    FrameWithBufferPtr owned(frame);
    if (!frame || !(audioEnabled_.load() && running_.load() && workerRunning_.load()))
        return;
    std::string dropped;
    {
        std::lock_guard lock(audioInputMutex_);
        AVFramePtr converted;
        std::string why;
        const AVFrame *usable = usableAudio(frame, converted, why);
        if (!usable) {
            // One report per run of unusable frames.
            if (!why.empty() && !dropReported_) {
                dropReported_ = true;
                dropped = why;
            }
        } else {
            dropReported_ = false;
            if (fifo_.push(usable) == 0) {
                if (!fifoFrame_) {
                    fifoFrame_.reset(av_frame_alloc());
                    fifoFrame_->sample_rate = kSampleRate;
                    fifoFrame_->nb_samples = kFrameSize;
                    fifoFrame_->format = AV_SAMPLE_FMT_S16;
                    av_channel_layout_default(&fifoFrame_->ch_layout, kChannels);
                    if (av_samples_alloc(fifoFrame_->data, fifoFrame_->linesize, kChannels, kFrameSize,
                                         AV_SAMPLE_FMT_S16, 1) < 0) {
                        fifoFrame_->data[0] = nullptr;
                        fifoFrame_.reset();
                    }
                }
                // More than one chunk's worth: the last full chunk waits until more sound arrives.
                while (fifoFrame_ && fifo_.available() > kFrameSize) {
                    if (fifo_.read(kFrameSize, fifoFrame_.get()) < 0)
                        break;
                    auto chunk = std::make_unique<QVPcmChunk>(
                        fifoFrame_->data[0], kFrameSize * kChannels * av_get_bytes_per_sample(AV_SAMPLE_FMT_S16));
                    std::lock_guard queueLock(audioQueueMutex_);
                    while (static_cast<int>(audioQueue_.size()) >= kMaxQueuedChunks)
                        audioQueue_.pop_front();
                    audioQueue_.push_back(std::move(chunk));
                }
            }
        }
    }
    if (!dropped.empty())
        reportAudioDrop(dropped);
}

void QVEncoder::clearQueues()
{
    {
        std::lock_guard lock(videoQueueMutex_);
        videoQueue_.clear();
    }
    std::lock_guard lock(audioQueueMutex_);
    audioQueue_.clear();
}

int QVEncoder::queuedPictures() const
{
    std::lock_guard lock(videoQueueMutex_);
    return static_cast<int>(videoQueue_.size());
}

int QVEncoder::queuedChunks() const
{
    std::lock_guard lock(audioQueueMutex_);
    return static_cast<int>(audioQueue_.size());
}

// ---------------------------------------------------------------------------------------------
// Settings kept with the class

std::pair<int, int> QVEncoder::resolutionSize(int index) const
{
    if (!videoCodec_)
        return {0, 0};
    const ResolutionEntry &entry = resolutionEntry(index);
    return {entry.width, entry.height};
}

void QVEncoder::setVideoBitrateByIndex(int index)
{
    if (!videoCodec_ || running_.load())
        return;
    videoCodec_->bit_rate = resolutionEntry(index).videoBitrate;
}

void QVEncoder::setAudioBitrateByIndex(int index, int64_t bitrate)
{
    if (!audioCodec_ || running_.load())
        return;
    audioCodec_->bit_rate = bitrate != 0 ? bitrate : resolutionEntry(index).audioBitrate;
}

void QVEncoder::setCrop(std::pair<int, int> origin, std::pair<int, int> size)
{
    cropOrigin_ = origin;
    cropSize_ = size;
    compositor_->setCropSize(origin.first, origin.second, size.first, size.second);
}

std::pair<std::pair<int, int>, std::pair<int, int>> QVEncoder::crop() const { return {cropOrigin_, cropSize_}; }

void QVEncoder::addImageOverlay(const QVBaseOverlayContext &context) { compositor_->addImageOverlay(context); }
void QVEncoder::updateImageOverlay(const QVBaseOverlayContext &context) { compositor_->updateImageOverlay(context); }
void QVEncoder::addVideoOverlay(const QVBaseOverlayContext &context) { compositor_->addVideoOverlay(context); }
void QVEncoder::updateVideoOverlay(QVBaseOverlayContext &context) { compositor_->updateVideoOverlay(context); }
void QVEncoder::removeOverlay(int32_t uid) { compositor_->removeOverlay(uid); }

// ---------------------------------------------------------------------------------------------

namespace qv::ffmpeg {

AVFrame *copyAudioFrame(const AVFrame *frame)
{
    if (!frame)
        return nullptr;
    AVFramePtr copy = makeFrame();
    if (!copy || av_channel_layout_copy(&copy->ch_layout, &frame->ch_layout) < 0)
        return nullptr;
    copy->nb_samples = frame->nb_samples;
    copy->format = frame->format;
    copy->sample_rate = frame->sample_rate;
    copy->time_base = frame->time_base;
    copy->pts = frame->pts;
    if (av_frame_get_buffer(copy.get(), 1) < 0 || av_frame_copy(copy.get(), frame) < 0)
        return nullptr;
    return copy.release();
}

int audioFrameByteSize(const AVFrame *frame)
{
    if (!frame)
        return 0;
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
    return bytes > 0 ? frameChannelCount(frame) * frame->nb_samples * bytes : 0;
}

} // namespace qv::ffmpeg
