#pragma once
// The pull decoder: receives one network camera's live stream (RIST carrying MPEG-TS, on a
// listener URL such as "rist://@192.168.1.20:10020"), decodes video and sound, converts the sound
// to 44100 Hz stereo signed 16-bit, releases pictures paced against the sound's timeline and hands
// every frame, state change and report to its owner's callables. Every blocking FFmpeg call has a
// 10-second watchdog; a stream that stops or fails is reported lost (state 3, then 1), and the
// owner reconnects by making a new decoder (the stream transporter does). Pictures ahead of the
// sound wait for it as compressed packets (PacketsAwaitingSound); only a couple wait decoded.
//
// Lost means nothing arrives: a slow read while blocks keep arriving goes on, and a decoder that
// reads behind sheds pictures until it has caught up (CatchUpPolicy). Damaged video is held back to
// the next key frame (DamagedVideoGate), told once per burst; sound is never dropped for it, and a
// stream without a decodable key frame for longer than the watchdog ends as lost.
//
// Threads: the owner constructs, installs callables, calls init (which reports on the owner's
// thread), start and stop, and destroys. "pull-read" reads, decodes and calls the callables; the
// pictures pass "pull-filter" while a filter is chosen. Frame and report callables run under their
// slot's lock, so once a clear returns they never run again (state and stream-information ones run
// on a copy outside it); a callable must not install or clear callables of the same decoder.
//
// A frame handed to a frame callable is valid during the call only (clone it to keep it:
// QVFFFrameItem does). Video keeps the decoder's format and size, with the stream's pts and time
// base; audio is 44100 Hz, 2 channels, AV_SAMPLE_FMT_S16 interleaved, with the audio stream's.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/GuardedCallback.h"
#include "media/pull/PacketsAwaitingSound.h"
#include "media/pull/PullDecoderHelpers.h"
#include "media/pull/RistPullInput.h"
#include "media/stream/ConnectStateSlot.h"
#include "media/stream/QVConnectState.h"
#include "media/frames/QVFFThread.h"
#include "media/ffmpeg/QVIOInterrupt.h"
#include "media/stream/QVStreamObserver.h"
#include "media/stream/QVStreamParams.h"
#include "media/pull/VideoFilterGraph.h"
#include "media/pull/WholePictures.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVStream;
struct SwrContext;
struct SwsContext;

namespace pravelo::media {

class QVDecoder : public QVStreamObserver {
public:
    using FrameCallback = std::function<void(const AVFrame *frame, int64_t ptsMs)>;
    using ReportCallback = std::function<void(const std::string &text, int code)>;
    using StateCallback = std::function<void(QVConnectState state)>;
    // Seconds per video tick, frames per second (0 when unknown), seconds per audio tick (0 when
    // the stream has no sound).
    using StreamInfoCallback = std::function<void(double videoTimeBase, double frameRate, double audioTimeBase)>;

    // Longest time any blocking open, probe or read may take.
    static constexpr int64_t kWatchdogUs = 10'000'000;
    // Decoded pictures waiting for delivery; the oldest is dropped beyond this.
    static constexpr std::size_t kMaxDecodedVideo = 31;
    // Held video packets decoded between two reads while the input has bytes waiting.
    static constexpr int kDecodesPerRead = 2;
    static constexpr int kOutSampleRate = 44100;
    static constexpr int kOutChannels = 2;
    static constexpr int kOutFrameSamples = 1024;

    // How openInput opens a URL: RIST listeners get the MPEG-TS demuxer forced (and their
    // "buffer_size", the recovery buffer in milliseconds, goes to librist).
    struct OpenPlan {
        bool forceMpegts = false;
        std::vector<std::pair<std::string, std::string>> options;
    };
    static OpenPlan openPlanFor(const char *url);

    QVDecoder();
    ~QVDecoder() override;

    QVDecoder(const QVDecoder &) = delete;
    QVDecoder &operator=(const QVDecoder &) = delete;

    void setReportCallback(ReportCallback callback);
    void clearReportCallback();
    void setVideoFrameCallback(FrameCallback callback);
    void clearVideoFrameCallback();
    void setAudioFrameCallback(FrameCallback callback);
    void clearAudioFrameCallback();
    void setStateCallback(StateCallback callback);
    void clearStateCallback();
    void setStreamInfoCallback(StreamInfoCallback callback);
    void clearStreamInfoCallback();

    // Holds back the pictures after damage to this decoder's video, up to the next key frame
    // (DamagedVideoGate). Other FFmpeg users' complaints never reach it.
    void setDropCorruptedVideo(bool on);
    // Sheds pictures while the studio reads behind the camera (on by default). Off only where every
    // picture must be decoded whatever the delay: measuring the answer to a damaged stream.
    void setCatchUpEnabled(bool on) { catchUpEnabled_.store(on); }

    // Opens url and prepares both streams; blocks up to about ten seconds for the open and ten
    // more for the probe. False (with a report) on failure, including an input without video.
    bool init(const char *url);
    // Starts the filter and read threads. False when a thread cannot be created (logged).
    bool start();
    // Ends both threads and frees queued pictures. Safe to call repeatedly; nothing unless started.
    void stop();
    bool initVideoFilter();

    // Reopens the last URL after the stream was lost (state 1 only); true when it is running again.
    bool reStartInternal();
    void setVideoFlip(bool horizontal, bool vertical);
    void setVideoFilterMode(int mode);
    QVConnectState state() const { return state_.state(); }
    const QVStreamParams &streamParams() const { return streamParams_; }
    // A converter from the decoded pictures' format to dstPixFmt at the same size.
    bool setupScaler(int dstPixFmt);
    SwsContext *scaler() const { return scaler_.get(); }

