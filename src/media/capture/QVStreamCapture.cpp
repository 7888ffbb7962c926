/*
 * Forwards the frames of a capture engine to a delegate, each wrapped in a shared item. openDevice
 * installs both callables before it opens the engine, and they take the same mutex as setDelegate,
 * so the delegate cannot change during a call.
 */
#include "media/capture/QVStreamCapture.h"

namespace pravelo::media {

QVStreamCapture::QVStreamCapture() : capture_(std::make_unique<QVAVCaptureImpl>()) {}

QVStreamCapture::~QVStreamCapture()
{
    // The callables hold a pointer to this object, so they are removed before the engine is
    // destroyed.
    capture_->clearVideoFrameCallback();
    capture_->clearAudioFrameCallback();
    capture_.reset();
}

void QVStreamCapture::setDelegate(QVStreamCaptureDelegate *delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

bool QVStreamCapture::openDevice(const CaptureSource &device)
{
    capture_->setVideoFrameCallback([this](AVFrame *frame) {
        std::lock_guard lock(delegateMutex_);
        if (delegate_)
            delegate_->receivedVideoFrame(this, std::make_shared<QVFFFrameItem>(frame));
    });
    capture_->setAudioFrameCallback([this](AVFrame *frame) {
        std::lock_guard lock(delegateMutex_);
        if (delegate_)
            delegate_->receivedAudioFrame(this, std::make_shared<QVFFFrameItem>(frame));
    });
    return capture_->open(device, kWidth, kHeight, kFrameRate, kSampleRate, kChannels);
}

void QVStreamCapture::start() { capture_->start(); }

void QVStreamCapture::stop() { capture_->stop(); }

} // namespace pravelo::media
