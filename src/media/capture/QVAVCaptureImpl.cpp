/*
 * Captures a camera's picture and sound from two FFmpeg inputs and hands both to callbacks in time
 * order. After a successful open, start runs three threads: one reads, decodes and scales
 * pictures, one reads, decodes and resamples sound into fixed-size blocks, and one takes frames
 * from the two bounded queues and calls the callbacks. The inputs, decoders and converters have no
 * lock: they are built and released while no thread runs, and in between each is used by one
 * capture thread. stop joins the threads and releases everything, so another start needs another
 * open.
 */
#include "media/capture/QVAVCaptureImpl.h"

#include "platform/Log.h"
#include "media/ffmpeg/Converters.h"
#include "media/ffmpeg/MediaReports.h"
#include "media/ffmpeg/QVFFUtils.h"

#include <chrono>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

namespace {

constexpr AVRational kMicroseconds{1, 1'000'000};
constexpr int kBytesPerSample = 2; // signed 16-bit

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The frame's time in microseconds, or AV_NOPTS_VALUE when it has none.
int64_t frameTimeUs(const AVFrame *frame, AVRational timeBase)
{
    // The decoder's best guess stands in when the frame has no pts of its own.
    int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0)
        return AV_NOPTS_VALUE;
    // For example, 3003 ticks of a 1/90000 time base become 33,367 microseconds.
    return av_rescale_q(pts, timeBase, kMicroseconds);
}

// Rounds to the nearest microsecond: 441 samples give 10,000 and 100 samples give 2,268.
int64_t samplesToUs(int64_t samples) { return av_rescale(samples, 1'000'000, QVAVCaptureImpl::kOutSampleRate); }

// Opens the decoder of a stream; null (logged) on failure.
CodecContextPtr openDecoder(const char *caller, const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        PV_LOG_ERROR("{}: no decoder for {}", caller, avcodec_get_name(stream->codecpar->codec_id));
        return nullptr;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        PV_LOG_ERROR("{}: avcodec_alloc_context3 failed", caller);
        return nullptr;
    }
    int ret = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (ret >= 0) {
        // Tells the decoder the unit of the packet times; it has to be set before avcodec_open2.
        context->pkt_timebase = stream->time_base;
        ret = avcodec_open2(context.get(), codec, nullptr);
    }
    if (ret < 0) {
        PV_LOG_ERROR("{}: cannot open the {} decoder: {}", caller, codec->name, errorDescription(ret));
        return nullptr;
    }
    return context;
}

int firstStreamOf(const AVFormatContext *input, AVMediaType type)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == type)
            return static_cast<int>(i);
    }
    return -1;
}

// The input's first stream of `type` after its probe returned `probed`; -1 (logged with `caller`,
// `missing` telling that there is none) when the probe failed or no stream has the type.
int probedStreamOf(const char *caller, int probed, const AVFormatContext *input, AVMediaType type,
                   const char *missing)
{
    // The probe's result comes in as a number so that the caller can run the probe under its own
    // watchdog, as setupAudio does.
    if (probed < 0) {
        PV_LOG_ERROR("{}: avformat_find_stream_info failed: {}", caller, errorDescription(probed));
        return -1;
    }
    const int index = firstStreamOf(input, type);
    if (index < 0)
        PV_LOG_ERROR("{}: {}", caller, missing);
    return index;
}

// A 44,100 Hz S16 stereo frame description of `samples` samples, without a buffer yet.
AVFrame *allocSoundFrame(int samples)
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    // These fields must be set before a buffer is added: av_frame_get_buffer in cutAudio derives
    // the size from them, while setupAudio attaches its samples with av_samples_alloc.
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = QVAVCaptureImpl::kOutSampleRate;
    frame->ch_layout = QVFFUtils::channelLayout(QVAVCaptureImpl::kOutChannels);
    frame->nb_samples = samples;
    return frame;
}

