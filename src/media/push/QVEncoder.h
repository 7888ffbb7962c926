#pragma once
// The encoder: turns the composed programme picture and the mixed programme sound into one
// H.264 + AAC stream. It writes the stream to one destination of its own (an RTMP push in FLV, a
// RIST push in MPEG-TS for URLs starting with "rist", or a recording in fragmented MP4 that stays
// playable when the process dies), or, as kOutputPackets, only hands the packets to its packet
// callable (the live handler's way: each destination there is a muxer output of its own). Pictures
// pass through the encoder's own video compositor; a worker thread ("encoder-worker") interleaves,
// encodes and writes, repeating the last picture and filling silence so both tracks stay
// continuous, each picture and sound chunk at its moment of the wall clock since the first
// picture (EncoderPacing), so a stall on the way never shortens the stream.
//
// Its parts: EncoderLifecycle (the phases and their legal moves), EncoderStreams (the FFmpeg
// set-up, encoding and writing, the destination's blocking calls under the I/O watchdog),
// EncoderPictureQueue (the composed pictures waiting), AudioIntake (sound conversion and AAC-sized
// chunks), EncoderPacing (which track's turn it is, and the waits), EncoderRunLog (the run's counts
// and log lines). QVEncoder.cpp coordinates set-up, start, stop and input;
// QVEncoderWorker.cpp holds the worker's turns and the drain at the stop.
//
// Every blocking output call (open, header, each write, trailer, close) runs under an I/O
// watchdog (10 s unless setIOTimeout says otherwise); stop shortens it to the stop grace and an
// open in progress gives up at once, so stop never waits long for a dead or stalled server.
//
// Threads: init, start, stop and reStart come from the owner's thread (not from a callable of this
// encoder); enqueueVideoFrame / enqueueAudioFrame from the feeding thread(s); the compositor's
// callback on the compositor's thread; encoding and writing on the worker. The FFmpeg objects
// belong to the caller of init until start hands them to the worker, which releases them when it
// ends. onError, onPacket and onFrame run under their slot's lock (so a callable must not install
// or clear the callable that is calling it); onState runs without it.

#include "media/compose/QVOverlayContext.h"
#include "media/compose/QVVideoCompositor.h"
#include "media/ffmpeg/AVPtr.h"
#include "media/frames/GuardedCallback.h"
#include "media/frames/QVAVFrame.h"
#include "media/frames/QVFFThread.h"
#include "media/push/AudioIntake.h"
#include "media/push/EncoderLifecycle.h"
#include "media/push/EncoderPacing.h"
#include "media/push/EncoderPictureQueue.h"
#include "media/push/EncoderRunLog.h"
#include "media/push/EncoderStreams.h"
#include "media/push/LipSyncTrim.h"
#include "media/push/QVEncoderParamContext.h"
#include "media/push/SoundPlacement.h"
#include "media/stream/ConnectStateSlot.h"
#include "media/stream/QVConnectState.h"
#include "media/stream/QVStreamObserver.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pravelo::media {

class QVEncoder : public QVEncoderObserver {
public:
    using ErrorCallback = std::function<void(const std::string &text, int code)>;
    using PacketCallback = std::function<void(const AVPacket *packet)>;
    using FrameCallback = std::function<void(const AVFrame *frame)>;
    using StateCallback = std::function<void(QVConnectState state)>;
    using BehindCallback = std::function<void()>;

    static constexpr int kOutputPush = EncoderStreams::kOutputPush;
    static constexpr int kOutputRecording = EncoderStreams::kOutputRecording;
    // No destination of its own: the packets go to the packet callable only, with their stream
    // index (video 0, audio 1) and the encoders' time bases (1/fps, 1/44100) in packet->time_base.
    static constexpr int kOutputPackets = EncoderStreams::kOutputPackets;
    static constexpr int kMaxQueuedPictures = EncoderPictureQueue::kCapacity;
    static constexpr int kMaxQueuedChunks = AudioIntake::kMaxQueuedChunks;
    static constexpr int kFrameSize = AudioIntake::kFrameSize; // samples per AAC frame
    static constexpr int kSampleRate = AudioIntake::kSampleRate;
    static constexpr int kChannels = AudioIntake::kChannels;
    static constexpr int64_t kDefaultIOTimeoutUs = 10'000'000;
    static constexpr int64_t kDefaultStopGraceUs = 2'000'000;
    // Pictures left out after stalls in one run, in seconds of the stream, from which on the
    // machine is taken not to keep up with the encoder.
    static constexpr double kBehindSeconds = EncoderRunLog::kBehindSeconds;