    // The URL of the last init (kept after the stream ends, for reStartInternal).
    const std::string &url() const { return url_; }

    // Times this decoder fell behind the camera, and video packets it left undecoded to catch up.
    int catchUpEpisodes() const { return catchUpEpisodes_.load(); }
    int64_t shedPackets() const { return shedPackets_.load(); }
    // The most decoded pictures that waited at once to be handed on, since the decoder was made.
    std::size_t mostDecodedWaiting() const { return mostDecodedWaiting_.load(); }

    using QVStreamObserver::report;
    // Keeps the window's figures for the damage report, then reports as the base does.
    void report(int fps, double bitrate) override;

private:
    bool openInput(const char *url);
    // Listens through ristInput_ and makes context read from it; on failure reports, frees
    // context and returns false.
    bool openRistInput(AVFormatContext *context, const char *url, const OpenPlan &plan);
    bool openVideoStream(int index);
    bool openAudioStream(int index);
    bool openCodec(int index, CodecContextPtr &context);
    bool createAudioOutputFrame();
    bool createResampler(const AVFrame *source);
    void run();
    AVPacketPtr readPacket();
    bool decodeVideo(AVPacketPtr packet);
    // Decodes a video packet and counts it in the stream's figures when it decoded.
    void decodeCounted(AVPacketPtr packet);
    bool decodeAudio(AVPacketPtr packet);
    int resampleAudio(const AVFrame *frame);
    void deliverAudio();
    // Hands on the pictures whose sound has come, decoding the held packets that may go now.
    void releasePictures();
    // Decodes the next held packet when it may go now; false when none may.
    bool decodeAwaited();
    // True while bytes of the camera's stream wait unread at the input.
    bool inputWaiting() const;
    void deliverVideo();
    // Tells the start and the end of a burst of damaged video.
    void tellDamage(const DamagedVideoGate::Event &event);
    // Tells the start and the end of an episode of reading behind the camera.
    void tellCatchUp(const CatchUpPolicy::Event &event);
    // After a timed-out read: true (the read may go on) when blocks kept arriving meanwhile.
    bool stillArriving();
    void clearVideoFrames();
    void stopThread();
    void stopFilter();
    void close();
    void releaseContexts();
    void setState(QVConnectState state) { state_.change(state); }
    void report(const std::string &text, int code);
    void reportFFmpegError(int line, const char *api, int code);
    void reportTimeout(int line);
    void reportDebug(int line, const char *info);

    // Owner thread until start; then the read thread, which releases them in close().
    std::unique_ptr<RistPullInput> ristInput_; // a RIST URL's input; outlives formatContext_
    InputFormatPtr formatContext_;
    CodecContextPtr audioCodecContext_;
    CodecContextPtr videoCodecContext_;
    AVStream *audioStream_ = nullptr; // borrowed from formatContext_
    AVStream *videoStream_ = nullptr; // borrowed from formatContext_
    SwsContextPtr scaler_;
    SwrContextPtr resampler_;
    // What the resampler was built for: a decoded frame in another shape gets a new resampler.
    int resamplerInRate_ = 0;
    int resamplerInFormat_ = -1;
    int resamplerInChannels_ = 0;
    // The one reusable output frame of the audio converter; data[0] is an av_samples_alloc block.
    AVFrame *audioOutFrame_ = nullptr;
    int audioOutCapacity_ = 0; // samples data[0] holds
    std::unique_ptr<VideoFilterGraph> videoFilter_;
    WholePictures wholePictures_; // read thread once started
    PacketsAwaitingSound awaitingSound_; // read thread once started; emptied by releaseContexts
    CatchUpPolicy catchUp_;       // read thread once started; reset by init
    std::atomic<bool> catchUpEnabled_{true};
    std::atomic<int> catchUpEpisodes_{0};
    std::atomic<int64_t> shedPackets_{0};
    AudioPtsClock audioClock_; // read thread
    int64_t lastAudioPtsMs_ = 0;           // read thread; reset by stop after the join
    int64_t soundReachedMs_ = 0;           // read thread: where the last decoded sound frame ends; ditto
    int64_t lastVideoPtsMs_ = 0;           // read thread; reset by stop after the join
    double lastWindowBitrate_ = 0;         // read thread: the last per-second figures
    int lastWindowFps_ = 0;                // read thread
    int audioStreamIndex_ = -1;
    int videoStreamIndex_ = -1;
    std::string url_;
    QVStreamParams streamParams_;

    QVIOInterrupt watchdog_;
    DamagedVideoGate damagedVideo_; // the log listener of this decoder's video decoder
    ConnectStateSlot state_{QVConnectStateDisconnected};
    std::atomic<bool> started_{false};
    std::atomic<bool> needReconnect_{false};
    std::atomic<bool> running_{false};

    GuardedCallback<void(const AVFrame *, int64_t)> onVideoFrame_;
    GuardedCallback<void(const AVFrame *, int64_t)> onAudioFrame_;
    GuardedCallback<void(const std::string &, int)> onReport_;
    GuardedCallback<void(double, double, double)> onStreamInfo_;

    std::unique_ptr<QVFFThread> readThread_; // owner thread

    std::mutex queueMutex_;
    std::deque<AVFramePtr> decodedVideo_; // guarded by queueMutex_
    std::atomic<std::size_t> mostDecodedWaiting_{0};
};

} // namespace pravelo::media