// Appends to a queue of at most `capacity` entries, dropping the oldest first and counting them.
// True for the first drop ever counted, which the caller logs.
template <typename Ptr>
bool pushBounded(std::mutex &mutex, std::deque<Ptr> &queue, Ptr entry, int capacity, std::atomic<int64_t> &dropped)
{
    int64_t droppedNow = 0;
    {
        std::lock_guard lock(mutex);
        // Room is made before the append, so the queue never grows past `capacity`, which must be
        // at least 1. With a capacity of 3 and 3 entries waiting, one is dropped and the new one
        // makes 3 again.
        while (static_cast<int>(queue.size()) >= capacity) {
            queue.pop_front();
            ++droppedNow;
        }
        queue.push_back(std::move(entry));
    }
    // fetch_add returns the count before this drop, so true comes back only when the count leaves
    // zero. open resets the counters, which lets the next capture warn again.
    return droppedNow > 0 && dropped.fetch_add(droppedNow) == 0;
}

} // namespace

// The threads use the members, so they are joined before any member is destroyed.
QVAVCaptureImpl::~QVAVCaptureImpl() { stop(); }

// The callable runs on the delivery thread. Stopping a running capture clears it, so it must be
// set again before the next start.
void QVAVCaptureImpl::setVideoFrameCallback(FrameCallback callback) { onVideoFrame_.set(std::move(callback)); }

void QVAVCaptureImpl::clearVideoFrameCallback() { onVideoFrame_.clear(); }

void QVAVCaptureImpl::setAudioFrameCallback(FrameCallback callback) { onAudioFrame_.set(std::move(callback)); }

void QVAVCaptureImpl::clearAudioFrameCallback() { onAudioFrame_.clear(); }

// A snapshot for callers on other threads: the count may have changed by the time they read it.
int QVAVCaptureImpl::queuedVideoFrames() const
{
    std::lock_guard lock(videoFramesMutex_);
    return static_cast<int>(videoFrames_.size());
}

int QVAVCaptureImpl::queuedAudioFrames() const
{
    std::lock_guard lock(audioFramesMutex_);
    return static_cast<int>(audioFrames_.size());
}

// Builds the whole capture or nothing. It refuses while threads exist, because they use the very
// objects release would free, and it drops an earlier open that was never started. Both devices
// are required, since the delivery order is worked out from the two together.
bool QVAVCaptureImpl::open(const CaptureSource &source, int width, int height, int frameRate, int sampleRate,
                           int channels)
{
    if (anyThread()) {
        PV_LOG_ERROR("QVAVCaptureImpl::open: the capture runs; stop it first");
        return false;
    }
    release();
    if (!source.hasVideo() || !source.hasAudio()) {
        PV_LOG_ERROR("QVAVCaptureImpl::open: both a video and an audio device are needed");
        return false;
    }
    registerCaptureDevices();
    params_.reset();
    droppedVideo_ = 0;
    droppedAudio_ = 0;
    // The order matters: each setup step probes the input opened just before it, and the first
    // failure skips the rest. Whatever the earlier steps built is then released.
    opened_ = openVideo(source, width, height, frameRate) && setupVideo() && openAudio(source, sampleRate, channels) &&
              setupAudio();
    if (!opened_)
        release();
    return opened_;
}

// The size goes to FFmpeg as one string, for instance 640 and 480 as "640x480". No interrupt
// callback is installed here, so the watchdog covers the sound input only.
bool QVAVCaptureImpl::openVideo(const CaptureSource &source, int width, int height, int frameRate)
{
    const CaptureOptions options{{"video_size", std::to_string(width) + "x" + std::to_string(height)},
                                             {"framerate", std::to_string(frameRate)}};
    videoInput_.reset(openCaptureInput("QVAVCaptureImpl::openVideo", source.videoFormat,
                                                   source.videoUrl, options, AVIOInterruptCB{nullptr, nullptr}));
    return videoInput_ != nullptr;
}

