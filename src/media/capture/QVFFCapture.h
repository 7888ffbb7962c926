#pragma once
// Capture of a USB camera: reads its picture and its sound, decodes them, converts them to the
// formats the owner asked for and hands them to a delegate as frame items.
//
// The camera is a pair of inputs (see CaptureSource.h): the video node and, when the camera has
// one, its microphone. Both are opened on "read-thread", which numbers their streams as one list
// (the video input's first, then the audio input's) and reads the video input; the microphone is
// read on "read-audio", which the read thread starts and joins, so each device is read at its own
// pace. Both queue the packets of the two chosen streams; "decode-thread" takes them out and
// decodes them with one QVFFDecoder per stream.
//
// Threads: the owner configures, opens, starts and stops the capture, one call at a time, from
// any one thread. The delegate is called on the read thread (the time-base message) and on the
// decode thread (frames), with the delegate mutex held: setDelegate(nullptr) returns only once no
// call runs, and a delegate must not call setDelegate, stop or the destructor of its capture.

#include "media/capture/CaptureSource.h"
#include "media/ffmpeg/AVPtr.h"
#include "media/sound/QVFFAudioResample.h"
#include "media/capture/QVFFDecoder.h"
#include "media/frames/QVFFFrameItem.h"
#include "media/frames/QVFFPacketQueue.h"
#include "media/frames/QVFFThread.h"
#include "media/picture/QVFFVideoScale.h"

#include <atomic>
#include <memory>
#include <mutex>

struct AVFormatContext;
struct AVInputFormat;

namespace pravelo::media {

class QVFFCapture;

class QVFFCaptureDelegate {
public:
    virtual ~QVFFCaptureDelegate() = default;
    // A converted frame; the item holds its own reference. Items' pts and duration stay 0: the
    // frame carries its stream's timestamps.
    virtual void receivedAudioFrame(QVFFCapture *capture, std::shared_ptr<QVFFFrameItem> item) = 0;
    virtual void receivedVideoFrame(QVFFCapture *capture, std::shared_ptr<QVFFFrameItem> item) = 0;
    // Once the camera is open: seconds per tick of the video and the audio stream, and the
    // video frame rate in frames per second. A stream the camera lacks reports 0.
    virtual void videoStreamTimeBase(QVFFCapture *capture, double videoTimeBase, double videoAverageDuration,
                                     double audioTimeBase)
    {
        (void)capture, (void)videoTimeBase, (void)videoAverageDuration, (void)audioTimeBase;
    }
};

class QVFFCapture : public QVFFDecoderDelegate {
public:
    // Bytes the inputs may read while looking for their streams.
    static constexpr int64_t kProbeSizeBytes = 10'485'760;
    // Pause of a reader when its input had no packet.
    static constexpr int kReadRetryMs = 2;
    static constexpr const char *kSoundReaderName = "read-audio";

    // Registers FFmpeg's devices.
    QVFFCapture();
    // Stops and joins both threads and closes the camera.
    ~QVFFCapture() override;

    QVFFCapture(const QVFFCapture &) = delete;
    QVFFCapture &operator=(const QVFFCapture &) = delete;

    // The options a camera is opened with for an output picture of outputWidth x outputHeight:
    // that size (a height of 486 asks for 480), 30 frames per second and UYVY pictures.
    static CaptureOptions deviceOptions(int outputWidth, int outputHeight);

    // Conversion wishes, read when the camera opens; set them before start. pixelFormat and
    // sampleFormat are the renderer's format numbers (FormatTables.h): pixelFormat -1 and
    // sampleFormat 0 mean "as the device delivers"; sampleRate 0 means the device's rate.
    int pixelFormat() const { return pixelFormat_; }
    void setPixelFormat(int format) { pixelFormat_ = format; }
    int sampleFormat() const { return sampleFormat_; }
    void setSampleFormat(int format) { sampleFormat_ = format; }
    int channels() const { return channels_; }
    void setChannels(int channels) { channels_ = channels; }
    int sampleRate() const { return sampleRate_; }
    void setSampleRate(int rate) { sampleRate_ = rate; }

