#pragma once
// Engine of the second local-camera reader: the camera's picture and sound are opened as two
// inputs, each read and decoded by a thread of its own; a third thread releases the frames to two
// callables, the picture or the sound first, whichever lags.
//
// Pictures are converted to YUV420P at the camera's size; sound to 44,100 Hz signed 16-bit
// interleaved stereo, cut into blocks of exactly 1024 samples. Delivered frames carry their
// presentation time in microseconds (time_base 1/1,000,000) on the clock the two inputs share:
// pictures their own timestamps, sound blocks the timestamp of the audio they were cut from plus
// the position of their first sample. The two waiting queues are bounded: when one is full the
// oldest frame goes, is counted, and the first such loss is logged.
//
// Threads: the owner opens, starts, stops and destroys the engine, one call at a time. The three
// threads are "capture-video", "capture-audio" and "capture-deliver". The callables are called
// under their slots' locks (GuardedCallback::call), so once a clear (or stop) returns the
// callable is not running and never runs again; a callable must therefore not install or clear
// callables of the same engine, nor stop it. The throughput figures of the QVStreamObserver base
// count the video packets on the video thread.

#include "media/ffmpeg/AVPtr.h"
#include "media/capture/CaptureSource.h"
#include "media/ffmpeg/QVIOInterrupt.h"
#include "media/frames/GuardedCallback.h"
#include "media/frames/QVFFThread.h"
#include "media/stream/QVStreamObserver.h"
#include "media/stream/QVStreamParams.h"
#include "media/picture/QVStreamVideoScale.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct AVStream;

namespace pravelo::media {

class QVAVCaptureImpl : public QVIOInterrupt, public QVStreamObserver {
public:
    // The frame is borrowed: it is freed right after the call, so a callable copies what it keeps.
    using FrameCallback = std::function<void(AVFrame *frame)>;

    static constexpr int kMaxVideoFrames = 100;
    // About as long as the pictures' queue at 30 frames per second.
    static constexpr int kMaxAudioFrames = 150;
    static constexpr int64_t kAudioReadTimeoutUs = 2'000'000;
    static constexpr int kOutSampleRate = 44100;
    static constexpr int kOutChannels = 2;
    static constexpr int kOutFrameSamples = 1024;

    QVAVCaptureImpl() = default;
    // Stops, then releases everything.
    ~QVAVCaptureImpl() override;

    QVAVCaptureImpl(const QVAVCaptureImpl &) = delete;
    QVAVCaptureImpl &operator=(const QVAVCaptureImpl &) = delete;

    // Opens the picture input with the wanted size and frame rate and the sound input with the
    // wanted rate and channel count, and sets up their decoders and converters. Both inputs are
    // required. False (logged, nothing kept) on any failure, or while the engine runs.
    bool open(const CaptureSource &source, int width, int height, int frameRate, int sampleRate,
              int channels);
    // Starts the three threads; nothing unless open succeeded and the engine is not running.
    void start();
    // Clears the callables of a running engine, joins the three threads, closes the inputs and
    // frees the decoders, converters and waiting frames. Harmless when not running; open (with
    // the callables installed again) and start run the engine again.
    void stop();

    // Filled by open. The audio time base is the sound input's.
    const QVStreamParams &params() const { return params_; }
    bool isOpened() const { return opened_; }

    void setVideoFrameCallback(FrameCallback callback);
    void clearVideoFrameCallback();
    void setAudioFrameCallback(FrameCallback callback);
    void clearAudioFrameCallback();

    // Frames waiting for delivery, and frames lost to a full queue since open.
    int queuedVideoFrames() const;
    int queuedAudioFrames() const;
    int64_t droppedVideoFrames() const { return droppedVideo_.load(); }
    int64_t droppedAudioFrames() const { return droppedAudio_.load(); }

private:
    bool openVideo(const CaptureSource &source, int width, int height, int frameRate);
    bool setupVideo();
    bool openAudio(const CaptureSource &source, int sampleRate, int channels);
    bool setupAudio();
    void release();
    bool anyThread() const { return videoThread_ || audioThread_ || deliveryThread_; }

    void videoThreadFunc();
    void audioThreadFunc();
    void deliveryThreadFunc();
    void handlePicture(const AVFrame *decoded);
    void handleSound(const AVFrame *decoded);
    // Converts one decoded block into audioOutFrame_; false drops it.
    bool resampleAudio(const AVFrame *decoded);
    void cutAudio(int64_t blockPtsUs);
    void pushVideo(FrameWithBufferPtr picture);
    void pushAudio(AVFramePtr sound);

    // Owner's thread; the worker threads read them only while they run.
    QVStreamParams params_;
    int videoStreamIndex_ = -1;
    int audioStreamIndex_ = -1;
    bool opened_ = false;
    InputFormatPtr videoInput_;         // read by the video thread
    InputFormatPtr audioInput_;         // read by the audio thread
    CodecContextPtr videoCodecContext_; // video thread
    CodecContextPtr audioCodecContext_; // audio thread
    FrameWithBufferPtr picture_;        // YUV420P at the camera's size; video thread
    FrameWithBufferPtr audioOutFrame_;  // converter output, grown on demand; audio thread
    SwsContextPtr scaler_;              // video thread
    SwrContextPtr resampler_;           // audio thread
    AVStream *videoStream_ = nullptr;               // borrowed from videoInput_
    AVStream *audioStream_ = nullptr;               // borrowed from audioInput_

    GuardedCallback<void(AVFrame *)> onVideoFrame_;
    std::unique_ptr<QVFFThread> videoThread_; // owner's thread
    std::atomic<bool> videoRunning_{false};

    GuardedCallback<void(AVFrame *)> onAudioFrame_;
    std::unique_ptr<QVFFThread> audioThread_; // owner's thread
    std::atomic<bool> audioRunning_{false};
    // Audio thread: converted bytes short of a whole block, and the time of their first sample.
    std::vector<uint8_t> pendingAudio_;
    int64_t pendingStartUs_ = 0;

    mutable std::mutex videoFramesMutex_;
    std::deque<FrameWithBufferPtr> videoFrames_; // guarded by videoFramesMutex_, oldest first
    mutable std::mutex audioFramesMutex_;
    std::deque<AVFramePtr> audioFrames_; // guarded by audioFramesMutex_, oldest first
    std::atomic<int64_t> droppedVideo_{0};
    std::atomic<int64_t> droppedAudio_{0};

    std::unique_ptr<QVFFThread> deliveryThread_; // owner's thread
    std::atomic<bool> deliveryRunning_{false};
    // Delivery thread: times of the last released picture and sound block, microseconds.
    int64_t lastVideoPtsUs_ = 0;
    int64_t lastAudioPtsUs_ = 0;
};

} // namespace pravelo::media