bool QVAVCaptureImpl::setupVideo()
{
    const int probed = avformat_find_stream_info(videoInput_.get(), nullptr);
    videoStreamIndex_ = probedStreamOf("QVAVCaptureImpl::setupVideo", probed, videoInput_.get(), AVMEDIA_TYPE_VIDEO,
                                       "the video input has no picture");
    if (videoStreamIndex_ < 0)
        return false;
    videoStream_ = videoInput_->streams[videoStreamIndex_];
    // Inputs that do not measure an average rate still know their nominal one.
    const AVRational rate = videoStream_->avg_frame_rate.num > 0 && videoStream_->avg_frame_rate.den > 0
                                ? videoStream_->avg_frame_rate
                                : av_guess_frame_rate(videoInput_.get(), videoStream_, nullptr);
    params_.frameRate = rate.num;
    videoCodecContext_ = openDecoder("QVAVCaptureImpl::setupVideo", videoStream_);
    if (!videoCodecContext_)
        return false;

    // The size comes from the decoder, not from the caller's request, because the camera may have
    // settled on another one. The picture buffer and the scaler are made for this size and stay
    // fixed until release.
    const int width = videoCodecContext_->width;
    const int height = videoCodecContext_->height;
    const AVPixelFormat format = videoCodecContext_->pix_fmt;
    if (width < 1 || height < 1 || sws_isSupportedInput(format) <= 0) {
        PV_LOG_ERROR("QVAVCaptureImpl::setupVideo: cannot convert {}x{} pictures of format {}", width, height,
                     static_cast<int>(format));
        return false;
    }
    // One YUV420P picture is reused for every scaling. Alignment 1 leaves no padding in the rows:
    // a width of 640 gives line sizes of 640, 320 and 320.
    picture_.reset(av_frame_alloc());
    if (!picture_ ||
        av_image_alloc(picture_->data, picture_->linesize, width, height, AV_PIX_FMT_YUV420P, 1) < 0) {
        PV_LOG_ERROR("QVAVCaptureImpl::setupVideo: cannot allocate a {}x{} picture", width, height);
        return false;
    }
    // av_image_alloc fills only the pointers and line sizes. handlePicture compares each decoded
    // picture with the width and height stored here.
    picture_->width = width;
    picture_->height = height;
    picture_->format = AV_PIX_FMT_YUV420P;
    scaler_ = makeScaler({width, height, format}, {width, height, AV_PIX_FMT_YUV420P},
                                         SWS_FAST_BILINEAR);
    if (!scaler_) {
        PV_LOG_ERROR("QVAVCaptureImpl::setupVideo: no scaler for format {}", static_cast<int>(format));
        return false;
    }
    params_.width = width;
    params_.height = height;
    return true;
}

bool QVAVCaptureImpl::openAudio(const CaptureSource &source, int sampleRate, int channels)
{
    const CaptureOptions options{{"sample_rate", std::to_string(sampleRate)},
                                             {"channels", std::to_string(channels)},
                                             {"audio_buffer_size", "100"}};
    // The callback receives a plain void pointer, which is never adjusted between base classes, so
    // the address of the QVIOInterrupt part is taken explicitly.
    const AVIOInterruptCB interrupt{&QVIOInterrupt::interruptCallback, static_cast<QVIOInterrupt *>(this)};
    QVIOInterrupt::setTimeout(kAudioReadTimeoutUs);
    // The watchdog is armed and disarmed by name, never through QVIOInterrupt::guarded: this
    // class's own stop() overrides the watchdog's, and would end the capture instead.
    QVIOInterrupt::start(av_gettime());
    audioInput_.reset(openCaptureInput("QVAVCaptureImpl::openAudio", source.audioFormat,
                                                   source.audioUrl, options, interrupt));
    // Disarmed whether or not the open worked, so the time spent until the next read does not
    // count against the time-out.
    QVIOInterrupt::stop();
    return audioInput_ != nullptr;
}

