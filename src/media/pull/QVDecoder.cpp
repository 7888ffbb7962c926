/*
 * Pulls a camera stream from an address, decodes it and hands pictures and sound to callbacks,
 * keeping the pictures in step with the sound. init opens the input and the codecs, then start
 * launches the read thread, whose loop decodes sound at once and parks video packets in
 * awaitingSound_. Decoded pictures pass the damage gate and the filter into decodedVideo_, from
 * which deliverVideo releases them. Clearing running_ ends the loop, needReconnect_ makes close
 * tell the stream as lost, and the watchdog interrupts input calls that block too long.
 */
#include "media/pull/QVDecoder.h"

#include "media/ffmpeg/AudioChannels.h"
#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/FFmpegLogBridge.h"
#include "platform/Log.h"
#include "media/ffmpeg/MediaReports.h"
#include "media/pull/QVRistReceiver.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

namespace {

double seconds(AVRational rational)
{
    // An unset rational counts as zero seconds, which also keeps a zero denominator out of the
    // division.
    return rational.num == 0 || rational.den == 0 ? 0.0 : static_cast<double>(rational.num) / rational.den;
}

// The cast drops the fraction: 3003 ticks of 1/90000 are 33.37 ms and give 33.
int64_t toMs(int64_t pts, AVRational timeBase) { return static_cast<int64_t>(seconds(timeBase) * pts * 1000.0); }

void sleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A packet's or frame's time in milliseconds, when it has one.
std::optional<int64_t> timeMs(int64_t pts, int64_t dts, AVRational timeBase)
{
    const int64_t ticks = pts != AV_NOPTS_VALUE ? pts : dts;
    if (ticks == AV_NOPTS_VALUE)
        return std::nullopt;
    return toMs(ticks, timeBase);
}

} // namespace

QVDecoder::OpenPlan QVDecoder::openPlanFor(const char *url)
{
    OpenPlan plan;
    // Matches any address that begins with these four letters. Such an input is read through
    // ristInput_ and gets no demuxer options; its buffer_size entry is read back in openRistInput.
    plan.forceMpegts = url && std::strncmp(url, "rist", 4) == 0;
    if (!plan.forceMpegts)
        plan.options.emplace_back("stimeout", "30000000");
    plan.options.emplace_back("buffer_size", "500");
    return plan;
}

QVDecoder::QVDecoder()
{
    avformat_network_init();
    pinRistGlobalLogging();
    installLogBridge();
    // From here on log messages can reach the gate from any thread FFmpeg logs on, so the gate
    // must stay registered no longer than this object lives.
    registerLogListener(&damagedVideo_);
}

QVDecoder::~QVDecoder()
{
    stop();
    // A decoder opened but never started still holds its input.
    releaseContexts();
    // Comes after the read thread has ended and the codec contexts are gone, because the video
    // codec's opaque pointer refers to the gate.
    unregisterLogListener(&damagedVideo_);
    avformat_network_deinit();
}

void QVDecoder::setReportCallback(ReportCallback callback) { onReport_.set(std::move(callback)); }
void QVDecoder::clearReportCallback() { onReport_.clear(); }
void QVDecoder::setVideoFrameCallback(FrameCallback callback) { onVideoFrame_.set(std::move(callback)); }
void QVDecoder::clearVideoFrameCallback() { onVideoFrame_.clear(); }
void QVDecoder::setAudioFrameCallback(FrameCallback callback) { onAudioFrame_.set(std::move(callback)); }
void QVDecoder::clearAudioFrameCallback() { onAudioFrame_.clear(); }
void QVDecoder::setStateCallback(StateCallback callback) { state_.setCallback(std::move(callback)); }
void QVDecoder::clearStateCallback() { state_.clearCallback(); }
void QVDecoder::setStreamInfoCallback(StreamInfoCallback callback) { onStreamInfo_.set(std::move(callback)); }
void QVDecoder::clearStreamInfoCallback() { onStreamInfo_.clear(); }

void QVDecoder::setDropCorruptedVideo(bool on) { damagedVideo_.setEnabled(on); }

void QVDecoder::report(const std::string &text, int code) { onReport_.call(text, code); }

void QVDecoder::report(int fps, double bitrate)
{
    // Kept so that tellDamage can report poor quality between two measuring windows with the
    // latest known figures.
    lastWindowFps_ = fps;
    lastWindowBitrate_ = bitrate;
    QVStreamObserver::report(fps, bitrate);
}

void QVDecoder::reportFFmpegError(int line, const char *api, int code)
{
    report(makeFFmpegError(__FILE_NAME__, line, errorDescription(code).c_str(), api, code),
           code);
}

void QVDecoder::reportTimeout(int line)
{
    report(makeFFmpegError(__FILE_NAME__, line, "blocking timeout...", "IOInterruptCB", 0), 0);
}

void QVDecoder::reportDebug(int line, const char *info)
{
    report(makeDebugInfo(__FILE_NAME__, line, info), 0);
}

