#pragma once
// Per-second throughput statistics of a media engine. The owner feeds one packet size per video
// packet; each one-second window becomes a (bitrate, fps) report for the installed bitrate
// callable and, when a quality callable is installed too, a sample for the network detector.
// QVEncoderObserver also holds the encoder to its configured frame rate.
//
// Threads: addPacket, flush and report run on the owner's worker thread only; packetSizes_,
// windowStart_ and detector_ belong to that thread. The callables are called under their slots'
// locks (GuardedCallback::call), so once a clear returns the callable is not running and never
// runs again; a callable must therefore not install or clear callables of the same observer.

#include "media/frames/GuardedCallback.h"
#include "media/stream/NetworkDetector.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pravelo::media {

class QVStreamObserver {
public:
    using BitrateCallback = std::function<void(double bitrate, int fps)>;
    using QualityCallback = std::function<void(NetworkDetector::NetworkState state, double avgBitrate, int avgFps)>;

    // Length of one statistics window and of one network evaluation window.
    static constexpr int64_t kWindowUs = 1'000'000;
    static constexpr int64_t kEvaluationUs = 10'000'000;

    QVStreamObserver() = default;
    virtual ~QVStreamObserver();

    QVStreamObserver(const QVStreamObserver &) = delete;
    QVStreamObserver &operator=(const QVStreamObserver &) = delete;

    // Hands one window's figures to onBitrate and feeds the detector; dropped entirely while no
    // bitrate callable is installed.
    virtual void report(int fps, double bitrate);
    // Counts one video packet of size bytes. The first packet only starts the window.
    virtual void addPacket(int size);
    // Reports the current window (megabits, packet count) and starts a new one.
    virtual void flush();

    void setBitrateCallback(BitrateCallback callback);
    void clearBitrateCallback();
    void setQualityCallback(QualityCallback callback);
    void clearQualityCallback();

    // Start of the current window in microseconds; 0 = not started. An encoder sets it when its
    // worker starts producing packets.
    void setWindowStart(int64_t us) { windowStart_ = us; }
    int64_t windowStart() const { return windowStart_; }
    NetworkDetector &detector() { return detector_; }
    const NetworkDetector &detector() const { return detector_; }

protected:
    // Clock of the windows, microseconds (av_gettime); tests substitute a fake clock.
    virtual int64_t clockUs() const;
    // Hands a grading that the owner made itself (a damaged stream, say) to the quality callable,
    // under the slot's lock like the detector's own.
    void reportQuality(NetworkDetector::NetworkState state, double avgBitrate, int avgFps);

    std::vector<int32_t> packetSizes_; // sizes counted in the current window
    int64_t windowStart_ = 0;
    NetworkDetector detector_;

private:
    GuardedCallback<void(double bitrate, int fps)> onBitrate_;
    GuardedCallback<void(NetworkDetector::NetworkState state, double avgBitrate, int avgFps)>
        onQuality_;
};

// The encoder's observer: besides counting, it lets at most fps video packets pass per wall-clock
// second on average. Unused allowance of a window carries over into the next; a window whose
// allowance is used up before the second is over blocks the encoder's worker until it ends.
class QVEncoderObserver : public QVStreamObserver {
public:
    QVEncoderObserver() = default;
    ~QVEncoderObserver() override;

    // Configured frame rate; also the allowance of the current window.
    void setFps(int fps);
    int64_t fps() const { return fps_; }
    int64_t allowance() const { return allowance_; }

    // May sleep (on the encoder's worker) until the current second is over.
    void addPacket(int size) override;

protected:
    // The pacing wait; tests substitute one that advances their fake clock.
    virtual void sleepMs(int64_t ms);

private:
    int64_t fps_ = 0;       // worker thread only
    int64_t allowance_ = 0; // worker thread only; packets allowed in the current window
};

} // namespace pravelo::media