bool QVAVCaptureImpl::setupAudio()
{
    // A silent device must not hold the probe forever.
    QVIOInterrupt::start(av_gettime());
    const int probed = avformat_find_stream_info(audioInput_.get(), nullptr);
    QVIOInterrupt::stop();
    audioStreamIndex_ = probedStreamOf("QVAVCaptureImpl::setupAudio", probed, audioInput_.get(), AVMEDIA_TYPE_AUDIO,
                                       "the audio input has no sound");
    if (audioStreamIndex_ < 0)
        return false;
    audioStream_ = audioInput_->streams[audioStreamIndex_];
    audioCodecContext_ = openDecoder("QVAVCaptureImpl::setupAudio", audioStream_);
    if (!audioCodecContext_)
        return false;

    // The buffer starts with room for one output block; resampleAudio replaces it when a decoded
    // frame needs more.
    audioOutFrame_.reset(allocSoundFrame(kOutFrameSamples));
    if (!audioOutFrame_ || av_samples_alloc(audioOutFrame_->data, audioOutFrame_->linesize, kOutChannels,
                                            kOutFrameSamples, AV_SAMPLE_FMT_S16, 1) < 0) {
        PV_LOG_ERROR("QVAVCaptureImpl::setupAudio: av_samples_alloc failed");
        return false;
    }
    // The input's channels in their default order, whatever layout the device reports.
    const AVChannelLayout outLayout = QVFFUtils::channelLayout(kOutChannels);
    MadeResampler made = makeResampler(
        {audioCodecContext_->ch_layout.nb_channels, audioCodecContext_->sample_fmt, audioCodecContext_->sample_rate},
        {kOutChannels, AV_SAMPLE_FMT_S16, kOutSampleRate, &outLayout});
    if (!made) {
        PV_LOG_ERROR("QVAVCaptureImpl::setupAudio: no converter from {} Hz x{}: {}",
                     audioCodecContext_->sample_rate, audioCodecContext_->ch_layout.nb_channels,
                     errorDescription(made.error));
        return false;
    }
    resampler_ = std::move(made.resampler);
    params_.channelLayout = AV_CH_LAYOUT_STEREO;
    params_.sampleFormat = AV_SAMPLE_FMT_S16;
    params_.audioTimeBase = audioStream_->time_base;
    params_.sampleRate = kOutSampleRate;
    params_.channels = kOutChannels;
    return true;
}

// Returns the object to its unopened state and may run on a half-built or already released
// capture. No capture or delivery thread may exist at this point, because they use these objects
// without a lock.
void QVAVCaptureImpl::release()
{
    videoInput_.reset();
    audioInput_.reset();
    videoCodecContext_.reset();
    audioCodecContext_.reset();
    picture_.reset();
    audioOutFrame_.reset();
    scaler_.reset();
    resampler_.reset();
    // The streams belonged to the inputs freed above, so these pointers would dangle.
    videoStream_ = nullptr;
    audioStream_ = nullptr;
    videoStreamIndex_ = -1;
    audioStreamIndex_ = -1;
    pendingAudio_.clear();
    {
        // The threads are gone, but queuedVideoFrames may still be called from elsewhere, so the
        // queue is cleared under its lock.
        std::lock_guard lock(videoFramesMutex_);
        videoFrames_.clear();
    }
    {
        std::lock_guard lock(audioFramesMutex_);
        audioFrames_.clear();
    }
    opened_ = false;
}

// Does nothing without a successful open or while a thread still exists. The clocks and the
// leftover sound are reset first, as the new threads read them from their first round on.
void QVAVCaptureImpl::start()
{
    if (!opened_ || anyThread())
        return;
    lastVideoPtsUs_ = 0;
    lastAudioPtsUs_ = 0;
    pendingAudio_.clear();
    pendingStartUs_ = 0;
    // Raised before the threads exist, so that a stop right after start always finds them set.
    videoRunning_ = true;
    audioRunning_ = true;
    deliveryRunning_ = true;
    const struct {
        std::unique_ptr<QVFFThread> &thread;
        const char *name;
        void (QVAVCaptureImpl::*body)();
    } threads[] = {{videoThread_, "capture-video", &QVAVCaptureImpl::videoThreadFunc},
                   {audioThread_, "capture-audio", &QVAVCaptureImpl::audioThreadFunc},
                   {deliveryThread_, "capture-deliver", &QVAVCaptureImpl::deliveryThreadFunc}};
    for (const auto &entry : threads) {
        // The member pointer is copied into the lambda because the table is local and is gone when
        // start returns, while the thread goes on.
        entry.thread = QVFFThread::startNamed(entry.name, [this, body = entry.body] { (this->*body)(); });
        if (!entry.thread) {
            PV_LOG_ERROR("QVAVCaptureImpl::start: cannot start a thread: {}", entry.name);
            // Joins the threads that did start and releases the inputs, so the caller has to open
            // again before another attempt.
            stop();
            return;
        }
    }
}