bool QVDecoder::openInput(const char *url)
{
    AVFormatContext *context = avformat_alloc_context();
    if (!context) {
        reportFFmpegError(__LINE__, "avformat_alloc_context", AVERROR(ENOMEM));
        return false;
    }
    const OpenPlan plan = openPlanFor(url);
    const AVInputFormat *format = plan.forceMpegts ? av_find_input_format("mpegts") : nullptr;
    AVDictionary *options = nullptr;
    const char *openUrl = url;
    if (plan.forceMpegts) {
        // openRistInput has already freed the context when it fails, so it must not be freed or
        // stored here.
        if (!openRistInput(context, url, plan))
            return false;
        openUrl = "";
    } else {
        for (const auto &[key, value] : plan.options)
            av_dict_set(&options, key.c_str(), value.c_str(), 0);
    }
    context->interrupt_callback.callback = &QVIOInterrupt::interruptCallback;
    context->interrupt_callback.opaque = &watchdog_;

    watchdog_.setTimeout(kWatchdogUs);
    // On failure avformat_open_input frees the context itself (a custom I/O context stays ours).
    const int ret = watchdog_.guarded([&] { return avformat_open_input(&context, openUrl, format, &options); });
    av_dict_free(&options);
    // Ownership passes to the member only now. After a failed open the pointer is null, so this
    // stores nothing.
    formatContext_.reset(context);
    // Checked before ret: an interrupted open also returns an error code, and it is to be told as
    // a timeout rather than as an FFmpeg failure.
    if (watchdog_.isTimedOut()) {
        reportTimeout(__LINE__);
        return false;
    }
    if (ret < 0) {
        reportFFmpegError(__LINE__, "avformat_open_input", ret);
        return false;
    }
    return true;
}

bool QVDecoder::openRistInput(AVFormatContext *context, const char *url, const OpenPlan &plan)
{
    int bufferMs = 0;
    for (const auto &[key, value] : plan.options)
        if (key == "buffer_size")
            bufferMs = std::atoi(value.c_str());
    // The receiver gets the same watchdog check as FFmpeg, so a timeout or an abort ends its
    // waiting as well.
    ristInput_ = std::make_unique<RistPullInput>([this] { return watchdog_.check() != 0; });
    // Hooked up before the receiver starts, so that the watcher is in place for the first bytes;
    // positions in the input are counted from there.
    ristInput_->watchReads(wholePictures_.watchInput());
    const int started = ristInput_->start(RistPullInput::ristAddress(url, bufferMs));
    AVIOContext *io = started < 0 ? nullptr : ristInput_->ioContext();
    if (!io) {
        reportFFmpegError(__LINE__, "avformat_open_input", started < 0 ? AVERROR(EIO) : AVERROR(ENOMEM));
        avformat_free_context(context);
        ristInput_.reset();
        return false;
    }
    context->pb = io;
    // Tells FFmpeg that the I/O context belongs to someone else: closing the format context leaves
    // it alone, and ristInput_ has to outlive that context.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

bool QVDecoder::init(const char *url)
{
    if (!url) {
        report("init failed ! url is empty or decoder context is null", 0);
        return false;
    }
    // Makes init repeatable: whatever an earlier open left behind goes first, and the catch-up
    // policy starts anew because the new input has its own opening backlog.
    releaseContexts();
    catchUp_ = CatchUpPolicy();
    url_ = url;
    if (!openInput(url)) {
        close();
        return false;
    }
    watchdog_.setTimeout(kWatchdogUs);
    // Probing reads from the network and can block like the open, so it runs under the watchdog
    // with a fresh timeout.
    const int probed = watchdog_.guarded([&] { return avformat_find_stream_info(formatContext_.get(), nullptr); });
    if (probed < 0) {
        reportFFmpegError(__LINE__, "avformat_find_stream_info", probed);
        close();
        return false;
    }
    // Each stream found replaces the one chosen before it, so of several audio or video streams
    // the last stays selected. One that cannot be opened fails the whole init; other kinds of
    // stream are passed over.
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        switch (formatContext_->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            // A probe that could not learn the sound's shape (a damaged start) leaves the
            // resampler to the first decoded frame.
            if (!openAudioStream(index) || !createAudioOutputFrame() ||
                (audioCodecContext_->sample_rate > 0 && !createResampler(nullptr))) {
                close();
                return false;
            }
            break;
        case AVMEDIA_TYPE_VIDEO:
            if (!openVideoStream(index) || !initVideoFilter()) {
                close();
                return false;
            }
            break;
        default:
            break;
        }
    }
    if (!videoStream_) {
        // Nothing to show: the owner must not treat this input as a camera stream.
        report(makeFFmpegError(__FILE_NAME__, __LINE__, "input has no video stream", "init",
                                           AVERROR_STREAM_NOT_FOUND),
               AVERROR_STREAM_NOT_FOUND);
        close();
        return false;
    }
    wholePictures_.takeOver(formatContext_.get(), videoStream_);
    const AVRational guessed = av_guess_frame_rate(formatContext_.get(), videoStream_, nullptr);
    const double frameRate = guessed.num == 0 || guessed.den == 0 ? 0.0 : seconds(guessed);
    // Told before the state becomes connected, so a listener knows the time bases by then. An
    // unknown frame rate and a missing sound stream are both given as 0.
    onStreamInfo_.callCopy(seconds(videoStream_->time_base), frameRate,
                           audioStream_ ? seconds(audioStream_->time_base) : 0.0);
    setState(QVConnectStateConnected);
    return true;
}

