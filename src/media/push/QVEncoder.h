#pragma once
// The encoder: turns the composed programme picture and the mixed programme sound into one
// H.264 + AAC stream and writes it to one destination: an RTMP push (FLV), a RIST push (MPEG-TS,
// for URLs starting with "rist") or a recording (fragmented MP4 that stays playable when the
// process dies). Pictures pass through the encoder's own video compositor; a worker thread
// interleaves, encodes and writes, repeating the last picture and filling silence so both tracks
// stay continuous, while the observer base holds the video to the configured frame rate.
//
// Every blocking output call (open, header, each write, trailer, close) runs under an I/O
// watchdog (10 s unless setIOTimeout says otherwise); stop shortens it to
// the stop grace and an open in progress gives up at once, so stop never waits long for a dead or
// stalled server.
//
// Threads: init, start, stop and reStart come from the owner's thread (not from a callable of this
// encoder); enqueueVideoFrame / enqueueAudioFrame from the feeding thread(s); the compositor's
// callback on the compositor's thread; encoding and writing on the worker. The FFmpeg objects
// belong to the caller of init until start hands them to the worker, which releases them when it
// ends. onError, onPacket and onFrame run under callbackMutex_ (so a callable must not install or
// clear callables of this encoder); onState runs without it.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVAVFrame.h"
#include "media/frames/QVAudioFrameFifo.h"
#include "media/stream/QVConnectState.h"
#include "media/ffmpeg/QVIOInterrupt.h"
#include "media/compose/QVOverlayContext.h"
#include "media/stream/QVStreamObserver.h"
#include "media/compose/QVVideoCompositor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwrContext;
struct SwsContext;

// The encoder's parameters; the stream handler makes them from the user's quality and frame rate.
struct QVEncoderParamContext {
    int32_t inWidth = 0;  // width of the pictures given to the encoder
    int32_t inHeight = 0; // height of the pictures given to the encoder
    int32_t fps = 0;
    bool videoEnable = true; // the video track takes input
    bool audioEnable = true; // the audio track takes input
    int32_t resolution = 4;  // output size and speed index 0-4 (QVEncoder::resolutionSize)
    int64_t maxAudioBitrate = 0; // AAC bit/s; 0 = by resolution
    int64_t maxVideoBitrate = 0; // H.264 rate cap in kbit/s; 0 = none
};

// One AAC frame of input sound: 1024 interleaved 16-bit stereo samples (4096 bytes).
struct QVPcmChunk {
    QVPcmChunk(const uint8_t *bytes, int32_t byteCount) : data(bytes, bytes + byteCount), size(byteCount) {}
    std::vector<uint8_t> data;
    int32_t size = 0;
};

// Decides when failed writes end a push: at once for the codes of a dead connection (FFmpeg's exit,
// which the watchdog causes, end of stream, broken pipe, reset, ...), and after transient failures
// that last longer than kTransientLimitUs in a row. A success ends the run of failures.
class QVWriteFailurePolicy {
public:
    static constexpr int64_t kTransientLimitUs = 2'000'000;

    static bool isFatalCode(int errorCode);
    // True when this failure ends the push.
    bool onFailure(int errorCode, int64_t nowUs);
    void onSuccess() { firstFailureUs_ = -1; }

private:
    int64_t firstFailureUs_ = -1; // start of the current run of transient failures
};

class QVEncoder : public QVEncoderObserver {
public:
    using ErrorCallback = std::function<void(const std::string &text, int code)>;
    using PacketCallback = std::function<void(const AVPacket *packet)>;
    using FrameCallback = std::function<void(const AVFrame *frame)>;
    using StateCallback = std::function<void(QVConnectState state)>;

    static constexpr int kOutputPush = 0;
    static constexpr int kOutputRecording = 1;
    static constexpr int kMaxQueuedPictures = 11;
    static constexpr int kMaxQueuedChunks = 21;
    static constexpr int kFrameSize = 1024; // samples per AAC frame
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int64_t kDefaultIOTimeoutUs = 10'000'000;
    static constexpr int64_t kDefaultStopGraceUs = 2'000'000;