// Ends the capture and closes the devices, also after an open that was never started; in that case
// the callbacks stay set. It must not be called from a frame callback, because those run on the
// delivery thread that is joined here.
void QVAVCaptureImpl::stop()
{
    // Clearing waits for a delivery in progress, so no callable runs once stop returns.
    if (audioRunning_.exchange(false))
        onAudioFrame_.clear();
    if (videoRunning_.exchange(false))
        onVideoFrame_.clear();
    QVIOInterrupt::abort(); // a sound read in progress gives up
    videoThread_.reset();   // joins
    audioThread_.reset();
    deliveryRunning_ = false;
    deliveryThread_.reset();
    // Comes last: until the joins above are done, the threads may still be reading from the inputs
    // and using the decoders.
    release();
}

void QVAVCaptureImpl::videoThreadFunc()
{
    AVPacketPtr packet = makePacket();
    AVFramePtr decoded = makeFrame();
    if (!packet || !decoded) {
        PV_LOG_ERROR("QVAVCaptureImpl::videoThreadFunc: out of memory");
        return;
    }
    while (videoRunning_) {
        // With a non-blocking input, "no picture yet" is reported as an error too. Every failed
        // read is therefore treated alike: wait a millisecond and try again until stop lowers the
        // flag.
        if (av_read_frame(videoInput_.get(), packet.get()) < 0) {
            sleepMs(1);
            continue;
        }
        // Only the chosen stream reaches the decoder.
        if (packet->stream_index != videoStreamIndex_) {
            av_packet_unref(packet.get());
            continue;
        }
        // Kept now, because av_packet_unref resets the packet's size to 0.
        const int size = packet->size;
        const int sent = avcodec_send_packet(videoCodecContext_.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0)
            continue;
        // A packet may yield no picture or several. The decoder is emptied each time, as it can
        // refuse further packets while finished pictures wait inside it.
        while (avcodec_receive_frame(videoCodecContext_.get(), decoded.get()) >= 0) {
            handlePicture(decoded.get());
            av_frame_unref(decoded.get());
        }
        // Reached only for packets the decoder accepted, whether or not a picture came out.
        addPacket(size);
    }
}

void QVAVCaptureImpl::handlePicture(const AVFrame *decoded)
{
    // The scaler reads exactly the size and format it was made for.
    if (decoded->width != picture_->width || decoded->height != picture_->height ||
        decoded->format != videoCodecContext_->pix_fmt) {
        PV_LOG_DEBUG("QVAVCaptureImpl::handlePicture: {}x{} picture skipped", decoded->width, decoded->height);
        return;
    }
    const int rows = sws_scale(scaler_.get(), decoded->data, decoded->linesize, 0, decoded->height, picture_->data,
                               picture_->linesize);
    if (rows < 1) {
        sleepMs(1);
        return;
    }
    // The next scaling overwrites picture_, so the queue gets a copy of its own. If the copy
    // fails, this picture is skipped and the capture goes on.
    FrameWithBufferPtr copy(copyAVFrame(picture_.get()));
    if (!copy)
        return;
    // The time comes from the decoded frame, since scaling writes pixels only. It may be
    // AV_NOPTS_VALUE, which deliveryThreadFunc checks for.
    copy->pts = frameTimeUs(decoded, videoStream_->time_base);
    copy->time_base = kMicroseconds;
    pushVideo(std::move(copy));
}

void QVAVCaptureImpl::pushVideo(FrameWithBufferPtr picture)
{
    if (pushBounded(videoFramesMutex_, videoFrames_, std::move(picture), kMaxVideoFrames, droppedVideo_))
        PV_LOG_WARN("QVAVCaptureImpl: pictures wait too long; dropping the oldest of {}", kMaxVideoFrames);
}

