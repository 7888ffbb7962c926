/*
 * Drives an encoding run through the phases Idle, Ready, Opening, Running, Stopping or Failed, and
 * Ended. init builds the output, codecs and converters and makes the phase Ready; start opens the
 * destination and launches the worker; stop lets the worker drain and joins it. Pictures go
 * through the compositor, come back in onComposedFrame and wait in pictures_, while sound goes
 * straight to intake_. The phase decides which calls are accepted, and a run that has ended needs
 * another init before the next start.
 */
#include "media/push/QVEncoder.h"

#include "media/ffmpeg/AudioChannels.h"
#include "media/ffmpeg/MediaReports.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::media {

namespace {

constexpr const char *kEncoderFile = "QVEncoder.cpp";
constexpr const char *kEncoderWorkerName = "encoder-worker";

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and reports

QVEncoder::QVEncoder()
    : streams_({[this](const std::string &text, int code) { reportText(text, code); },
                [this](const AVPacket *packet, const AVFrame *picture) { packetMade(packet, picture); },
                [this] { lifecycle_.moveTo(Phase::Failed); }, [this] { return lifecycle_.is(Phase::Failed); }}),
      compositor_(std::make_unique<VideoCompositor>())
{
}

QVEncoder::~QVEncoder()
{
    // The worker goes first, then the compositor, whose callback pushes into pictures_; only after
    // that are the queues emptied and the output released.
    stop();
    streams_.output().abort();
    if (worker_ && !onWorker())
        worker_->join();
    compositor_.reset();
    clearQueues();
    releaseOutput();
}

bool QVEncoder::isRunning() const
{
    // Failed and Ended count as running because the worker has still to be joined: stop would
    // otherwise return early and leave it. Opening does not count, and stop treats it separately.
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
    reportText(makeFFmpegError(kEncoderFile, line, errorDescription(code).c_str(), errorApi, code), code);
}

bool QVEncoder::onWorker() const { return workerId_.load() == std::this_thread::get_id(); }

bool QVEncoder::joinEndedWorker()
{
    // Idle and Ready have nothing to join. From Ended the worker is joined and the phase goes to
    // Idle, which is why a start after a finished run needs init first. The worker itself gets
    // false there, as a thread cannot join itself.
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
    // From here until the last line the phase is Idle, so an init that fails part-way leaves an
    // encoder that start refuses.
    lifecycle_.move(Phase::Ready, Phase::Idle);
    runLog_.markSetUp();
    releaseOutput();
    url_ = url;

    if (!streams_.openOutput(url_, outputType) || !streams_.openVideoEncoder(params))
        return false;
    // Needs the opened video codec, whose width and height become the output size.
    takeVideoSettings(params);
    if (!streams_.openPictureConversion(params))
        return false;
    initVideoProgress(params);
    if (!streams_.openSoundEncoder(params))
        return false;
    audioEnabled_ = params.audioEnable;
    if (!streams_.openSoundConversion())
        return false;
    params_ = params;
    return lifecycle_.move(Phase::Idle, Phase::Ready);
}

void QVEncoder::takeVideoSettings(const QVEncoderParamContext &params)
{
    setFps(params.fps);
    inSize_ = {params.inWidth, params.inHeight};
    outSize_ = {streams_.videoCodec()->width, streams_.videoCodec()->height};
    videoEnabled_ = params.videoEnable;
    // Each init sets the crop back to the whole output, so setCrop has to follow init to last.
    cropOrigin_ = {0, 0};
    cropSize_ = outSize_;
    compositor_->setCropSize(0, 0, outSize_.first, outSize_.second);
}

void QVEncoder::initVideoProgress(const QVEncoderParamContext &params)
{
    VideoParams videoParams;
    videoParams.fps = streams_.videoCodec()->framerate.num;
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

void QVEncoder::releaseOutput()
{
    streams_.release();
    lastVideoFrame_.reset();
}

// ---------------------------------------------------------------------------------------------
// Start, stop, restart

void QVEncoder::failStart(int line, const char *errorApi, int code)
{
    // A timeout yields two reports, first the timeout with code 0 and then the failed call with
    // its own code.
    const bool timedOut = streams_.output().timedOut();
    state_.change(QVConnectStateDisconnected);
    if (timedOut)
        reportText(makeFFmpegError(kEncoderFile, line, "blocking timeout...", "IOInterruptCB", 0), 0);
    reportError(line, errorApi, code);
}

bool QVEncoder::start()
{
    if (!joinEndedWorker()) {
        PV_LOG_WARN("QVEncoder::start: the encoder already runs");
        return false;
    }
    MuxerOutput &output = streams_.output();
    // Cleared before the phase says "opening", so a stop from now on is never lost.
    output.clearAbort();
    if (!lifecycle_.move(Phase::Ready, Phase::Opening)) {
        PV_LOG_WARN("QVEncoder::start: refused, the last init did not succeed");
        return false;
    }
    if (streams_.outputType() != kOutputPackets) {
        MuxerOutput::OpenResult opened = streams_.openDestination(ioTimeoutUs_.load());
        // failedApi is a C string, so one side is made a std::string to compare the text and not
        // the pointers. When the address itself did not open, the phase returns to Ready and start
        // may be tried again without init.
        if (!opened && opened.failedApi == std::string("avio_open")) {
            lifecycle_.move(Phase::Opening, Phase::Ready);
            failStart(__LINE__, "avio_open", opened.code);
            return false;
        }
        if (opened && output.isAborted())
            opened.code = AVERROR_EXIT; // stopped while opening
        if (!opened) {
            // The half-made output cannot be started again: the next start needs a new init.
            failStart(__LINE__, "avformat_write_header", opened.code);
            output.abort(); // nothing more to send: close without waiting
            releaseOutput();
            lifecycle_.move(Phase::Opening, Phase::Idle);
            return false;
        }
    }
    pacing_.reset(streams_.videoCodec()->time_base, streams_.audioCodec()->time_base, kSampleRate);
    runLog_.begin();
    lipSync_.reset();
    placement_.reset();
    keyCarried_ = false;
    // Emptied before the encoder takes input: what arrives from now until the worker is up
    // belongs in this stream (at a recording cut, the first pictures of the new file).
    clearQueues();
    // Running before the worker exists, so a stop right after start always ends it.
    lifecycle_.move(Phase::Opening, Phase::Running);
    state_.change(QVConnectStateConnected);
    compositor_->start();
    worker_ = std::make_unique<QVFFThread>([this] { run(); });
    worker_->setName(kEncoderWorkerName);
    if (!worker_->start()) {
        // The compositor stops producing before the output is released, and the phase returns to
        // Idle, so another init is needed.
        reportText(makeFFmpegError(kEncoderFile, __LINE__, "thread constructor failed", "start", 0), 0);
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
    MuxerOutput &output = streams_.output();
    // While the phase is Opening, the abort is all that stop does; the thread inside start sees
    // the open fail and does the clean-up and the phase change itself.
    if (lifecycle_.is(Phase::Opening))
        output.abort(); // an open or header in progress gives up at once
    if (!isRunning())
        return;
    reportText(makeDebugInfo(kEncoderFile, __LINE__, "stop ready..."), 0);
    // The source of pictures is stopped first, so that the worker drains a queue that no longer
    // grows.
    compositor_->stop();
    lifecycle_.move(Phase::Running, Phase::Stopping);
    // Called on the worker itself, a join would wait for ever; it is then left to a later stop,
    // init or start, or to the destructor.
    if (!onWorker() && worker_) {
        // The worker drains and finishes the stream; from now on a call that stalls longer than the
        // grace is cut off, and once the grace is over twice, everything left is abandoned.
        const int64_t graceUs = stopGraceUs_.load();
        output.limitBlocking(std::min(ioTimeoutUs_.load(), graceUs));
        // With a grace of 2 s, a single call may block for at most 2 s, and the whole drain, with
        // the release in releaseAfterRun, has 4 s before the abort.
        if (!lifecycle_.waitWhileIn({Phase::Running, Phase::Stopping, Phase::Failed},
                                    std::chrono::microseconds(2 * graceUs)))
            output.abort();
        worker_->join();
        worker_.reset();
        workerId_ = std::thread::id{};
        lifecycle_.move(Phase::Ended, Phase::Idle);
    }
    compositor_->stop();
    clearQueues();
    reportText(makeDebugInfo(kEncoderFile, __LINE__, "stop success..."), 0);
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
    reportText(makeFFmpegError(kEncoderFile, __LINE__, "push stream automatically reconnect...", "reStart", 0), 0);
    // Copies, because init assigns url_ and releases the output while it still reads its
    // arguments.
    const std::string url = url_;
    const QVEncoderParamContext params = params_;
    const bool initialised = init(url, params, streams_.outputType());
    // start is called even after a failed init, but refuses then because init left the phase at
    // Idle.
    const bool ok = start() && initialised;
    if (ok) {
        reportText(makeFFmpegError(kEncoderFile, __LINE__, "push stream automatically reconnect successfully...",
                                   "reStart", 0),
                   0);
        state_.change(QVConnectStateConnected);
    } else {
        reportText(makeFFmpegError(kEncoderFile, __LINE__, "push stream automatically reconnect failed...",
                                   "reStart", 0),
                   0);
        state_.change(QVConnectStateDisconnected);
    }
    return ok;
}

void QVEncoder::releaseAfterRun()
{
    // Released before Ended is announced, because stop's timed wait ends at that phase and its
    // abort must still be able to cut off a close that stalls.
    releaseOutput();
    Phase left = Phase::Stopping;
    lifecycle_.moveTo(Phase::Ended, &left);
    // left receives the phase the run ended from. A failed run passes through Lost before
    // Disconnected; a stopped one goes to Disconnected directly.
    if (left == Phase::Failed)
        state_.change(QVConnectStateLost);
    state_.change(QVConnectStateDisconnected);
}

// ---------------------------------------------------------------------------------------------
// Input

void QVEncoder::enqueueVideoFrame(AVFrame *frame)
{
    // The frame belongs to this method: it goes to the compositor or is freed. exchange takes the
    // key request once, so only the next picture is marked; with video off the request stays for
    // onComposedFrame.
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
    // Takes ownership at once; release passes it on to the QVAVFrame. The picture is queued with
    // the time of its arrival here, beside its own pts.
    FrameWithBufferPtr given(frame);
    if (!frame)
        return;
    // With the screen closed the compositor's black pictures are all that comes: one takes the mark.
    if (!videoEnabled_.load() && keyFrameRequested_.exchange(false))
        frame->pict_type = AV_PICTURE_TYPE_I;
    // Kept as it comes, a plain picture block or a reference to a shared picture: nothing here
    // writes to it, and the codec takes a reference over it (EncoderStreams::fitPicture).
    pictures_.push(std::make_shared<QVAVFrame>(given.release(), QVAVFrame::kOwnsImage),
                   EncoderPacing::steadySeconds());
}

void QVEncoder::reportAudioDrop(const std::string &why)
{
    PV_LOG_WARN("QVEncoder::enqueueAudioFrame: dropped: {}", why);
    reportText(makeFFmpegError(kEncoderFile, __LINE__, why.c_str(), "enqueueAudioFrame", AVERROR(EINVAL)),
               AVERROR(EINVAL));
}

void QVEncoder::enqueueAudioFrame(AVFrame *frame)
{
    // The frame is freed on each way out, so intake_ must be finished with it when push returns.
    // push answers with the reason for a drop, or an empty string when it took the frame.
    FrameWithBufferPtr owned(frame);
    if (!frame || !(audioEnabled_.load() && lifecycle_.is(Phase::Running)))
        return;
    const std::string dropped = intake_.push(frame);
    if (!dropped.empty())
        reportAudioDrop(dropped);
}

void QVEncoder::clearQueues()
{
    pictures_.reset();
    intake_.clear();
}

int QVEncoder::queuedPictures() const { return pictures_.size(); }

int QVEncoder::picturesToCompose() const
{
    const QVVideoCompositor *core = compositor_->core();
    return core ? core->queuedFrames() : 0;
}

// ---------------------------------------------------------------------------------------------
// Settings kept with the class

std::pair<int, int> QVEncoder::resolutionSize(int index) const
{
    // The size comes from the table and not from the codec, yet it is given only once a video
    // codec exists.
    if (!streams_.videoCodec())
        return {0, 0};
    const EncoderResolution &entry = encoderResolution(index);
    return {entry.width, entry.height};
}

void QVEncoder::setVideoBitrateByIndex(int index)
{
    // Silently ignored without a codec, and from Running until the worker is joined, so the rate
    // does not change under a running encode.
    if (!streams_.videoCodec() || isRunning())
        return;
    streams_.videoCodec()->bit_rate = encoderResolution(index).videoBitrate;
}

void QVEncoder::setAudioBitrateByIndex(int index, int64_t bitrate)
{
    if (!streams_.audioCodec() || isRunning())
        return;
    // Zero means the table's rate for index; with any other value, say 128000, index has no
    // effect.
    streams_.audioCodec()->bit_rate = bitrate != 0 ? bitrate : encoderResolution(index).audioBitrate;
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
    // The smart pointer frees a half-made copy on the early returns; release at the end makes the
    // caller its owner.
    AVFramePtr copy = makeFrame();
    if (!copy || av_channel_layout_copy(&copy->ch_layout, &frame->ch_layout) < 0)
        return nullptr;
    // av_frame_get_buffer sizes the buffer from the layout, sample count and format, so these are
    // set first. av_frame_copy copies only the samples, so the rate, time base and pts are carried
    // over by hand.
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
    // An unknown format has 0 bytes per sample and yields 0. A stereo float frame of 1024 samples
    // gives 2 * 1024 * 4 = 8192, whether packed or planar.
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
    return bytes > 0 ? frameChannelCount(frame) * frame->nb_samples * bytes : 0;
}

} // namespace pravelo::media