    QVEncoder();
    // Stops, then releases the queues, the compositor and the callables.
    ~QVEncoder() override;

    // Builds the output, both encoders, the converters, the working frames, the streams (video 0,
    // audio 1) and the compositor. False at the first failing step (reported through onError, except
    // a missing H.264 or AAC encoder). Refused while a worker is alive.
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

    void setErrorCallback(ErrorCallback callback);
    void clearErrorCallback();
    void setPacketCallback(PacketCallback callback);
    void clearPacketCallback();
    void setFrameCallback(FrameCallback callback);
    void clearFrameCallback();
    void setStateCallback(StateCallback callback);
    void clearStateCallback();

    void setPacketTrace(bool on);
    void setAudioEnabled(bool on);
    void setVideoEnabled(bool on);
    bool audioEnabled() const { return audioEnabled_.load(); }
    bool videoEnabled() const { return videoEnabled_.load(); }

    // The encoder contexts made by init (null before); read them before start.
    const AVCodecContext *audioCodecContext() const { return audioCodec_; }
    const AVCodecContext *videoCodecContext() const { return videoCodec_; }
    const AVFormatContext *formatContext() const { return formatContext_; }
    QVConnectState state() const { return connectState_.load(); }
    bool isRunning() const { return running_.load(); }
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
    int queuedChunks() const;

    // The interrupt callback installed on the output: the watchdog's check, or an abort by stop.
    static int ioInterrupt(void *opaque);

private:
    bool initOutput();
    bool initVideoEncoder(const QVEncoderParamContext &params);
    bool initScaler(const QVEncoderParamContext &params);
    bool initVideoFrame();
    AVStream *addStream(AVCodecContext *codec);
    void initVideoProgress(const QVEncoderParamContext &params);
    bool initAudioEncoder(const QVEncoderParamContext &params);
    bool initResampler();
    bool initAudioFrame();
    void releaseOutput();

    void run();
    bool videoIsAhead() const;
    void videoTurn();
    void audioTurn();
    void encodeVideo();
    void encodeAudio();
    void encodeSilence();
    int writePacket(AVPacket *packet);
    void tracePacket(const AVPacket *packet);
    void drain();
    void finishOutput();
    void releaseAfterRun();

    void onComposedFrame(AVFrame *frame);
    // The frame as 16-bit interleaved stereo at 44100 Hz (frame itself, or a converted frame held in
    // converted); null when it cannot be used. Caller holds audioInputMutex_.
    const AVFrame *usableAudio(const AVFrame *frame, qv::ffmpeg::AVFramePtr &converted, std::string &why);
    void reportAudioDrop(const std::string &why);

    void setState(QVConnectState state);
    void reportError(int line, const char *errorApi, int code);
    void reportText(const std::string &text, int code);
    // Runs a blocking output call under the watchdog.
    template <typename Call>
    int guarded(Call &&call);
    bool onWorker() const;
    // Joins a worker that has ended; false (nothing joined) while one still runs.
    bool joinEndedWorker();
    void failStart(int line, const char *errorApi, int code);

    // Configuration (owner's thread; the worker reads it while it runs).
    std::string url_;
    int32_t outputType_ = kOutputPush;
    QVEncoderParamContext params_;
    std::pair<int, int> inSize_{0, 0};
    std::pair<int, int> outSize_{0, 0};
    std::pair<int, int> cropOrigin_{0, 0};
    std::pair<int, int> cropSize_{0, 0};
    std::atomic<bool> initSucceeded_{false}; // cleared by the worker's release when it ends

