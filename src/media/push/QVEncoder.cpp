#include "media/push/QVEncoder.h"

#include "media/ffmpeg/AudioChannels.h"
#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/MediaReports.h"
#include "platform/Log.h"
#include "platform/PictureMemory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

namespace {

constexpr const char *kSourceFile = "QVEncoder.cpp";
constexpr const char *kWorkerName = "encoder-worker";

// The camera's time of a frame in seconds, when it carries one.
std::optional<double> sourceSecondsOf(const AVFrame *frame)
{
    if (!frame || frame->pts == AV_NOPTS_VALUE || frame->time_base.num <= 0 || frame->time_base.den <= 0)
        return std::nullopt;
    return static_cast<double>(frame->pts) * av_q2d(frame->time_base);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and reports

QVEncoder::QVEncoder()
    : videoPacket_(makePacket()), audioPacket_(makePacket()),
      compositor_(std::make_unique<VideoCompositor>())
{
}

QVEncoder::~QVEncoder()
{
    stop();
    output_.abort();
    if (worker_ && !onWorker())
        worker_->join();
    compositor_.reset();
    clearQueues();
    releaseOutput();
}

bool QVEncoder::isRunning() const
{
    return lifecycle_.isAnyOf({Phase::Running, Phase::Stopping, Phase::Failed, Phase::Ended});
}

void QVEncoder::setVideoEnabled(bool on)
{
    videoEnabled_ = on;
    compositor_->setScreenOpen(on);
}

void QVEncoder::reportText(const std::string &text, int code) { onError_.call(text, code); }

void QVEncoder::reportError(int line, const char *errorApi, int code)
{
    reportText(makeFFmpegError(kSourceFile, line, errorDescription(code).c_str(), errorApi,
                                           code),
               code);
}

bool QVEncoder::onWorker() const { return workerId_.load() == std::this_thread::get_id(); }

bool QVEncoder::joinEndedWorker()
{
    if (lifecycle_.isAnyOf({Phase::Idle, Phase::Ready}))
        return true;
    if (!lifecycle_.is(Phase::Ended) || onWorker())
        return false;
    if (worker_) {
        worker_->join();
        worker_.reset();
    }
    workerId_ = std::thread::id{};
    lifecycle_.move(Phase::Ended, Phase::Idle);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Set-up

bool QVEncoder::init(const std::string &url, const QVEncoderParamContext &params, int outputType)
{
    if (!joinEndedWorker()) {
        PV_LOG_WARN("QVEncoder::init: refused while the encoder runs");
        return false;
    }
    lifecycle_.move(Phase::Ready, Phase::Idle);
    initSeconds_ = EncoderPacing::steadySeconds();
    releaseOutput();
    url_ = url;
    outputType_ = outputType;

    if (!initOutput() || !initVideoEncoder(params) || !initScaler(params) || !initVideoFrame())
        return false;
    if (!addStream(videoCodec_.get()))
        return false;
    initVideoProgress(params);
    if (!initAudioEncoder(params) || !initResampler() || !initAudioFrame())
        return false;
    if (!addStream(audioCodec_.get()))
        return false;
    params_ = params;
    return lifecycle_.move(Phase::Idle, Phase::Ready);
}

bool QVEncoder::initOutput()
{
    if (outputType_ == kOutputPackets)
        return true;
    // A recording's container follows the file name.
    const char *format =
        outputType_ == kOutputRecording ? nullptr : MuxerOutput::pushContainerFor(url_);
    const int ret = output_.create(url_, format);
    output_.setInterleaved(outputType_ == kOutputRecording);
    if (ret < 0 || !output_.context()) {
        reportError(__LINE__, "avformat_alloc_output_context2", ret);
        return false;
    }
    return true;
}

bool QVEncoder::initVideoEncoder(const QVEncoderParamContext &params)
{
    SetupFailure failure;
    videoCodec_ = openVideoEncoder(params, failure);
    if (!videoCodec_)
        return reportSetupFailure(failure);
    setFps(params.fps);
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
    SetupFailure failure;
    scaler_ = openScaler(params.inWidth, params.inHeight, outSize_.first, outSize_.second, failure);
    if (!scaler_)
        return reportSetupFailure(failure);
    scalerSrcWidth_ = params.inWidth;
    scalerSrcHeight_ = params.inHeight;
    scalerSrcFormat_ = AV_PIX_FMT_YUV420P;
    return true;
}

bool QVEncoder::initVideoFrame()
{
    SetupFailure failure;
    videoFrame_ = makePictureFrame(outSize_.first, outSize_.second, failure);
    return videoFrame_ ? true : reportSetupFailure(failure);
}

bool QVEncoder::addStream(AVCodecContext *codec)
{
    const bool video = codec->codec_type == AVMEDIA_TYPE_VIDEO;
    int index = video ? 0 : 1;
    AVRational timeBase = video ? AVRational{1, codec->framerate.num} : AVRational{1, codec->sample_rate};
    if (outputType_ != kOutputPackets) {
        const AVStream *stream = output_.addStream(codec);
        if (!stream)
            return false;
        index = stream->index;
        timeBase = stream->time_base;
    }
    if (video) {
        videoStreamIndex_ = index;
    } else {
        codec->time_base = timeBase;
        audioStreamIndex_ = index;
    }
    return true;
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
    SetupFailure failure;
    audioCodec_ = openSoundEncoder(params, failure);
    if (!audioCodec_)
        return reportSetupFailure(failure);
    audioEnabled_ = params.audioEnable;
    return true;
}

bool QVEncoder::initResampler()
{
    SetupFailure failure;
    resampler_ = openResampler(*audioCodec_, failure);
    return resampler_ ? true : reportSetupFailure(failure);
}

bool QVEncoder::initAudioFrame()
{
    SetupFailure failure;
    audioFrame_ = makeSoundFrame(*audioCodec_, failure);
    return audioFrame_ ? true : reportSetupFailure(failure);
}

bool QVEncoder::reportSetupFailure(const SetupFailure &failure)
{
    if (!failure.report.empty())
        reportText(failure.report, failure.code);
    return false;
}

void QVEncoder::releaseOutput()
{
    output_.release();
    videoStreamIndex_ = -1;
    audioStreamIndex_ = -1;
    videoCodec_.reset();
    audioCodec_.reset();
    scaler_.reset();
    resampler_.reset();
    videoFrame_.reset();
    audioFrame_.reset();
    av_packet_unref(videoPacket_.get());
    av_packet_unref(audioPacket_.get());
    lastVideoFrame_.reset();
    writePolicy_.onSuccess();
}

// ---------------------------------------------------------------------------------------------
// Start, stop, restart

void QVEncoder::failStart(int line, const char *errorApi, int code)
{
    const bool timedOut = output_.timedOut();
    state_.change(QVConnectStateDisconnected);
    if (timedOut)
        reportText(makeFFmpegError(kSourceFile, line, "blocking timeout...", "IOInterruptCB", 0), 0);
    reportError(line, errorApi, code);
}

bool QVEncoder::start()
{
    if (!joinEndedWorker()) {
        PV_LOG_WARN("QVEncoder::start: the encoder already runs");
        return false;
    }
    // Cleared before the phase says "opening", so a stop from now on is never lost.
    output_.clearAbort();
    if (!lifecycle_.move(Phase::Ready, Phase::Opening)) {
        PV_LOG_WARN("QVEncoder::start: refused, the last init did not succeed");
        return false;
    }
    if (outputType_ != kOutputPackets) {
        output_.setTimeout(ioTimeoutUs_.load());
        AVDictionary *options = nullptr;
        if (outputType_ == kOutputRecording) {
            av_dict_set(&options, "movflags", MuxerOutput::kRecordingMovFlags, 0);
            // Every finished fragment goes to the file at once, so a recording whose process dies
            // keeps everything up to its last fragment.
            output_.context()->flush_packets = 1;
        }
        MuxerOutput::OpenResult opened = output_.open(&options);
        av_dict_free(&options);
        if (!opened && opened.failedApi == std::string("avio_open")) {
            lifecycle_.move(Phase::Opening, Phase::Ready);
            failStart(__LINE__, "avio_open", opened.code);
            return false;
        }
        if (opened && output_.isAborted())
            opened.code = AVERROR_EXIT; // stopped while opening
        if (!opened) {
            // The half-made output cannot be started again: the next start needs a new init.
            failStart(__LINE__, "avformat_write_header", opened.code);
            output_.abort(); // nothing more to send: close without waiting
            releaseOutput();
            lifecycle_.move(Phase::Opening, Phase::Idle);
            return false;
        }
    }
    pacing_.reset(videoCodec_->time_base, audioCodec_->time_base, kSampleRate);
    startedSeconds_ = EncoderPacing::steadySeconds();
    silenceChunks_ = 0;
    silenceRunChunks_ = 0;
    lipSync_.reset();
    lipSyncChunks_ = 0;
    placement_.reset();
    lateRunChunks_ = 0;
    beforeStartChunks_ = 0;
    keyCarried_ = false;
    behindTold_ = false;
    // Emptied before the encoder takes input: what arrives from now until the worker is up
    // belongs in this stream (at a recording cut, the first pictures of the new file).
    clearQueues();
    // Running before the worker exists, so a stop right after start always ends it.
    lifecycle_.move(Phase::Opening, Phase::Running);
    state_.change(QVConnectStateConnected);
    compositor_->start();
    worker_ = std::make_unique<QVFFThread>([this] { run(); });
    worker_->setName(kWorkerName);
    if (!worker_->start()) {
        reportText(makeFFmpegError(kSourceFile, __LINE__, "thread constructor failed", "start", 0), 0);
        worker_.reset();
        compositor_->stop();
        releaseOutput();
        lifecycle_.move(Phase::Running, Phase::Idle);
        state_.change(QVConnectStateDisconnected);
        return false;
    }
    return true;
}

void QVEncoder::stop()
{
    if (lifecycle_.is(Phase::Opening))
        output_.abort(); // an open or header in progress gives up at once
    if (!isRunning())
        return;
    reportText(makeDebugInfo(kSourceFile, __LINE__, "stop ready..."), 0);
    compositor_->stop();
    lifecycle_.move(Phase::Running, Phase::Stopping);
    if (!onWorker() && worker_) {
        // The worker drains and finishes the stream; from now on a call that stalls longer than the
        // grace is cut off, and once the grace is over twice, everything left is abandoned.
        const int64_t graceUs = stopGraceUs_.load();
        output_.limitBlocking(std::min(ioTimeoutUs_.load(), graceUs));
        if (!lifecycle_.waitWhileIn({Phase::Running, Phase::Stopping, Phase::Failed},
                                    std::chrono::microseconds(2 * graceUs)))
            output_.abort();
        worker_->join();
        worker_.reset();
        workerId_ = std::thread::id{};
        lifecycle_.move(Phase::Ended, Phase::Idle);
    }
    compositor_->stop();
    clearQueues();
    reportText(makeDebugInfo(kSourceFile, __LINE__, "stop success..."), 0);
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
    reportText(makeFFmpegError(kSourceFile, __LINE__, "push stream automatically reconnect...", "reStart", 0),
               0);
    const std::string url = url_;
    const QVEncoderParamContext params = params_;
    const bool initialised = init(url, params, outputType_);
    const bool ok = start() && initialised;
    if (ok) {
        reportText(makeFFmpegError(kSourceFile, __LINE__, "push stream automatically reconnect successfully...",
                                               "reStart", 0),
                   0);
        state_.change(QVConnectStateConnected);
    } else {
        reportText(makeFFmpegError(kSourceFile, __LINE__, "push stream automatically reconnect failed...",
                                               "reStart", 0),
                   0);
        state_.change(QVConnectStateDisconnected);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Worker

void QVEncoder::run()
{
    workerId_ = std::this_thread::get_id();
    setWindowStart(av_gettime());
    firstPictureSeconds_.reset();
    while (lifecycle_.is(Phase::Running)) {
        if (pacing_.nextTurn(queuedPictures(), static_cast<int64_t>(intake_.queued()) * kFrameSize) ==
            EncoderPacing::Turn::Audio)
            audioTurn();
        else
            videoTurn();
    }
    const double stoppedSeconds = EncoderPacing::steadySeconds();
    if (!lifecycle_.is(Phase::Failed)) {
        drain(stoppedSeconds);
        flushCodecs();
    }
    if (firstPictureSeconds_)
        PV_LOG_INFO("QVEncoder: {:.3f} s of pictures and {:.3f} s of sound for the {:.3f} s from the first picture "
                    "to the stop",
                    static_cast<double>(pacing_.videoPts()) * av_q2d(videoCodec_->time_base),
                    static_cast<double>(pacing_.audioSamples()) / kSampleRate, stoppedSeconds - *firstPictureSeconds_);
    // What a run left out of its sound, for a log read after a recording that sounds broken.
    int64_t overflowedPictures = 0;
    {
        std::lock_guard lock(videoQueueMutex_);
        overflowedPictures = overflowedPictures_;
    }
    PV_LOG_INFO("QVEncoder: {} picture slots ({} of them skipped after stalls; {} pictures left out for coming "
                "early, {} let go from a full queue), {} sound chunks ({} of them silence for sound that came too "
                "late or not at all, {} more let go unencoded, {} let go to keep the sound beside its pictures)",
                pacing_.videoPts(), pacing_.skippedSlots(), pacing_.earlyPictures(), overflowedPictures,
                pacing_.audioSamples() / kFrameSize, silenceChunks_, intake_.overflowed(), lipSyncChunks_);
    finishOutput();
    releaseAfterRun();
    platform::releaseFreedPictureMemory();
}

void QVEncoder::videoTurn()
{
    std::optional<QueuedPicture> queued;
    EncoderPacing::PictureStep step = EncoderPacing::PictureStep::Wait;
    std::optional<double> nextArrival; // of the oldest picture waiting
    std::optional<double> nextSource;  // its camera's time
    {
        std::lock_guard lock(videoQueueMutex_);
        if (!videoQueue_.empty()) {
            nextArrival = videoQueue_.front().arrivalSeconds;
            nextSource = sourceSecondsOf(videoQueue_.front().picture->frame);
        }
        step = pacing_.pictureStep(nextArrival, static_cast<int>(videoQueue_.size()), lastVideoFrame_ != nullptr,
                                   nextSource);
        if (step == EncoderPacing::PictureStep::Take || step == EncoderPacing::PictureStep::LeaveOut) {
            queued = std::move(videoQueue_.front());
            videoQueue_.pop_front();
        }
    }
    switch (step) {
    case EncoderPacing::PictureStep::Take: {
        const AVFrame *source = queued->picture->frame;
        if (!source || source->width <= 0 || source->height <= 0)
            return;
        const bool key = keyCarried_ || source->pict_type == AV_PICTURE_TYPE_I;
        keyCarried_ = false;
        if (!pacing_.started()) {
            firstPictureSeconds_ = queued->arrivalSeconds;
            PV_LOG_INFO("QVEncoder: the stream's time line begins with its first picture, {:.3f} s after the set-up "
                        "began ({:.3f} s after the start)",
                        queued->arrivalSeconds - initSeconds_, queued->arrivalSeconds - startedSeconds_);
        }
        const std::optional<double> sourceSeconds = sourceSecondsOf(source);
        const EncoderPacing::PictureSlot taken = pacing_.takePictureSlot(queued->arrivalSeconds, sourceSeconds);
        // The camera's missing moments show the picture before them.
        for (int64_t before = taken.repeats; before > 0 && lastVideoFrame_; --before)
            encodePicture(lastVideoFrame_, taken.pts - before, AV_PICTURE_TYPE_NONE);
        lastVideoFrame_ = queued->picture;
        placement_.pictureTaken(sourceSeconds, static_cast<double>(taken.pts) * av_q2d(videoCodec_->time_base));
        encodePicture(queued->picture, taken.pts, key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE);
        return;
    }
    case EncoderPacing::PictureStep::LeaveOut:
        // Its key mark goes to the next picture encoded.
        keyCarried_ = keyCarried_ || (queued->picture->frame && queued->picture->frame->pict_type == AV_PICTURE_TYPE_I);
        pacing_.leaveOutEarly();
        return;
    case EncoderPacing::PictureStep::Repeat:
        // A picture shown again is never a key picture of its own.
        encodePicture(lastVideoFrame_,
                      pacing_.takeRepeatSlot(nextArrival.value_or(pacing_.nowSeconds()),
                                             static_cast<int64_t>(intake_.queued()) * kFrameSize),
                      AV_PICTURE_TYPE_NONE);
        return;
    case EncoderPacing::PictureStep::Wait:
        pacing_.waitForPicture();
        return;
    }
}

void QVEncoder::encodePicture(const std::shared_ptr<QVAVFrame> &picture, int64_t pts, AVPictureType type)
{
    const AVFrame *source = picture->frame;
    if (source->width == outSize_.first && source->height == outSize_.second &&
        source->format == AV_PIX_FMT_YUV420P) {
        // Already the output's size and format: the scaler would only copy it, and the codec would
        // copy a plain picture block once more. A reference over the queued picture goes in instead.
        if (AVFramePtr shell = referenceOver(picture)) {
            shell->pts = pts;
            shell->pict_type = type;
            encodeVideo(shell.get());
            return;
        }
    }
    if (!scaler_ || source->width != scalerSrcWidth_ || source->height != scalerSrcHeight_ ||
        source->format != scalerSrcFormat_) {
        scaler_ = makeScaler(
            {source->width, source->height, static_cast<AVPixelFormat>(source->format)},
            {outSize_.first, outSize_.second, AV_PIX_FMT_YUV420P}, SWS_FAST_BILINEAR);
        scalerSrcWidth_ = source->width;
        scalerSrcHeight_ = source->height;
        scalerSrcFormat_ = source->format;
        if (!scaler_)
            return;
    }
    const int rows = sws_scale(scaler_.get(), source->data, source->linesize, 0, source->height, videoFrame_->data,
                               videoFrame_->linesize);
    if (rows <= 0)
        return;
    videoFrame_->pts = pts;
    videoFrame_->pict_type = type;
    encodeVideo(videoFrame_.get());
}

AVFramePtr QVEncoder::referenceOver(const std::shared_ptr<QVAVFrame> &picture)
{
    const AVFrame *source = picture->frame;
    // The buffer keeps the picture alive for as long as the codec holds the frame.
    auto *keeper = new std::shared_ptr<QVAVFrame>(picture);
    AVBufferRef *buffer = av_buffer_create(
        source->data[0], static_cast<size_t>(source->linesize[0]) * static_cast<size_t>(source->height),
        [](void *opaque, uint8_t *) { delete static_cast<std::shared_ptr<QVAVFrame> *>(opaque); }, keeper,
        AV_BUFFER_FLAG_READONLY);
    if (!buffer) {
        delete keeper;
        return {};
    }
    AVFramePtr shell = makeFrame();
    if (!shell) {
        av_buffer_unref(&buffer);
        return {};
    }
    shell->buf[0] = buffer;
    for (int plane = 0; plane < 3; ++plane) {
        shell->data[plane] = source->data[plane];
        shell->linesize[plane] = source->linesize[plane];
    }
    shell->width = source->width;
    shell->height = source->height;
    shell->format = source->format;
    return shell;
}

void *QVEncoder::requestedKeyMark()
{
    static char mark;
    return &mark;
}

bool QVEncoder::isRequestedKey(const AVPacket *packet)
{
    return packet && packet->stream_index == 0 && (packet->flags & AV_PKT_FLAG_KEY) &&
           packet->opaque == requestedKeyMark();
}

AVRational QVEncoder::packetTimeBase(int streamIndex) const
{
    if (const AVFormatContext *context = output_.context())
        return context->streams[streamIndex]->time_base;
    return streamIndex == videoStreamIndex_ ? videoCodec_->time_base : audioCodec_->time_base;
}

void QVEncoder::checkBehind()
{
    if (behindTold_)
        return;
    // What a worker that cannot keep up costs: the slots it left out, and the pictures the full
    // queue let go while it was away (those that waited keep their moments and fill slots).
    int64_t overflowed = 0;
    {
        std::lock_guard lock(videoQueueMutex_);
        overflowed = overflowedPictures_;
    }
    const int64_t lost = pacing_.skippedSlots() + overflowed;
    if (static_cast<double>(lost) * av_q2d(videoCodec_->time_base) < kBehindSeconds)
        return;
    behindTold_ = true;
    PV_LOG_WARN("QVEncoder: the machine does not keep up: {} picture slots left out and {} pictures let go "
                "from a full queue so far",
                pacing_.skippedSlots(), overflowed);
    onBehind_.call();
}

void QVEncoder::encodeVideo(const AVFrame *input)
{
    checkBehind();
    AVPacket *packet = videoPacket_.get();
    av_packet_unref(packet);
    const int ret = avcodec_send_frame(videoCodec_.get(), input);
    if (ret < 0) {
        reportError(__LINE__, "avcodec_send_frame", ret);
        return;
    }
    const AVRational timeBase = packetTimeBase(videoStreamIndex_);
    while (avcodec_receive_packet(videoCodec_.get(), packet) == 0) {
        // Without delay in the codec (zerolatency) the packet is the picture just sent.
        if (input->pict_type == AV_PICTURE_TYPE_I && (packet->flags & AV_PKT_FLAG_KEY))
            packet->opaque = requestedKeyMark();
        av_packet_rescale_ts(packet, videoCodec_->time_base, timeBase);
        packet->stream_index = videoStreamIndex_;
        packet->time_base = timeBase;
        // Counted for the statistics only: the pacing's slots hold the frame rate.
        QVStreamObserver::addPacket(packet->size);
        tracePacket(packet);
        onPacket_.call(packet);
        onFrame_.call(input);
        if (writePacket(packet) < 0)
            return;
    }
}

void QVEncoder::keepSoundBesidePictures()
{
    const double soundSeconds = static_cast<double>(pacing_.audioSamples() + intake_.waitingSamples()) / kSampleRate;
    const double pictureSeconds =
        static_cast<double>(pacing_.videoPts() + queuedPictures() + picturesToCompose()) *
        av_q2d(videoCodec_->time_base);
    const double trim = lipSync_.observe(soundSeconds - pictureSeconds, EncoderPacing::steadySeconds());
    if (trim <= 0.0)
        return;
    const int chunks = intake_.letGo(static_cast<int>(std::lround(trim * kSampleRate / kFrameSize)));
    lipSyncChunks_ += chunks;
    PV_LOG_INFO("QVEncoder: the sound ran {:.0f} ms behind its pictures; {} waiting sound chunks let go",
                trim * 1000.0, chunks);
}

bool QVEncoder::placeSound(double latenessSeconds, double trackSeconds)
{
    if (latenessSeconds > SoundPlacement::kToleranceSeconds) {
        const int gone = intake_.letGo(1);
        // Sound of the moments before the first picture (what the hub let out as the job began)
        // has no place in this stream at all: it was not late.
        if (trackSeconds - latenessSeconds < 0.0) {
            beforeStartChunks_ += gone;
            return true;
        }
        lipSyncChunks_ += gone;
        lateRunChunks_ += gone;
        return true;
    }
    if (latenessSeconds < -SoundPlacement::kToleranceSeconds) {
        // The camera sent no sound for this stretch beside its pictures: the gap stays a gap.
        encodeSilence();
        return true;
    }
    return false;
}

void QVEncoder::reportLateRun()
{
    if (beforeStartChunks_ > 0)
        PV_LOG_INFO("QVEncoder: {:.0f} ms of sound from before the stream's first picture left out",
                    static_cast<double>(beforeStartChunks_) * kFrameSize * 1000.0 / kSampleRate);
    beforeStartChunks_ = 0;
    if (lateRunChunks_ == 0)
        return;
    PV_LOG_INFO("QVEncoder: {:.0f} ms of sound let go: it came after its place beside its pictures was filled",
                static_cast<double>(lateRunChunks_) * kFrameSize * 1000.0 / kSampleRate);
    lateRunChunks_ = 0;
}

void QVEncoder::audioTurn()
{
    if (audioEnabled_.load()) {
        const double trackSeconds = static_cast<double>(pacing_.audioSamples()) / kSampleRate;
        const std::optional<double> lateness = placement_.lateness(intake_.headSourceSeconds(), trackSeconds);
        if (intake_.queued() > 0)
            pacing_.setPlacedByTime(lateness.has_value());
        else if (!pacing_.soundCame())
            pacing_.setPlacedByTime(placement_.mapped());
        if (pacing_.started() && !lateness)
            keepSoundBesidePictures();
        if (lateness) {
            if (placeSound(*lateness, trackSeconds))
                return;
        } else if (pacing_.soundIsBehind(static_cast<int64_t>(intake_.queued()) * kFrameSize, kFrameSize)) {
            // Sound lost in a stall is a gap of silence before the sound that waits, not a cut.
            encodeSilence();
            return;
        }
        if (std::unique_ptr<QVPcmChunk> chunk = intake_.pop()) {
            pacing_.soundArrived();
            reportSilenceRun();
            reportLateRun();
            const int ret = av_frame_make_writable(audioFrame_.get());
            if (ret < 0) {
                reportError(__LINE__, "av_frame_make_writable", ret);
                return;
            }
            const uint8_t *input[1] = {chunk->data.data()};
            const int inputSamples = chunk->size / (kChannels * av_get_bytes_per_sample(AV_SAMPLE_FMT_S16));
            const int converted = swr_convert(resampler_.get(), audioFrame_->data, kFrameSize, input, inputSamples);
            if (converted <= 0)
                return;
            // The AAC encoder takes whole frames: a short conversion is padded with silence.
            if (converted < kFrameSize)
                av_samples_set_silence(audioFrame_->data, converted, kFrameSize - converted, kChannels,
                                       AV_SAMPLE_FMT_FLTP);
            audioFrame_->pts = pacing_.takeAudioPts(kFrameSize);
            encodeAudio();
            return;
        }
        if (pacing_.waitForSound())
            return;
    } else if (pacing_.waitForClock()) {
        return;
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
    ++silenceChunks_;
    ++silenceRunChunks_;
    audioFrame_->pts = pacing_.takeAudioPts(kFrameSize);
    encodeAudio();
}

void QVEncoder::reportSilenceRun()
{
    // Silence longer than a blink, once sound had come: the log says where the sound had a hole.
    if (silenceRunChunks_ * kFrameSize > kSampleRate / 20 && pacing_.audioSamples() / kFrameSize > silenceChunks_)
        PV_LOG_INFO("QVEncoder: {:.0f} ms of silence stood in for missing sound before {:.3f} s of the time line "
                    "({:.0f} ms of it for a lag that stood)",
                    silenceRunChunks_ * kFrameSize * 1000.0 / kSampleRate,
                    static_cast<double>(pacing_.audioSamples()) / kSampleRate,
                    pacing_.standingSilenceSeconds() * 1000.0);
    silenceRunChunks_ = 0;
}

void QVEncoder::encodeAudio()
{
    AVPacket *packet = audioPacket_.get();
    av_packet_unref(packet);
    const int ret = avcodec_send_frame(audioCodec_.get(), audioFrame_.get());
    if (ret < 0) {
        reportError(__LINE__, "avcodec_send_frame", ret);
        return;
    }
    writeReceivedPackets(audioCodec_.get(), packet, audioStreamIndex_);
}

void QVEncoder::writeReceivedPackets(AVCodecContext *codec, AVPacket *packet, int streamIndex)
{
    const AVRational timeBase = packetTimeBase(streamIndex);
    while (avcodec_receive_packet(codec, packet) == 0) {
        av_packet_rescale_ts(packet, codec->time_base, timeBase);
        packet->stream_index = streamIndex;
        packet->time_base = timeBase;
        tracePacket(packet);
        onPacket_.call(packet);
        if (writePacket(packet) < 0)
            return;
    }
}

void QVEncoder::flushCodecs()
{
    // The codecs hold their last frames back (AAC keeps two for its look-ahead): the end of the
    // stream sends them out, so every file's sound lasts as long as what was fed to it. A codec
    // that has seen the end is not used again: the next start makes new ones.
    const auto flush = [this](AVCodecContext *codec, AVPacket *packet, int streamIndex) {
        if (!codec || lifecycle_.is(Phase::Failed))
            return;
        av_packet_unref(packet);
        const int ret = avcodec_send_frame(codec, nullptr);
        if (ret < 0 && ret != AVERROR_EOF) {
            reportError(__LINE__, "avcodec_send_frame", ret);
            return;
        }
        writeReceivedPackets(codec, packet, streamIndex);
    };
    flush(videoCodec_.get(), videoPacket_.get(), videoStreamIndex_);
    flush(audioCodec_.get(), audioPacket_.get(), audioStreamIndex_);
}

int QVEncoder::writePacket(AVPacket *packet)
{
    if (outputType_ == kOutputPackets)
        return 0;
    const int ret = output_.write(packet);
    if (ret >= 0) {
        writePolicy_.onSuccess();
        return ret;
    }
    if (writePolicy_.onFailure(ret, av_gettime()))
        lifecycle_.moveTo(Phase::Failed);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    reportError(__LINE__, "av_interleaved_write_frame", ret);
    return ret;
}

void QVEncoder::tracePacket(const AVPacket *packet)
{
    if (!packetTrace_.load())
        return;
    const int kind = packet->stream_index == 0 ? kPacketKindVideo : kPacketKindAudio;
    reportText(makePacketInfo(kind, packetValueTexts(*packet, packet->time_base)), 0);
}

int QVEncoder::leaveOutAfterTheStop(double stoppedSeconds)
{
    std::lock_guard lock(videoQueueMutex_);
    const auto after = std::find_if(videoQueue_.begin(), videoQueue_.end(), [&](const QueuedPicture &queued) {
        return pacing_.afterTheStop(queued.arrivalSeconds, sourceSecondsOf(queued.picture->frame), stoppedSeconds);
    });
    const auto left = static_cast<int>(std::distance(after, videoQueue_.end()));
    videoQueue_.erase(after, videoQueue_.end());
    return left;
}

void QVEncoder::drain(double stoppedSeconds)
{
    if (!audioEnabled_.load())
        intake_.clear();
    if (!videoEnabled_.load()) {
        std::lock_guard lock(videoQueueMutex_);
        videoQueue_.clear();
    }
    while (!lifecycle_.is(Phase::Failed)) {
        // A worker behind at the stop may hold pictures whose slots lie past it (the camera's times
        // lead their arrival after a stall upstream): the stream ends at the stop, not after them.
        if (const int left = leaveOutAfterTheStop(stoppedSeconds); left > 0)
            PV_LOG_INFO("QVEncoder: {} pictures that belong after the stop left out", left);
        const bool picturesWaiting = queuedPictures() > 0;
        const bool soundWaiting = queuedChunks() > 0;
        if (!picturesWaiting && !soundWaiting)
            break;
        // Sound past the last picture belongs to pictures that never reached the encoder (the
        // compositor's, let go by the stop): both tracks end together.
        if (!picturesWaiting && !pacing_.videoIsAhead())
            break;
        if (pacing_.drainTurn(picturesWaiting, soundWaiting) == EncoderPacing::Turn::Video)
            videoTurn();
        else
            audioTurn();
    }
    // Sound still on its way at the stop (a busy machine holds it up to the lag the encoder
    // allows) never comes now: silence stands in for it, so the sound track is not shorter than
    // the pictures' time line in the file.
    while (!lifecycle_.is(Phase::Failed) && pacing_.started() && pacing_.videoIsAhead())
        encodeSilence();
}

void QVEncoder::finishOutput()
{
    if (outputType_ == kOutputPackets)
        return;
    const int ret = output_.finish();
    if (ret < 0)
        reportError(__LINE__, "av_write_trailer", ret);
}

void QVEncoder::releaseAfterRun()
{
    releaseOutput();
    Phase left = Phase::Stopping;
    lifecycle_.moveTo(Phase::Ended, &left);
    if (left == Phase::Failed)
        state_.change(QVConnectStateLost);
    state_.change(QVConnectStateDisconnected);
}

// ---------------------------------------------------------------------------------------------
// Input

void QVEncoder::enqueueVideoFrame(AVFrame *frame)
{
    if (videoEnabled_.load() && lifecycle_.is(Phase::Running)) {
        // The picture type is this encoder's own mark from here on: the first picture given after
        // a key picture was asked for becomes one, and no decoder's type leaks into the encode.
        if (frame)
            frame->pict_type = keyFrameRequested_.exchange(false) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        compositor_->pushFrame(frame);
    } else
        freeFrameWithBuffer(frame);
}

void QVEncoder::onComposedFrame(AVFrame *frame)
{
    FrameWithBufferPtr given(frame);
    if (!frame)
        return;
    // With the screen closed the compositor's black pictures are all that comes: one takes the mark.
    if (!videoEnabled_.load() && keyFrameRequested_.exchange(false))
        frame->pict_type = AV_PICTURE_TYPE_I;
    // Kept as it comes, a plain picture block or a reference to a shared picture: nothing here
    // writes to it, and the codec takes a reference over it (referenceOver).
    auto holder = std::make_shared<QVAVFrame>(given.release(), QVAVFrame::kOwnsImage);
    std::lock_guard lock(videoQueueMutex_);
    bool keyMark = false; // a dropped picture's key mark goes to the next one kept
    while (static_cast<int>(videoQueue_.size()) >= kMaxQueuedPictures) {
        keyMark = keyMark || videoQueue_.front().picture->frame->pict_type == AV_PICTURE_TYPE_I;
        videoQueue_.pop_front();
        ++overflowedPictures_;
    }
    if (keyMark)
        (videoQueue_.empty() ? holder : videoQueue_.front().picture)->frame->pict_type = AV_PICTURE_TYPE_I;
    videoQueue_.push_back({std::move(holder), EncoderPacing::steadySeconds()});
}

void QVEncoder::reportAudioDrop(const std::string &why)
{
    PV_LOG_WARN("QVEncoder::enqueueAudioFrame: dropped: {}", why);
    reportText(makeFFmpegError(kSourceFile, __LINE__, why.c_str(), "enqueueAudioFrame", AVERROR(EINVAL)),
               AVERROR(EINVAL));
}

void QVEncoder::enqueueAudioFrame(AVFrame *frame)
{
    FrameWithBufferPtr owned(frame);
    if (!frame || !(audioEnabled_.load() && lifecycle_.is(Phase::Running)))
        return;
    const std::string dropped = intake_.push(frame);
    if (!dropped.empty())
        reportAudioDrop(dropped);
}

void QVEncoder::clearQueues()
{
    {
        std::lock_guard lock(videoQueueMutex_);
        videoQueue_.clear();
        overflowedPictures_ = 0;
    }
    intake_.clear();
}

int QVEncoder::queuedPictures() const
{
    std::lock_guard lock(videoQueueMutex_);
    return static_cast<int>(videoQueue_.size());
}

int QVEncoder::picturesToCompose() const
{
    const QVVideoCompositor *core = compositor_->core();
    return core ? core->queuedFrames() : 0;
}

// ---------------------------------------------------------------------------------------------
// Settings kept with the class

std::pair<int, int> QVEncoder::resolutionSize(int index) const
{
    if (!videoCodec_)
        return {0, 0};
    const EncoderResolution &entry = encoderResolution(index);
    return {entry.width, entry.height};
}

void QVEncoder::setVideoBitrateByIndex(int index)
{
    if (!videoCodec_ || isRunning())
        return;
    videoCodec_->bit_rate = encoderResolution(index).videoBitrate;
}

void QVEncoder::setAudioBitrateByIndex(int index, int64_t bitrate)
{
    if (!audioCodec_ || isRunning())
        return;
    audioCodec_->bit_rate = bitrate != 0 ? bitrate : encoderResolution(index).audioBitrate;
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

} // namespace pravelo::media