bool QVDecoder::openCodec(int index, CodecContextPtr &context)
{
    context.reset();
    AVStream *stream = formatContext_->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    // No decoder for this codec: the open fails without a report of its own, and init closes the
    // input.
    if (!codec)
        return false;
    context.reset(avcodec_alloc_context3(codec));
    if (!context)
        return false;
    int ret = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (ret < 0) {
        reportFFmpegError(__LINE__, "avcodec_parameters_to_context", ret);
        return false;
    }
    // The decoder needs the unit of the packet times to work out frame times where the stream
    // leaves them out.
    context->pkt_timebase = stream->time_base;
    // The video decoder's complaints reach the damaged-video gate; the sound's and the
    // demuxer's only the log (a lost stretch of video shows as a corrupt packet instead).
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        context->opaque = static_cast<FFmpegLogListener *>(&damagedVideo_);
    ret = avcodec_open2(context.get(), codec, nullptr);
    if (ret < 0) {
        reportFFmpegError(__LINE__, "avcodec_open2", ret);
        return false;
    }
    return true;
}

bool QVDecoder::openVideoStream(int index)
{
    // Set before the codec is opened. If that fails, init calls close, which clears the index and
    // the pointer again.
    videoStreamIndex_ = index;
    videoStream_ = formatContext_->streams[index];
    streamParams_.frameRate = videoStream_->r_frame_rate.num;
    detector().setExpectedFps(videoStream_->r_frame_rate.num);
    if (!openCodec(index, videoCodecContext_))
        return false;
    // The filter graph and the announced stream parameters are built from this size, so a stream
    // whose probe found none is refused.
    if (videoCodecContext_->width < 1 || videoCodecContext_->height < 1)
        return false;
    streamParams_.width = videoCodecContext_->width;
    streamParams_.height = videoCodecContext_->height;
    return true;
}

bool QVDecoder::openAudioStream(int index)
{
    audioStreamIndex_ = index;
    audioStream_ = formatContext_->streams[index];
    if (!openCodec(index, audioCodecContext_))
        return false;
    streamParams_.sampleRate = kOutSampleRate;
    streamParams_.channels = kOutChannels;
    streamParams_.channelLayout = AV_CH_LAYOUT_STEREO;
    streamParams_.audioTimeBase = audioStream_->time_base;
    streamParams_.sampleFormat = AV_SAMPLE_FMT_S16;
    return true;
}

bool QVDecoder::createAudioOutputFrame()
{
    // The samples come from av_samples_alloc and belong to no reference-counted buffer.
    // av_frame_free would not release them, so they are freed by hand first.
    if (audioOutFrame_)
        av_freep(&audioOutFrame_->data[0]);
    av_frame_free(&audioOutFrame_);
    // Stays zero until the samples are really there: resampleAudio trusts this number when it
    // decides whether the buffer is large enough.
    audioOutCapacity_ = 0;
    audioOutFrame_ = av_frame_alloc();
    if (!audioOutFrame_) {
        reportFFmpegError(__LINE__, "av_frame_alloc", AVERROR(ENOMEM));
        return false;
    }
    audioOutFrame_->sample_rate = kOutSampleRate;
    audioOutFrame_->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audioOutFrame_->ch_layout, kOutChannels);
    audioOutFrame_->nb_samples = kOutFrameSamples;
    const int ret = av_samples_alloc(audioOutFrame_->data, audioOutFrame_->linesize, kOutChannels, kOutFrameSamples,
                                     AV_SAMPLE_FMT_S16, 1);
    if (ret < 0) {
        reportFFmpegError(__LINE__, "av_samples_alloc", ret);
        return false;
    }
    audioOutCapacity_ = kOutFrameSamples;
    return true;
}

bool QVDecoder::createResampler(const AVFrame *source)
{
    // Forgets the old converter and its input shape before anything can fail. After a failure
    // resampler_ is null, so resampleAudio tries again with the next frame.
    resampler_.reset();
    resamplerInRate_ = 0;
    resamplerInFormat_ = -1;
    resamplerInChannels_ = 0;
    if (!audioOutFrame_ || (!source && !audioCodecContext_))
        return false;
    // With a frame at hand its own shape counts, since it is what will be converted; the codec
    // context is only asked at the open, before any frame exists.
    const int inRate = source ? source->sample_rate : audioCodecContext_->sample_rate;
    const int inFormat = source ? source->format : audioCodecContext_->sample_fmt;
    const AVChannelLayout &given = source ? source->ch_layout : audioCodecContext_->ch_layout;
    // A layout that names only its channel count gets the usual layout for that count.
    const bool usable = given.order != AV_CHANNEL_ORDER_UNSPEC && av_channel_layout_check(&given) != 0;
    SoundFormat from;
    from.channels = given.nb_channels > 0 ? given.nb_channels : 1;
    from.format = static_cast<AVSampleFormat>(inFormat);
    from.rateHz = inRate;
    from.layout = usable ? &given : nullptr;
    SoundFormat to;
    to.channels = kOutChannels;
    to.format = AV_SAMPLE_FMT_S16;
    to.rateHz = kOutSampleRate;
    to.layout = &audioOutFrame_->ch_layout;
    MadeResampler made = makeResampler(from, to);
    if (!made) {
        // Only a converter that was made but cannot start is reported, as before.
        if (made.error != AVERROR(EINVAL) && made.error != AVERROR(ENOMEM))
            reportFFmpegError(__LINE__, "swr_init", made.error);
        return false;
    }
    resampler_ = std::move(made.resampler);
    resamplerInRate_ = inRate;
    resamplerInFormat_ = inFormat;
    resamplerInChannels_ = from.channels;
    return true;
}

