#include "media/pull/QVStreamTransporter.h"

#include "platform/Log.h"
#include "platform/PictureMemory.h"

namespace pravelo::media {

QVStreamTransporter::QVStreamTransporter(std::string url, std::weak_ptr<QVStreamTransporterDelegate> delegate)
    : ristURL_(std::move(url))
    , delegate_(std::move(delegate))
{
}

QVStreamTransporter::~QVStreamTransporter() { stop(); }

std::shared_ptr<QVStreamTransporterDelegate> QVStreamTransporter::delegate() const
{
    return delegate_.get();
}

void QVStreamTransporter::setDelegate(std::weak_ptr<QVStreamTransporterDelegate> delegate)
{
    delegate_.set(std::move(delegate));
}

void QVStreamTransporter::deliverFrame(const AVFrame *frame, int64_t ptsMs, bool video)
{
    const std::shared_ptr<QVStreamTransporterDelegate> receiver = delegate();
    if (!receiver)
        return;
    auto item = std::make_shared<QVFFFrameItem>(frame);
    // A sound frame is timed by its own pts (the hub's audio clock): it counts in milliseconds,
    // the item's unit, and says so. A picture keeps its stream ticks and the stream's time base,
    // which the pacer reads with the reported one: the encoder places the sound beside the
    // pictures by both frames' own times, so each must name its true unit.
    AVFrame *own = item->frame();
    if (own && !video) {
        own->time_base = AVRational{1, 1000};
        own->pts = ptsMs;
    }
    item->setPts(static_cast<double>(ptsMs));
    if (video)
        receiver->transporterReceivedVideoFrame(this, std::move(item));
    else
        receiver->transporterReceivedAudioFrame(this, std::move(item));
}

bool QVStreamTransporter::start()
{
    // A decoder still held would keep the listener port and its threads.
    stop();
    decoder_ = std::make_unique<QVDecoder>();
    decoder_->setDropCorruptedVideo(true);
    decoder_->setReportCallback([](const std::string &text, int code) { PV_LOG_ERROR("error:{}-{}", code, text); });
    decoder_->setVideoFrameCallback(
        [this](const AVFrame *frame, int64_t ptsMs) { deliverFrame(frame, ptsMs, true); });
    decoder_->setAudioFrameCallback(
        [this](const AVFrame *frame, int64_t ptsMs) { deliverFrame(frame, ptsMs, false); });
    decoder_->setStateCallback([this](QVConnectState state) {
        setState(state);
        if (const auto receiver = delegate())
            receiver->transporterState(this, state);
    });
    decoder_->setBitrateCallback([this](double bitrate, int fps) {
        if (const auto receiver = delegate())
            receiver->transporterBitrate(this, bitrate, fps);
    });
    decoder_->setQualityCallback([this](NetworkDetector::NetworkState state, double avgBitrate, int avgFps) {
        if (const auto receiver = delegate())
            receiver->transporterQuality(this, state, avgBitrate, avgFps);
    });
    decoder_->setStreamInfoCallback([this](double videoTimeBase, double frameRate, double audioTimeBase) {
        // The output hub keeps the average duration of a video frame, in seconds.
        const double frameDuration = frameRate > 0.0 ? 1.0 / frameRate : 0.0;
        if (const auto receiver = delegate())
            receiver->transporterVideoStreamTimeBase(this, videoTimeBase, frameDuration, audioTimeBase);
    });
    if (!decoder_->init(ristURL_.c_str()) || !decoder_->start()) {
        stop();
        return false;
    }
    return true;
}

void QVStreamTransporter::stop()
{
    if (!decoder_)
        return;
    decoder_->clearStateCallback();
    decoder_->clearReportCallback();
    decoder_->clearAudioFrameCallback();
    decoder_->clearVideoFrameCallback();
    decoder_->clearQualityCallback();
    decoder_->clearBitrateCallback();
    decoder_->clearStreamInfoCallback();
    decoder_->stop();
    decoder_.reset();
    // The stream's threads are gone: what they freed (received data, pictures, the decoder's own
    // memory) goes back to the system rather than waiting for a stream that may never come.
    platform::releaseFreedPictureMemory();
}

} // namespace pravelo::media
