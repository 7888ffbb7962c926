#pragma once
// A local camera read by the QVAVCaptureImpl engine, its frames handed to a delegate as frame
// items: 1280 x 720 pictures at 30 frames per second asked of the camera, sound at 44,100 Hz in
// two channels.
//
// Threads: the owner opens, starts, stops and destroys the capture, one call at a time. The
// delegate is called on the engine's delivery thread with the delegate mutex held, so
// setDelegate(nullptr) returns only once no call runs; a delegate must not call setDelegate,
// stop or the destructor of its capture.

#include "media/capture/CaptureSource.h"
#include "media/capture/QVAVCaptureImpl.h"
#include "media/frames/QVFFFrameItem.h"

#include <memory>
#include <mutex>

namespace pravelo::media {

class QVStreamCapture;

class QVStreamCaptureDelegate {
public:
    virtual ~QVStreamCaptureDelegate() = default;
    // The item holds its own reference to the frame; the frame's pts is in its time_base.
    virtual void receivedVideoFrame(QVStreamCapture *stream, std::shared_ptr<QVFFFrameItem> item) = 0;
    virtual void receivedAudioFrame(QVStreamCapture *stream, std::shared_ptr<QVFFFrameItem> item) = 0;
};

class QVStreamCapture {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    static constexpr int kFrameRate = 30;
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    QVStreamCapture();
    // Clears the engine's callables, then stops and destroys it.
    ~QVStreamCapture();

    QVStreamCapture(const QVStreamCapture &) = delete;
    QVStreamCapture &operator=(const QVStreamCapture &) = delete;

    void setDelegate(QVStreamCaptureDelegate *delegate);

    // Installs the frame callables and opens the camera's picture and sound; false when either
    // cannot be opened.
    bool openDevice(const CaptureSource &device);
    void start();
    // Stops the engine; openDevice and start run it again.
    void stop();

    QVAVCaptureImpl &capture() { return *capture_; }

private:
    std::mutex delegateMutex_;
    QVStreamCaptureDelegate *delegate_ = nullptr; // guarded by delegateMutex_
    std::unique_ptr<QVAVCaptureImpl> capture_;
};

} // namespace pravelo::media