bool QVDecoder::initVideoFilter()
{
    videoFilter_.reset();
    if (!videoCodecContext_ || !videoStream_)
        return false;
    VideoFilterGraph::Params params;
    params.mode = 0;
    params.pixelFormat = AV_PIX_FMT_YUV420P;
    params.timeBase = videoStream_->time_base;
    params.pixelAspect = videoStream_->sample_aspect_ratio;
    params.width = videoCodecContext_->width;
    params.height = videoCodecContext_->height;
    videoFilter_ = std::make_unique<VideoFilterGraph>(params);
    // Filtered pictures arrive here and wait for deliverVideo, with queueMutex_ guarding the queue
    // between the two. When it is full the oldest picture goes, so it never holds more than
    // kMaxDecodedVideo and a slow consumer loses old pictures rather than new ones.
    // mostDecodedWaiting_ keeps the highest fill seen.
    videoFilter_->setOutputCallback([this](AVFramePtr frame) {
        std::lock_guard lock(queueMutex_);
        while (decodedVideo_.size() >= kMaxDecodedVideo)
            decodedVideo_.pop_front();
        decodedVideo_.push_back(std::move(frame));
        if (decodedVideo_.size() > mostDecodedWaiting_.load())
            mostDecodedWaiting_.store(decodedVideo_.size());
    });
    return true;
}

bool QVDecoder::start()
{
    // A read loop that ended by itself (lost stream) leaves a finished thread behind.
    readThread_.reset();
    // The filter runs before the read thread does, because that thread pushes pictures into it.
    if (videoFilter_ && !videoFilter_->start())
        return false;
    // Set before the thread exists, so that a stop() right after start() always ends the loop.
    running_.store(true);
    readThread_ = QVFFThread::startNamed("pull-read", [this] { run(); });
    if (!readThread_) {
        PV_LOG_ERROR("QVDecoder::start: thread constructor failed");
        // Undoes what was started, so that a failed start leaves neither a running flag nor a
        // running filter behind.
        running_.store(false);
        if (videoFilter_)
            videoFilter_->stop();
        return false;
    }
    // Set only after everything runs. It stays set when the loop ends by itself, so that stop
    // still joins the finished thread and removes the filter.
    started_.store(true);
    return true;
}

// Body of the read thread. Each round first releases what the sound allows, then reads one packet.
// Sound is decoded at once and moves soundReachedMs_ on, which in turn lets the next round release
// more pictures; video packets are regrouped by wholePictures_ and then held.
void QVDecoder::run()
{
    while (running_.load()) {
        releasePictures();
        AVPacketPtr packet = readPacket();
        if (!packet)
            continue;
        // An empty packet carries nothing to decode; the short pause keeps a run of them from
        // spinning the thread.
        if (packet->size <= 0) {
            sleepMs(1);
        } else if (packet->stream_index == audioStreamIndex_) {
            decodeAudio(std::move(packet));
        } else if (packet->stream_index == videoStreamIndex_) {
            wholePictures_.pass(std::move(packet), [this](AVPacketPtr picture) {
                // Held by its decoding time (else its presentation time): the order they go in.
                const std::optional<int64_t> ms = timeMs(picture->dts, picture->pts, videoStream_->time_base);
                awaitingSound_.hold(std::move(picture), ms);
            });
        }
    }
    // The thread that used the contexts also frees them, so after a lost stream the state callback
    // is called from this thread.
    close();
}

void QVDecoder::releasePictures()
{
    deliverVideo();
    // One packet at a time, each picture handed on before the next is decoded when its sound has
    // come: a heap of sound releases its pictures without their all being decoded at once. While
    // the camera's bytes wait at the input, only a few go before the next read, so that decoding
    // a heap never counts as reading behind the camera.
    for (int decoded = 0; running_.load() && (decoded < kDecodesPerRead || !inputWaiting()) && decodeAwaited();
         ++decoded) {
        // Without sound deliverVideo sleeps after each picture, so it is called only once per
        // round, above; here it would delay the next read.
        if (audioStreamIndex_ != -1)
            deliverVideo();
    }
}

// Only the RIST receiver has a queue that can be asked. For other inputs this is false, and
// kDecodesPerRead then sets no limit.
bool QVDecoder::inputWaiting() const { return ristInput_ && ristInput_->queuedBytes() > 0; }