void QVAVCaptureImpl::audioThreadFunc()
{
    AVPacketPtr packet = makePacket();
    AVFramePtr decoded = makeFrame();
    if (!packet || !decoded) {
        PV_LOG_ERROR("QVAVCaptureImpl::audioThreadFunc: out of memory");
        return;
    }
    while (audioRunning_) {
        // Armed anew for each read, so the time-out limits a single read and not the decoding or
        // the pauses between reads.
        QVIOInterrupt::start(av_gettime());
        const int read = av_read_frame(audioInput_.get(), packet.get());
        QVIOInterrupt::stop();
        if (read < 0) {
            sleepMs(1);
            continue;
        }
        if (packet->stream_index != audioStreamIndex_) {
            av_packet_unref(packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(audioCodecContext_.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0) {
            sleepMs(1);
            continue;
        }
        while (avcodec_receive_frame(audioCodecContext_.get(), decoded.get()) >= 0) {
            handleSound(decoded.get());
            av_frame_unref(decoded.get());
        }
    }
}

// Converts one decoded frame to the output format and appends the bytes to pendingAudio_. On
// failure nothing is appended and the samples already waiting stay as they were.
bool QVAVCaptureImpl::resampleAudio(const AVFrame *decoded)
{
    const int inRate = decoded->sample_rate > 0 ? decoded->sample_rate : audioCodecContext_->sample_rate;
    // Room for the samples the resampler still holds plus the new ones, rounded up so that none is
    // left without space. With no delay, 1024 samples at 48,000 Hz need 940.8 at 44,100 Hz, hence
    // 941.
    const int outCount = static_cast<int>(av_rescale_rnd(swr_get_delay(resampler_.get(), inRate) + decoded->nb_samples,
                                                          kOutSampleRate, inRate, AV_ROUND_UP));
    // The buffer only ever grows; smaller frames reuse it.
    if (audioOutFrame_->nb_samples < outCount) {
        av_freep(&audioOutFrame_->data[0]);
        if (av_samples_alloc(audioOutFrame_->data, audioOutFrame_->linesize, kOutChannels, outCount,
                             AV_SAMPLE_FMT_S16, 1) < 0) {
            // The old buffer is already freed. A capacity of 0 makes the next frame that needs
            // space allocate again instead of writing through a null pointer.
            audioOutFrame_->nb_samples = 0;
            return false;
        }
        audioOutFrame_->nb_samples = outCount;
    }
    const int converted = swr_convert(resampler_.get(), audioOutFrame_->data, outCount,
                                      const_cast<const uint8_t **>(decoded->extended_data), decoded->nb_samples);
    if (converted < 0) {
        PV_LOG_WARN("QVAVCaptureImpl::resampleAudio: swr_convert failed: {}", errorDescription(converted));
        return false;
    }
    // nb_samples keeps telling the buffer's capacity; `converted` samples are meaningful.
    pendingAudio_.insert(pendingAudio_.end(), audioOutFrame_->data[0],
                         audioOutFrame_->data[0] + static_cast<size_t>(converted) * kOutChannels * kBytesPerSample);
    return true;
}

void QVAVCaptureImpl::handleSound(const AVFrame *decoded)
{
    // Measured before resampling appends to the buffer, because only the older bytes lie ahead of
    // this block.
    const size_t pendingBefore = pendingAudio_.size();
    if (!resampleAudio(decoded))
        return;
    const int64_t blockUs = frameTimeUs(decoded, audioStream_->time_base);
    // Anchor the waiting samples to this block's time; without one, they keep theirs.
    if (blockUs != AV_NOPTS_VALUE) {
        // One sample of both channels takes 4 bytes. If 400 bytes were waiting, that is 100
        // samples or 2,268 microseconds, so a block stamped 1,000,000 puts the start of the buffer
        // at 997,732.
        const int64_t pendingSamples = static_cast<int64_t>(pendingBefore) / (kOutChannels * kBytesPerSample);
        pendingStartUs_ = blockUs - samplesToUs(pendingSamples);
    }
    cutAudio(pendingStartUs_);
}

// Cuts the waiting bytes into blocks of kOutFrameSamples samples and queues them; `startUs` is the
// time of the first waiting byte. What does not fill a block stays for the next call, so decoded
// frames of any length come out as equal blocks.
void QVAVCaptureImpl::cutAudio(int64_t startUs)
{
    constexpr size_t kFrameBytes = static_cast<size_t>(kOutFrameSamples) * kOutChannels * kBytesPerSample;
    size_t offset = 0;
    int64_t cut = 0;
    while (pendingAudio_.size() - offset >= kFrameBytes) {
        AVFramePtr sound(allocSoundFrame(kOutFrameSamples));
        if (!sound || av_frame_get_buffer(sound.get(), 0) < 0) {
            PV_LOG_ERROR("QVAVCaptureImpl::cutAudio: cannot allocate a sound block");
            // The bytes not yet cut stay in the buffer. `offset` and `cut` count queued blocks
            // only, so the remainder also keeps its right time.
            break;
        }
        std::memcpy(sound->data[0], pendingAudio_.data() + offset, kFrameBytes);
        // Worked out from the number of samples since `startUs` rather than by adding up rounded
        // block lengths, so rounding errors do not pile up within a call.
        sound->pts = startUs + samplesToUs(cut * kOutFrameSamples);
        sound->time_base = kMicroseconds;
        pushAudio(std::move(sound));
        offset += kFrameBytes;
        ++cut;
    }
    // Erased once after the loop, which moves the remaining bytes a single time instead of once
    // per block.
    pendingAudio_.erase(pendingAudio_.begin(), pendingAudio_.begin() + static_cast<std::ptrdiff_t>(offset));
    // The time of the first byte left over, used by handleSound when the next decoded frame
    // carries no time.
    pendingStartUs_ = startUs + samplesToUs(cut * kOutFrameSamples);
}

void QVAVCaptureImpl::pushAudio(AVFramePtr sound)
{
    if (pushBounded(audioFramesMutex_, audioFrames_, std::move(sound), kMaxAudioFrames, droppedAudio_))
        PV_LOG_WARN("QVAVCaptureImpl: sound waits too long; dropping the oldest of {} blocks", kMaxAudioFrames);
}

// Merges the two queues by always serving the side whose last delivered time is behind. The locks
// are held only while a frame is taken out, so a slow callback does not block the capture threads
// from queueing.
void QVAVCaptureImpl::deliveryThreadFunc()
{
    while (deliveryRunning_) {
        // Pictures win a tie, so with both times at 0 a picture is due first. After a picture at
        // 33,000, sound blocks at 20,000 and 40,000 follow, and then it is the picture's turn
        // again.
        if (lastVideoPtsUs_ <= lastAudioPtsUs_) {
            FrameWithBufferPtr picture;
            {
                std::lock_guard lock(videoFramesMutex_);
                if (!videoFrames_.empty()) {
                    picture = std::move(videoFrames_.front());
                    videoFrames_.pop_front();
                }
            }
            if (picture) {
                // A picture without a time is still delivered but leaves the clock alone, so the
                // next picture stays due.
                if (picture->pts != AV_NOPTS_VALUE)
                    lastVideoPtsUs_ = picture->pts;
                onVideoFrame_.call(picture.get());
                continue;
            }
            // Sound waits for the due picture as long as pictures are being captured. Once
            // videoRunning_ is lowered, that wait ends and control falls through to the sound.
            if (videoRunning_) {
                sleepMs(1);
                continue;
            }
        }
        AVFramePtr sound;
        {
            std::lock_guard lock(audioFramesMutex_);
            if (!audioFrames_.empty()) {
                sound = std::move(audioFrames_.front());
                audioFrames_.pop_front();
            }
        }
        if (!sound) {
            sleepMs(1);
            continue;
        }
        // Needs no check for a missing time, because cutAudio stamps every block it queues.
        lastAudioPtsUs_ = sound->pts;
        onAudioFrame_.call(sound.get());
    }
}

} // namespace pravelo::media