    // FFmpeg objects: the init caller's until start, then the worker's.
    AVFormatContext *formatContext_ = nullptr;
    AVCodecContext *videoCodec_ = nullptr;
    AVCodecContext *audioCodec_ = nullptr;
    AVStream *videoStream_ = nullptr;
    AVStream *audioStream_ = nullptr;
    int32_t videoStreamIndex_ = -1;
    int32_t audioStreamIndex_ = -1;
    SwsContext *scaler_ = nullptr;
    int scalerSrcWidth_ = 0; // the scaler's source picture
    int scalerSrcHeight_ = 0;
    int scalerSrcFormat_ = -1;
    SwrContext *resampler_ = nullptr;
    qv::ffmpeg::FrameWithBufferPtr videoFrame_; // YUV420P at the output size, own picture buffer
    qv::ffmpeg::AVFramePtr audioFrame_;         // planar float, kFrameSize samples
    qv::ffmpeg::AVPacketPtr videoPacket_;
    qv::ffmpeg::AVPacketPtr audioPacket_;
    int64_t nextVideoPts_ = 0;  // pictures encoded
    int64_t nextAudioPts_ = 0;  // samples encoded
    int64_t emptyAudioPolls_ = 0;
    std::shared_ptr<qv::ffmpeg::QVAVFrame> lastVideoFrame_;
    QVWriteFailurePolicy writePolicy_;
    // Held as a member, not a base: its start/stop would otherwise be overridden by the encoder's.
    QVIOInterrupt watchdog_;

    std::atomic<bool> packetTrace_{false};
    std::atomic<bool> audioEnabled_{true};
    std::atomic<bool> videoEnabled_{true};
    std::atomic<bool> running_{false};
    std::atomic<bool> writeFailed_{false};
    std::atomic<bool> workerRunning_{false};
    std::atomic<bool> abortRequested_{false}; // every blocking output call gives up at once
    std::atomic<bool> opening_{false};        // start is inside the open or the header
    std::atomic<QVConnectState> connectState_{QVConnectStateDisconnected};
    std::atomic<int64_t> ioTimeoutUs_{kDefaultIOTimeoutUs};
    std::atomic<int64_t> stopGraceUs_{kDefaultStopGraceUs};

    std::mutex callbackMutex_;
    ErrorCallback onError_;   // guarded by callbackMutex_
    PacketCallback onPacket_; // guarded by callbackMutex_
    FrameCallback onFrame_;   // guarded by callbackMutex_
    StateCallback onState_;   // guarded by callbackMutex_

    std::unique_ptr<VideoCompositor> compositor_; // made by init; owner's thread

    std::thread worker_; // owner's thread
    std::atomic<std::thread::id> workerId_{};
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    bool workerDone_ = true; // guarded by doneMutex_

    mutable std::mutex audioQueueMutex_;
    std::deque<std::unique_ptr<QVPcmChunk>> audioQueue_; // guarded by audioQueueMutex_

    // Sound intake: the FIFO cuts AAC-sized chunks; the converter turns other formats into the
    // encoder's input format.
    std::mutex audioInputMutex_;
    qv::ffmpeg::FrameWithBufferPtr fifoFrame_; // guarded by audioInputMutex_
    QVAudioFrameFifo fifo_;
    SwrContext *inputConverter_ = nullptr; // guarded by audioInputMutex_
    int inputFormat_ = -1;                 // guarded by audioInputMutex_; the converter's source
    int inputRate_ = 0;                    // guarded by audioInputMutex_
    int inputChannels_ = 0;                // guarded by audioInputMutex_
    bool dropReported_ = false;            // guarded by audioInputMutex_; one report per run of drops

    mutable std::mutex videoQueueMutex_;
    std::deque<std::shared_ptr<qv::ffmpeg::QVAVFrame>> videoQueue_; // guarded by videoQueueMutex_
};

namespace qv::ffmpeg {

// A copy of an audio frame: same channels, samples, format, time base and pts, in a new sample
// buffer of its own (alignment 1). Null for a null frame or when memory runs out.
AVFrame *copyAudioFrame(const AVFrame *frame);
// channels x samples x bytes per sample; 0 for a null frame or an unknown format.
int audioFrameByteSize(const AVFrame *frame);

} // namespace qv::ffmpeg