    QVEncoder();
    // Stops, then releases the queues, the compositor and the callables.
    ~QVEncoder() override;

    // Builds the output, both encoders, the converters, the working frames, the streams (video 0,
    // audio 1) and the compositor. False at the first failing step (reported through onError, except
    // a missing H.264 or AAC encoder). Refused while a worker is alive. url is not used with
    // kOutputPackets.
    bool init(const std::string &url, const QVEncoderParamContext &params, int outputType);
    // Opens the destination, writes the header, starts the compositor and the worker. Refused
    // unless the last init succeeded (a worker that ended releases what init built).
    bool start();
    // Ends the worker, which drains the queues and finishes the stream or file, and empties the
    // queues. Does nothing unless running.
    void stop();
    // Only in state 1: joins the ended worker, then init and start again with the kept settings.
    bool reStart();

    // Takes ownership of frame (a YUV420P picture).
    void enqueueVideoFrame(AVFrame *frame);
    // Takes ownership of frame. 16-bit interleaved stereo at 44100 Hz goes in as it is; other
    // usable sound is converted to it; a frame that cannot be used is dropped and reported.
    void enqueueAudioFrame(AVFrame *frame);

    void setErrorCallback(ErrorCallback callback) { onError_.set(std::move(callback)); }
    void clearErrorCallback() { onError_.clear(); }
    void setPacketCallback(PacketCallback callback) { onPacket_.set(std::move(callback)); }
    void clearPacketCallback() { onPacket_.clear(); }
    void setFrameCallback(FrameCallback callback) { onFrame_.set(std::move(callback)); }
    void clearFrameCallback() { onFrame_.clear(); }
    void setStateCallback(StateCallback callback) { state_.setCallback(std::move(callback)); }
    // Called once per run, on the worker, when the stalls of that run have left kBehindSeconds of
    // pictures out.
    void setBehindCallback(BehindCallback callback) { onBehind_.set(std::move(callback)); }
    void clearStateCallback() { state_.clearCallback(); }

    void setPacketTrace(bool on) { packetTrace_ = on; }
    // The next picture given to the encoder becomes a key picture (an IDR) when it is encoded, so
    // a destination that joins a running stream starts with what is given from now on, at once
    // instead of at the next regular key picture.
    void requestKeyFrame() { keyFrameRequested_ = true; }
    // Whether a packet of this encoder is the key picture made for such a request (not one of
    // the regular ones).
    static bool isRequestedKey(const AVPacket *packet) { return EncoderStreams::isRequestedKey(packet); }
    void setAudioEnabled(bool on) { audioEnabled_ = on; }
    void setVideoEnabled(bool on);
    bool audioEnabled() const { return audioEnabled_.load(); }
    bool videoEnabled() const { return videoEnabled_.load(); }

    // The encoder contexts made by init (null before); read them before start.
    const AVCodecContext *audioCodecContext() const { return streams_.audioCodec(); }
    const AVCodecContext *videoCodecContext() const { return streams_.videoCodec(); }
    // The encoder's own output (null before init, and with kOutputPackets).
    const AVFormatContext *formatContext() const { return streams_.output().context(); }
    QVConnectState state() const { return state_.state(); }
    // From a successful start until stop has finished (also after a write failure ended the worker).
    bool isRunning() const;
    const std::string &url() const { return url_; }
    const QVEncoderParamContext &params() const { return params_; }

    // (width, height) for index 0-4 once the video encoder exists; (0, 0) otherwise.
    std::pair<int, int> resolutionSize(int index) const;
    // Before start only (the worker owns the encoders while it runs).
    void setVideoBitrateByIndex(int index);
    void setAudioBitrateByIndex(int index, int64_t bitrate);
    void setCrop(std::pair<int, int> origin, std::pair<int, int> size);
    std::pair<std::pair<int, int>, std::pair<int, int>> crop() const;
    void addImageOverlay(const QVBaseOverlayContext &context);
    void updateImageOverlay(const QVBaseOverlayContext &context);
    void addVideoOverlay(const QVBaseOverlayContext &context);
    void updateVideoOverlay(QVBaseOverlayContext &context);
    void removeOverlay(int32_t uid);
    void clearQueues();

    // Watchdog length for each blocking output call, and how long stop lets the worker finish the
    // stream before a stalled call is cut off.
    void setIOTimeout(int64_t us) { ioTimeoutUs_.store(us); }
    void setStopGrace(int64_t us) { stopGraceUs_.store(us); }