bool QVDecoder::decodeAwaited()
{
    // Counts pictures already decoded but not yet delivered, in the filter as well as in the
    // queue, so that awaitingSound_ can weigh them before it gives out another packet.
    std::size_t waiting = videoFilter_ ? videoFilter_->pendingCount() : 0;
    std::optional<int64_t> newestMs;
    {
        std::lock_guard lock(queueMutex_);
        waiting += decodedVideo_.size();
        if (!decodedVideo_.empty() && decodedVideo_.back())
            newestMs = timeMs(decodedVideo_.back()->pts, AV_NOPTS_VALUE, videoStream_->time_base);
    }
    // Without a sound stream there is no reach to compare with, which is told as nullopt; a reach
    // of 0 would mean sound that has not begun.
    const std::optional<int64_t> soundReach =
        audioStreamIndex_ != -1 ? std::optional<int64_t>(soundReachedMs_) : std::nullopt;
    AVPacketPtr packet = awaitingSound_.next(soundReach, waiting, newestMs);
    if (!packet)
        return false;
    decodeCounted(std::move(packet));
    return true;
}

void QVDecoder::decodeCounted(AVPacketPtr packet)
{
    // Read now, because the packet is moved away before its size is counted.
    const int size = packet->size;
    CatchUpPolicy::Event event;
    // Zero means not behind. Switching catch-up off in the middle of an episode therefore ends it
    // through the policy's own rules: if packets went undecoded, skipping still lasts until the
    // next key packet.
    const int64_t behindMs = ristInput_ && catchUpEnabled_.load() ? ristInput_->behindMs() : 0;
    const bool decode = catchUp_.admit(behindMs, (packet->flags & AV_PKT_FLAG_KEY) != 0, event);
    tellCatchUp(event);
    shedPackets_.store(catchUp_.skippedPackets());
    // A packet left undecoded arrived whole: it counts in the stream's figures all the same.
    if (!decode) {
        addPacket(size);
        return;
    }
    // Set anew for each packet, so the decoder returns to its default as soon as the policy no
    // longer sheds non-reference pictures.
    videoCodecContext_->skip_frame =
        catchUp_.shed() == CatchUpPolicy::Shed::NonReference ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    // A packet the decoder refused does not count in the stream's figures.
    if (decodeVideo(std::move(packet)))
        addPacket(size);
}

void QVDecoder::tellCatchUp(const CatchUpPolicy::Event &event)
{
    if (event.started) {
        // The policy itself belongs to the read thread; the atomic copy is what other threads may
        // read.
        catchUpEpisodes_.store(catchUp_.episodes());
        PV_LOG_WARN("QVDecoder: the studio reads {} ms behind the camera; pictures are skipped until it catches up",
                    event.behindMs);
    }
    if (event.ended)
        PV_LOG_INFO("QVDecoder: caught up with the camera after reading up to {} ms behind; {} pictures skipped",
                    event.behindMs, event.skippedPackets);
}

bool QVDecoder::stillArriving()
{
    // The same limit as the watchdog, converted from microseconds to milliseconds: an input silent
    // for that long has really stopped. Inputs without a receiver cannot tell, so for them a
    // timeout is a lost stream.
    if (!ristInput_ || ristInput_->quietMs() >= kWatchdogUs / 1000)
        return false;
    // The interrupted read left the input marked as failed; reading goes on from where it was.
    if (AVIOContext *io = formatContext_->pb) {
        io->eof_reached = 0;
        io->error = 0;
    }
    PV_LOG_WARN("QVDecoder: a read took longer than {} ms while the camera kept sending; reading goes on",
                kWatchdogUs / 1000);
    return true;
}

// Reads one packet under the watchdog. A null result means only that there is no packet this time;
// whether the loop goes on is told by running_, which is cleared here when the stream is lost.
AVPacketPtr QVDecoder::readPacket()
{
    watchdog_.setTimeout(kWatchdogUs);
    watchdog_.start(av_gettime());
    // stop() clears running before it aborts: a stop that came before this read was armed is
    // seen here, one that comes later interrupts the read.
    if (!running_.load()) {
        watchdog_.stop();
        return nullptr;
    }
    AVPacketPtr packet = makePacket();
    // A failed allocation is treated like a failed read. ENOMEM is among the codes of
    // isConnectionLostError, so it ends the stream as lost.
    const int ret = packet ? av_read_frame(formatContext_.get(), packet.get()) : AVERROR(ENOMEM);
    watchdog_.stop();
    // Looked at before ret, because an interrupted read returns an error that would otherwise be
    // reported as a failure of the stream.
    if (watchdog_.isTimedOut()) {
        // An abort by stop() is the owner's wish, not a lost stream; nor is a slow read while the
        // camera's blocks keep arriving.
        if (running_.load() && stillArriving())
            return nullptr;
        // The exchange tells who ended the loop: if stop had already cleared the flag, nothing is
        // reported and no reconnect is asked for.
        if (running_.exchange(false)) {
            reportTimeout(__LINE__);
            if (ristInput_)
                PV_LOG_WARN("QVDecoder: nothing has arrived from the camera for {} ms: the stream counts as lost",
                            ristInput_->quietMs());
            needReconnect_.store(true);
        }
        return nullptr;
    }
    if (ret >= 0)
        return packet;
    reportFFmpegError(__LINE__, "av_read_frame", ret);
    // A lost link ends the loop, and close then tells it through needReconnect_. After other
    // errors the loop goes on, with a pause so that a repeating error does not spin.
    if (isConnectionLostError(ret)) {
        running_.store(false);
        needReconnect_.store(true);
    } else {
        sleepMs(1);
    }
    return nullptr;
}

