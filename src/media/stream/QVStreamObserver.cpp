/*
 * Turns packet sizes into one-second reports and grades the link from them. addPacket collects
 * sizes until the window is over, flush sums them up, and report passes the figures to the bitrate
 * callable and then to the detector. The encoder's observer uses the same flush but may first put
 * its thread to sleep to hold the frame rate.
 */
#include "media/stream/QVStreamObserver.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>

extern "C" {
#include <libavutil/time.h>
}

namespace pravelo::media {

QVStreamObserver::~QVStreamObserver() = default;

int64_t QVStreamObserver::clockUs() const { return av_gettime(); }

void QVStreamObserver::setBitrateCallback(BitrateCallback callback) { onBitrate_.set(std::move(callback)); }

void QVStreamObserver::clearBitrateCallback() { onBitrate_.clear(); }

void QVStreamObserver::setQualityCallback(QualityCallback callback) { onQuality_.set(std::move(callback)); }

void QVStreamObserver::clearQualityCallback() { onQuality_.clear(); }

// Goes straight to the callable: the detector's tallies stay as they are and no bitrate callable
// is needed.
void QVStreamObserver::reportQuality(NetworkDetector::NetworkState state, double avgBitrate, int avgFps)
{
    onQuality_.call(state, avgBitrate, avgFps);
}

void QVStreamObserver::addPacket(int size)
{
    const int64_t now = clockUs();
    if (windowStart_ == 0) {
        windowStart_ = now;
        return;
    }
    packetSizes_.push_back(size);
    if (now - windowStart_ >= kWindowUs)
        flush();
}

void QVStreamObserver::flush()
{
    const int64_t bytes = std::accumulate(packetSizes_.begin(), packetSizes_.end(), int64_t{0});
    const double bitrate = static_cast<double>(bytes) * 8.0 / 1'000'000.0;
    report(static_cast<int>(packetSizes_.size()), bitrate);
    packetSizes_.clear();
    // The clock is read again after the report, so time spent in the callables is not part of the
    // next window.
    windowStart_ = clockUs();
}

void QVStreamObserver::report(int fps, double bitrate)
{
    // Tested and called under the slot's lock: a callable being cleared is never called.
    if (!onBitrate_.call(bitrate, fps) || !onQuality_.isSet())
        return;
    const int64_t now = clockUs();
    // The first report only starts the evaluation window; its figures are not sampled.
    if (detector_.evalStart() == 0) {
        detector_.setEvalStart(now);
        return;
    }
    detector_.addSample(bitrate, fps);
    if (now - detector_.evalStart() < kEvaluationUs)
        return;
    const NetworkDetector::NetworkState state = detector_.evaluate();
    if (state != NetworkDetector::NoChange)
        onQuality_.call(state, detector_.meanBitrate(), detector_.meanFps());
    detector_.restartWindow(now);
}

QVEncoderObserver::~QVEncoderObserver() = default;

void QVEncoderObserver::setFps(int fps)
{
    fps_ = fps;
    allowance_ = fps;
}

void QVEncoderObserver::sleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Unlike the base version this counts the first packet too, so setWindowStart must come first:
// from a start of 0 the first packet closes the window at once.
void QVEncoderObserver::addPacket(int size)
{
    packetSizes_.push_back(size);
    const int64_t elapsed = clockUs() - windowStart_;
    const auto counted = static_cast<int64_t>(packetSizes_.size());
    if (elapsed >= kWindowUs) {
        // At 30 fps with 25 packets counted, 30 - 25 + 30 leaves 35 for the next window.
        allowance_ = allowance_ - counted + fps_;
        flush();
        return;
    }
    if (allowance_ > counted)
        return;
    // The clock is the wall clock: after a step back, wait no longer than one window.
    sleepMs(std::clamp<int64_t>(kWindowUs - elapsed, 0, kWindowUs) / 1000);
    flush();
    // A window that used up its allowance carries nothing over.
    allowance_ = fps_;
}

} // namespace pravelo::media