    int queuedPictures() const;
    // Pictures still waiting in the compositor, before they reach the encoder's own queue.
    int picturesToCompose() const;
    int queuedChunks() const { return intake_.queued(); }

private:
    using Phase = EncoderLifecycle::Phase;

    // Set-up, start, stop and input (QVEncoder.cpp).
    void takeVideoSettings(const QVEncoderParamContext &params);
    void initVideoProgress(const QVEncoderParamContext &params);
    void releaseOutput();
    void failStart(int line, const char *errorApi, int code);
    void releaseAfterRun();
    void onComposedFrame(AVFrame *frame);
    void reportAudioDrop(const std::string &why);
    void reportError(int line, const char *errorApi, int code);
    void reportText(const std::string &text, int code);
    bool onWorker() const;
    // Joins a worker that has ended; false (nothing joined) while one is alive.
    bool joinEndedWorker();

    // The worker's turns and the drain at the stop (QVEncoderWorker.cpp).
    void run();
    // Encodes the next waiting picture in its slot, or the last one again when a slot is overdue
    // without one; otherwise waits a moment.
    void videoTurn();
    // Encodes picture (any size and format) at pts, as a key picture when type says so.
    void encodePicture(const std::shared_ptr<QVAVFrame> &picture, int64_t pts, AVPictureType type);
    void audioTurn();
    void encodeSilence();
    // Tells onBehind_ once per run when the stalls have left kBehindSeconds of pictures out.
    void checkBehind();
    // Lets go of waiting sound that would land later than its pictures (LipSyncTrim), for sound
    // without a place by time stamps.
    void keepSoundBesidePictures();
    // For sound with a place by time stamps (SoundPlacement): true after letting the oldest
    // waiting chunk go (its place is filled, or is before the first picture) or laying silence
    // before it (its place is ahead of the track's end at trackSeconds).
    bool placeSound(double latenessSeconds, double trackSeconds);
    // Encodes what is queued at the stop, every picture the worker was given before it (a worker
    // behind at the stop ends the stream that much after it); the sound then ends with the pictures.
    void drain();
    // Each packet the streams make, before it is written.
    void packetMade(const AVPacket *packet, const AVFrame *picture);
    void tracePacket(const AVPacket *packet);

    EncoderLifecycle lifecycle_;

    // Configuration (owner's thread; the worker reads it while it runs).
    std::string url_;
    QVEncoderParamContext params_;
    std::pair<int, int> inSize_{0, 0};
    std::pair<int, int> outSize_{0, 0};
    std::pair<int, int> cropOrigin_{0, 0};
    std::pair<int, int> cropSize_{0, 0};

    // The FFmpeg objects: the init caller's until start, then the worker's.
    EncoderStreams streams_;
    std::shared_ptr<QVAVFrame> lastVideoFrame_; // the worker's
    EncoderPacing pacing_;      // reset by start, then the worker's
    EncoderRunLog runLog_;      // set by init and start, then the worker's
    LipSyncTrim lipSync_;       // the worker's
    SoundPlacement placement_;  // the worker's
    bool keyCarried_ = false;   // the worker's: a left-out picture's key mark, for the next one

    std::atomic<bool> packetTrace_{false};
    std::atomic<bool> keyFrameRequested_{false};
    std::atomic<bool> audioEnabled_{true};
    std::atomic<bool> videoEnabled_{true};
    std::atomic<int64_t> ioTimeoutUs_{kDefaultIOTimeoutUs};
    std::atomic<int64_t> stopGraceUs_{kDefaultStopGraceUs};

    GuardedCallback<void(const std::string &, int)> onError_;
    GuardedCallback<void(const AVPacket *)> onPacket_;
    GuardedCallback<void(const AVFrame *)> onFrame_;
    GuardedCallback<void()> onBehind_;
    ConnectStateSlot state_{QVConnectStateDisconnected};

    std::unique_ptr<VideoCompositor> compositor_; // made by the constructor; owner's thread

    std::unique_ptr<QVFFThread> worker_; // owner's thread; one per start
    std::atomic<std::thread::id> workerId_{};

    AudioIntake intake_;
    EncoderPictureQueue pictures_;
};

// A copy of an audio frame: same channels, samples, format, time base and pts, in a new sample
// buffer of its own (alignment 1). Null for a null frame or when memory runs out.
AVFrame *copyAudioFrame(const AVFrame *frame);
// channels x samples x bytes per sample; 0 for a null frame or an unknown format.
int audioFrameByteSize(const AVFrame *frame);

} // namespace pravelo::media