bool QVDecoder::decodeVideo(AVPacketPtr packet)
{
    // The mark and the time are taken while the packet still exists; it is released right after it
    // was sent.
    const bool corrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    const std::optional<int64_t> packetMs = timeMs(packet->pts, packet->dts, videoStream_->time_base);
    int ret = avcodec_send_packet(videoCodecContext_.get(), packet.get());
    packet.reset();
    // The decoder has decoded the packet now: its complaints about it have been heard.
    const DamagedVideoGate::Event event = damagedVideo_.packetDecoded(corrupt || ret < 0, packetMs);
    tellDamage(event);
    if (damagedVideo_.keyFrameOverdue()) {
        report(makeFFmpegError(__FILE_NAME__, __LINE__, "no decodable key frame within the watchdog...",
                                           "keyFrameWatchdog", 0),
               0);
        PV_LOG_ERROR("QVDecoder: no decodable key frame for {} ms of video: the stream counts as lost",
                     DamagedVideoGate::kKeyFrameWaitMs);
        // Ends the loop after this packet, and close then reports the stream as lost, just as for
        // a failed read.
        running_.store(false);
        needReconnect_.store(true);
    }
    if (ret < 0) {
        reportFFmpegError(__LINE__, "avcodec_send_packet", ret);
        return false;
    }
    while (true) {
        AVFramePtr frame = makeFrame();
        // One packet can yield no picture or several. Any result but 0, such as the decoder asking
        // for more input, ends the round.
        if (!frame || avcodec_receive_frame(videoCodecContext_.get(), frame.get()) != 0)
            break;
        const bool key = frame->key_frame != 0 || frame->pict_type == AV_PICTURE_TYPE_I;
        const bool damaged = frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        DamagedVideoGate::Event pictureEvent;
        const bool shown = damagedVideo_.admitPicture(
            key, damaged, timeMs(frame->pts, frame->pkt_dts, videoStream_->time_base), pictureEvent);
        tellDamage(pictureEvent);
        // A picture that is not pushed is freed when frame goes out of scope.
        if (shown && videoFilter_)
            videoFilter_->push(std::move(frame));
    }
    return true;
}

void QVDecoder::tellDamage(const DamagedVideoGate::Event &event)
{
    if (event.burstEnded) {
        PV_LOG_INFO("QVDecoder: damaged video ended after {} ms of stream: {} damaged packets or pictures, {} "
                    "pictures held back",
                    event.burst.lastDamageMs - event.burst.startMs, event.burst.damaged, event.burst.dropped);
    }
    if (event.burstStarted) {
        PV_LOG_WARN("QVDecoder: damaged video at {} ms of stream: {}", event.burst.startMs,
                    damagedVideo_.enabled() ? "pictures wait for the next key frame" : "pictures are shown as decoded");
        // Tells the poor quality at once instead of waiting for the next measuring window,
        // repeating the last window's bitrate and frame rate.
        reportQuality(NetworkDetector::Poor, lastWindowBitrate_, lastWindowFps_);
    }
}

bool QVDecoder::decodeAudio(AVPacketPtr packet)
{
    int ret = avcodec_send_packet(audioCodecContext_.get(), packet.get());
    packet.reset();
    if (ret < 0) {
        reportFFmpegError(__LINE__, "avcodec_send_packet", ret);
        return false;
    }
    // One frame serves the whole loop and is emptied after each round, since a packet may hold
    // several sound frames.
    AVFramePtr frame = makeFrame();
    if (!frame)
        return true;
    while (avcodec_receive_frame(audioCodecContext_.get(), frame.get()) == 0) {
        if (!AudioPtsClock::isUsable(frame->pts)) {
            const std::string pts = std::to_string(frame->pts);
            report(makeFFmpegError(__FILE_NAME__, __LINE__, pts.c_str(), "audioDecoder", 0), 0);
        }
        // A frame without a usable time continues from the one before instead of moving the clock.
        frame->pts =
            audioClock_.ptsFor(frame->pts, frame->nb_samples, frame->sample_rate, audioStream_->time_base);
        // The converter may keep all samples back at first and return none; such an empty result
        // is not delivered.
        if (resampleAudio(frame.get()) >= 0 && audioOutFrame_->nb_samples > 0)
            deliverAudio();
        av_frame_unref(frame.get());
    }
    return true;
}