    // Non-zero once stop has begun; it also interrupts FFmpeg's blocking calls.
    int abortRequest() const { return abortRequest_.load(); }

    void setDelegate(QVFFCaptureDelegate *delegate);

    // Stores the camera and the video input's demuxer options and prepares the threads; nothing
    // is opened yet. A capture that ran before is stopped first, so it can be opened again.
    bool openInputDevice(const CaptureSource &device, const CaptureOptions &options);
    // Creates the packet queue, "read-thread" and "decode-thread".
    void prepareThread();
    // Starts the read thread, then the decode thread. The camera is opened on the read thread,
    // which then starts the microphone's reader; a camera that cannot be opened ends it silently
    // and no frames arrive.
    void start();
    // Interrupts and joins the threads, then closes the camera. Harmless when not running.
    void stop();

    // Logs the devices an input format offers; returns their count or a negative FFmpeg error.
    int listDevices(const AVInputFormat *format);

    const CaptureSource &deviceName() const { return device_; }

    // Decode thread: converts the frame and hands it to the delegate.
    void reveivedAFrame(QVFFDecoder *decoder, const AVFrame *frame) override;

private:
    struct BestStreams {
        int video = -1; // in the video input
        int audio = -1; // in the audio input when there is one, else in the video input
    };

    void readPacketsFunc();
    void decoderFunc();
    // Sets up the inputs, the decoders and the converters; false ends the read thread.
    bool openDevice();
    BestStreams findBestStreams(AVFormatContext *input) const;
    bool openStreamComponent(AVFormatContext *input, int streamIdx, std::unique_ptr<QVFFDecoder> &decoder);
    // Reads one input until the abort, an error or its end (where the decoders of its chosen
    // streams are drained); its streams are numbered from offset on in the joint list.
    void readInput(AVFormatContext *input, int offset);
    void decodePkt(const AVPacket *packet);
    std::unique_ptr<QVFFVideoScale> createVideoScaleIfNeed();
    std::unique_ptr<QVFFAudioResample> createAudioResampleIfNeed();
    void reportTimeBases();
    void closeInputs();
    static int interruptCallback(void *opaque);

    // Set by the owner before start; read by the read thread.
    int pixelFormat_ = 0;
    int sampleFormat_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
    std::atomic<int> abortRequest_{0};

    std::mutex delegateMutex_;
    QVFFCaptureDelegate *delegate_ = nullptr; // guarded by delegateMutex_

    // Set by openInputDevice while no thread runs.
    CaptureSource device_;
    CaptureOptions options_;

    // Written by the read thread while it opens the camera, before the first packet is queued and
    // before the microphone's reader starts; read by the decode thread only for packets, so the
    // queue orders the two. Released by stop and openInputDevice once the threads have ended.
    std::unique_ptr<QVFFDecoder> audioDecoder_;
    std::unique_ptr<QVFFDecoder> videoDecoder_;
    std::unique_ptr<QVFFVideoScale> videoScale_;
    std::unique_ptr<QVFFAudioResample> audioResample_;
    InputFormatPtr videoInput_;
    InputFormatPtr audioInput_; // null when the sound comes with the video
    int videoPacketIndex_ = -1;             // the chosen streams in the joint numbering
    int audioPacketIndex_ = -1;

    std::unique_ptr<QVFFPacketQueue> packetQueue_;
    std::unique_ptr<QVFFThread> readThread_;
    std::unique_ptr<QVFFThread> decoderThread_;
};

// Process-wide holder of the camera input format ("v4l2"). Nothing uses it yet.
class QVFFRegister {
public:
    static QVFFRegister &sharedInstance();
    // Null when FFmpeg was built without the input.
    const AVInputFormat *getInputFormat() const { return inputFmt_; }

private:
    QVFFRegister() { setup(); }
    void setup();

    const AVInputFormat *inputFmt_ = nullptr; // set once by the constructor
};

} // namespace pravelo::media
