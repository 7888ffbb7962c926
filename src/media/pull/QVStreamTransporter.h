#pragma once
// The object-level front of the pull decoder. A network camera's device entity makes one per
// camera with the camera's pull URL (its RIST listener URL) and itself as delegate, and calls
// start to receive the camera's stream and stop to end it. Each start builds a fresh QVDecoder,
// binds its callables to delegate messages, opens the URL and starts the decoder's threads. Every
// picture and sound block reaches the delegate wrapped in its own QVFFFrameItem.
//
// Threads: start and stop run on the owner's thread (the device entity's queue); start blocks for
// as long as the open and the probe take (up to about twenty seconds). Delegate messages arrive on
// the decoder's read thread, except the stream description and the connected state of a
// successful open, which arrive on the thread of start. Once stop (or the destructor) returns,
// no message is sent any more.

#include "media/stream/QVConnectState.h"
#include "media/pull/QVDecoder.h"
#include "media/frames/QVFFFrameItem.h"
#include "media/frames/WeakDelegate.h"

#include <atomic>
#include <memory>
#include <string>

namespace pravelo::media {

class QVStreamTransporter;

// Receiver of a transporter's frames and notices. The first two are required; the others do
// nothing unless overridden. Called on the threads named above: hand work to your own queue.
class QVStreamTransporterDelegate {
public:
    virtual ~QVStreamTransporterDelegate() = default;

    // Item pts in milliseconds; its frame keeps its pts in the stream's time base.
    virtual void transporterReceivedVideoFrame(QVStreamTransporter *transporter,
                                               std::shared_ptr<QVFFFrameItem> item) = 0;
    virtual void transporterReceivedAudioFrame(QVStreamTransporter *transporter,
                                               std::shared_ptr<QVFFFrameItem> item) = 0;
    // A QVConnectState value.
    virtual void transporterState(QVStreamTransporter *, int /*state*/) {}
    // Once per second of video packets: megabits in the window and packet count.
    virtual void transporterBitrate(QVStreamTransporter *, double /*bitrate*/, int /*fps*/) {}
    // A NetworkDetector::NetworkState grading of the link.
    virtual void transporterQuality(QVStreamTransporter *, int /*state*/, double /*avgBitrate*/, int /*avgFps*/) {}
    // Once per successful open: seconds per video tick, the video frame duration in seconds
    // (0 when the frame rate is unknown) and seconds per audio tick (0 without sound).
    virtual void transporterVideoStreamTimeBase(QVStreamTransporter *, double /*videoTimeBase*/,
                                                double /*videoAverageDuration*/, double /*audioTimeBase*/)
    {
    }
};

class QVStreamTransporter {
public:
    // Stores the URL and the delegate; nothing starts.
    QVStreamTransporter(std::string url, std::weak_ptr<QVStreamTransporterDelegate> delegate);
    ~QVStreamTransporter();

    QVStreamTransporter(const QVStreamTransporter &) = delete;
    QVStreamTransporter &operator=(const QVStreamTransporter &) = delete;

    // Stops any earlier decoder (it holds the listener port), then opens the URL with a new one
    // and starts it. False when the open or the start failed; no decoder is held then.
    bool start();
    // Clears the decoder's callables, stops and destroys it, then gives the memory it freed back to
    // the system. Nothing without a decoder.
    void stop();

    const std::string &ristURL() const { return ristURL_; }
    // The last QVConnectState the decoder reported (0 before the first report).
    int state() const { return state_.load(); }
    void setState(int state) { state_.store(state); }
    bool isRunning() const { return isRunning_.load(); }
    // Pictures the running decoder left undecoded to catch up with the camera (0 without one).
    // Owner's thread.
    int64_t shedPictures() const { return decoder_ ? decoder_->shedPackets() : 0; }
    void setIsRunning(bool running) { isRunning_.store(running); }
    std::shared_ptr<QVStreamTransporterDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QVStreamTransporterDelegate> delegate);

private:
    void deliverFrame(const AVFrame *frame, int64_t ptsMs, bool video);

    const std::string ristURL_;
    std::atomic<int> state_{QVConnectStateConnected};
    std::atomic<bool> isRunning_{false};
    WeakDelegate<QVStreamTransporterDelegate> delegate_;
    // Owner's thread only. Its callables use `this`: stop() clears them and joins the decoder's
    // threads before the transporter goes.
    std::unique_ptr<QVDecoder> decoder_;
};

} // namespace pravelo::media