int QVDecoder::resampleAudio(const AVFrame *frame)
{
    // A frame that still has no time leaves the last known time standing, and deliverAudio then
    // passes that one on.
    if (frame->pts != AV_NOPTS_VALUE)
        lastAudioPtsMs_ = toMs(frame->pts, audioStream_->time_base);
    if (frame->sample_rate <= 0 || frame->nb_samples <= 0)
        return -1;
    // The end of this frame, up to which pictures may be shown. A frame at 1000 ms with 1024
    // samples at 48000 Hz reaches 1021 ms. The rate was checked above, so the division is sound.
    soundReachedMs_ = lastAudioPtsMs_ + int64_t{frame->nb_samples} * 1000 / frame->sample_rate;
    // swresample reads as many planes as it was built for: a frame of another shape (the stream
    // changed its sound format) gets a converter of its own rather than being read out of bounds.
    if (!resampler_ || frame->sample_rate != resamplerInRate_ || frame->format != resamplerInFormat_ ||
        frameChannelCount(frame) != resamplerInChannels_) {
        if (!createResampler(frame))
            return -1;
    }
    // Room for the new samples plus those still inside the converter, rounded up. From 44100 Hz to
    // 48000 Hz, 1024 samples without any delay need 1114.6, so 1115.
    const int outCount = static_cast<int>(av_rescale_rnd(swr_get_delay(resampler_.get(), frame->sample_rate) +
                                                             frame->nb_samples,
                                                         kOutSampleRate, frame->sample_rate, AV_ROUND_UP));
    // The buffer only grows. Its capacity is zero while it is being replaced, so after a failed
    // allocation the next frame tries again instead of writing to freed memory.
    if (outCount > audioOutCapacity_) {
        av_freep(&audioOutFrame_->data[0]);
        audioOutCapacity_ = 0;
        if (av_samples_alloc(audioOutFrame_->data, audioOutFrame_->linesize, kOutChannels, outCount,
                             AV_SAMPLE_FMT_S16, 1) < 0)
            return -1;
        audioOutCapacity_ = outCount;
    }
    const int converted = swr_convert(resampler_.get(), audioOutFrame_->data, outCount,
                                      const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        reportFFmpegError(__LINE__, "swr_convert", converted);
        return -1;
    }
    audioOutFrame_->time_base = audioStream_->time_base;
    // The count for this delivery only; deliverAudio sets it back to the nominal frame size
    // afterwards.
    audioOutFrame_->nb_samples = converted;
    audioOutFrame_->pts = frame->pts;
    return 0;
}

void QVDecoder::deliverAudio()
{
    // The callback borrows the frame: its buffer is overwritten by the next converted one, so a
    // receiver that needs the samples longer has to copy them.
    onAudioFrame_.call(static_cast<const AVFrame *>(audioOutFrame_), lastAudioPtsMs_);
    audioOutFrame_->nb_samples = kOutFrameSamples;
}

// Hands on waiting pictures from the front of the queue until it is empty or the first one is
// ahead of the sound. It runs on the read thread, so time spent in the callback delays reading.
void QVDecoder::deliverVideo()
{
    while (true) {
        AVFramePtr frame;
        {
            std::lock_guard lock(queueMutex_);
            if (decodedVideo_.empty())
                return;
            if (decodedVideo_.front() && audioStreamIndex_ != -1) {
                // A picture ahead of the sound decoded so far (the end of its last frame) waits
                // for it, unless the sound has stalled (PacketsAwaitingSound, whose packets are
                // the newest pictures). Reading never stops for it.
                const std::optional<int64_t> headMs =
                    timeMs(decodedVideo_.front()->pts, AV_NOPTS_VALUE, videoStream_->time_base);
                const AVFrame *newest = decodedVideo_.back().get();
                const std::optional<int64_t> newestMs =
                    newest ? timeMs(newest->pts, AV_NOPTS_VALUE, videoStream_->time_base) : std::nullopt;
                // With sound decoded up to 1021 ms, a picture at 1040 ms waits and one at 1021 ms
                // goes. A picture without a time cannot be compared and goes at once.
                if (headMs && *headMs > soundReachedMs_ && !awaitingSound_.soundStalled(soundReachedMs_, newestMs))
                    return;
            }
            // Taken out under the lock but delivered after it is released, so the filter can queue
            // further pictures while the callback works.
            frame = std::move(decodedVideo_.front());
            decodedVideo_.pop_front();
        }
        if (!frame)
            continue;
        // A picture without a time is delivered with the time of the one before it.
        if (frame->pts != AV_NOPTS_VALUE)
            lastVideoPtsMs_ = toMs(frame->pts, videoStream_->time_base);
        frame->time_base = videoStream_->time_base;
        onVideoFrame_.call(static_cast<const AVFrame *>(frame.get()), lastVideoPtsMs_);
        if (audioStreamIndex_ == -1) {
            // Without sound to follow, release slightly faster than the frame rate.
            sleepMs(1000 / (videoCodecContext_->framerate.num + 5));
            // One picture per call without sound, so that a packet is read between two pauses.
            return;
        }
    }
}

void QVDecoder::clearVideoFrames()
{
    std::lock_guard lock(queueMutex_);
    decodedVideo_.clear();
}

