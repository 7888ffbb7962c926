#include "media/stream/QVStreamObserver.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>

extern "C" {
#include <libavutil/time.h>
}

QVStreamObserver::~QVStreamObserver() = default;

int64_t QVStreamObserver::clockUs() const { return av_gettime(); }

namespace {

template <typename Callable>
void replaceCallable(std::mutex &mutex, Callable &slot, Callable callable)
{
    std::lock_guard lock(mutex);
    slot = std::move(callable);
}

} // namespace

void QVStreamObserver::setBitrateCallback(BitrateCallback callback)
{
    replaceCallable(callbackMutex_, onBitrate_, std::move(callback));
}

void QVStreamObserver::clearBitrateCallback() { replaceCallable(callbackMutex_, onBitrate_, {}); }

void QVStreamObserver::setQualityCallback(QualityCallback callback)
{
    replaceCallable(callbackMutex_, onQuality_, std::move(callback));
}

void QVStreamObserver::clearQualityCallback() { replaceCallable(callbackMutex_, onQuality_, {}); }

void QVStreamObserver::reportQuality(qv::NetworkDetector::NetworkState state, double avgBitrate, int avgFps)
{
    std::lock_guard lock(callbackMutex_);
    if (onQuality_)
        onQuality_(state, avgBitrate, avgFps);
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
    windowStart_ = clockUs();
}

void QVStreamObserver::report(int fps, double bitrate)
{
    bool grading = false;
    {
        // Tested and called under the mutex: a callable being cleared is never called.
        std::lock_guard lock(callbackMutex_);
        if (!onBitrate_)
            return;
        onBitrate_(bitrate, fps);
        grading = static_cast<bool>(onQuality_);
    }
    if (!grading)
        return;
    const int64_t now = clockUs();
    if (detector_.evalStart() == 0) {
        detector_.setEvalStart(now);
        return;
    }
    detector_.addSample(bitrate, fps);
    if (now - detector_.evalStart() < kEvaluationUs)
        return;
    const qv::NetworkDetector::NetworkState state = detector_.evaluate();
    if (state != qv::NetworkDetector::NoChange) {
        std::lock_guard lock(callbackMutex_);
        if (onQuality_)
            onQuality_(state, detector_.meanBitrate(), detector_.meanFps());
    }
    detector_.restartWindow(now);
}

QVEncoderObserver::~QVEncoderObserver() = default;

void QVEncoderObserver::setFps(int fps)
{
    fps_ = fps;
    allowance_ = fps;
}

void QVEncoderObserver::sleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void QVEncoderObserver::addPacket(int size)
{
    packetSizes_.push_back(size);
    const int64_t elapsed = clockUs() - windowStart_;
    const auto counted = static_cast<int64_t>(packetSizes_.size());
    if (elapsed >= kWindowUs) {
        allowance_ = allowance_ - counted + fps_;
        flush();
        return;
    }
    if (allowance_ > counted)
        return;
    // The clock is the wall clock: after a step back, wait no longer than one window.
    sleepMs(std::clamp<int64_t>(kWindowUs - elapsed, 0, kWindowUs) / 1000);
    flush();
    allowance_ = fps_;
}