// The order matters: the read thread pushes into the filter, so it has to be joined before the
// filter is destroyed. Without a successful start this does nothing, and an input that was merely
// opened is left to the destructor or the next init.
void QVDecoder::stop()
{
    if (!started_.load())
        return;
    reportDebug(__LINE__, "stop ready...");
    stopThread();
    stopFilter();
    reportDebug(__LINE__, "stop success...");
    started_.store(false);
}

void QVDecoder::stopThread()
{
    if (!readThread_)
        return;
    reportDebug(__LINE__, "stop thread ready...");
    // Cleared before the abort: see readPacket.
    running_.store(false);
    // Interrupts a read that is blocking now; otherwise the join below could last until the
    // watchdog's own timeout.
    watchdog_.abort();
    readThread_->join();
    readThread_.reset();
    // Reset only after the join, since the read thread writes them. An old soundReachedMs_ would
    // let the next stream's pictures out before their sound.
    lastAudioPtsMs_ = 0;
    soundReachedMs_ = 0;
    lastVideoPtsMs_ = 0;
    reportDebug(__LINE__, "stop thread success...");
}

void QVDecoder::stopFilter()
{
    if (videoFilter_) {
        videoFilter_->stop();
        videoFilter_.reset();
    }
    // Emptied last: with the filter gone, its callback can put no more pictures into the queue.
    clearVideoFrames();
}

// Frees all that belongs to one opened input and may be called repeatedly, also on a half-opened
// one. The filter and the decoded pictures are not touched; stopFilter removes those.
void QVDecoder::releaseContexts()
{
    awaitingSound_.clear();
    formatContext_.reset();
    ristInput_.reset(); // after the format context that reads through it
    audioCodecContext_.reset();
    videoCodecContext_.reset();
    // The stream pointers lead into the format context freed above, so they must not outlive it.
    audioStream_ = nullptr;
    videoStream_ = nullptr;
    audioStreamIndex_ = -1;
    videoStreamIndex_ = -1;
    scaler_.reset();
    resampler_.reset();
    resamplerInRate_ = 0;
    resamplerInFormat_ = -1;
    resamplerInChannels_ = 0;
    // The samples are freed by hand before their frame, as in createAudioOutputFrame.
    if (audioOutFrame_)
        av_freep(&audioOutFrame_->data[0]);
    av_frame_free(&audioOutFrame_);
    audioOutCapacity_ = 0;
    // Otherwise the first sound of a new stream without a time would continue from the end of the
    // old one.
    audioClock_.reset();
}

void QVDecoder::close()
{
    releaseContexts();
    // A lost stream goes through Lost and then Disconnected, so a listener can tell it from an
    // ordinary end. The exchange makes sure that a loss is told once.
    if (needReconnect_.exchange(false))
        setState(QVConnectStateLost);
    setState(QVConnectStateDisconnected);
}

bool QVDecoder::reStartInternal()
{
    // Only a closed stream may be reopened. After a loss this state is reached at the end of
    // close, when the read thread has let go of the contexts.
    if (state_.state() != QVConnectStateDisconnected)
        return false;
    report(makeFFmpegError(__FILE_NAME__, __LINE__, "pull stream start automatic reconnection...",
                                       "reStartInternal", 0),
           0);
    // The read thread of the lost stream has ended; its object goes before the input reopens.
    stopThread();
    // A copy, because init assigns to url_ from the pointer it is given.
    const std::string url = url_;
    const bool opened = init(url.c_str());
    if (opened) {
        report(makeFFmpegError(__FILE_NAME__, __LINE__, "pull stream automatically reconnect successfully...",
                                           "reStartInternal", 0),
               0);
        setState(QVConnectStateConnected);
        // The filter was built anew by init, and start launches it together with a new read
        // thread.
        start();
    } else {
        report(makeFFmpegError(__FILE_NAME__, __LINE__, "pull stream automatic reconnection failed...",
                                           "reStartInternal", 0),
               0);
        setState(QVConnectStateDisconnected);
    }
    return opened;
}

void QVDecoder::setVideoFlip(bool horizontal, bool vertical)
{
    // The setting is passed to the current filter and not remembered here: without a filter the
    // call has no effect, and init builds a new one.
    if (videoFilter_)
        videoFilter_->setFlip(horizontal, vertical);
}

void QVDecoder::setVideoFilterMode(int mode)
{
    if (videoFilter_)
        videoFilter_->setMode(mode);
}

bool QVDecoder::setupScaler(int dstPixFmt)
{
    // The old scaler goes first, so a failure leaves none. The new one keeps the picture size and
    // changes only the pixel format, and it needs an opened video codec to know both.
    scaler_.reset();
    if (!videoCodecContext_ || videoCodecContext_->width < 1 || videoCodecContext_->height < 1)
        return false;
    const int width = videoCodecContext_->width;
    const int height = videoCodecContext_->height;
    scaler_ = makeScaler({width, height, videoCodecContext_->pix_fmt},
                                         {width, height, static_cast<AVPixelFormat>(dstPixFmt)}, SWS_FAST_BILINEAR);
    return scaler_ != nullptr;
}

} // namespace pravelo::media
