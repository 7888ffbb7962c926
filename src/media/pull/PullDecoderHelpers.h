#pragma once
// Small rules of the pull decoder that stand on their own: which read errors mean the stream is
// gone, the gate that drops damaged video up to the next clean key frame, and the clock that
// gives decoded audio a time when the stream did not.

#include "media/ffmpeg/FFmpegLogBridge.h"

#include <atomic>
#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace qv::ffmpeg {

// True for the read and write results that mean the peer or the link is gone: FFmpeg's exit
// (a watchdog or an abort), end of stream, invalid data and external-library failures, and the
// system errors of a dead socket or device (EPIPE, ECONNRESET, ECONNABORTED, ECONNREFUSED,
// ENOTCONN, ESHUTDOWN, ETIMEDOUT, ENETDOWN, ENETUNREACH, EHOSTUNREACH, EIO) together with
// EAGAIN, ENOMEM and EACCES. Compared symbolically, so the set holds on every platform. Other
// errors (EINTR, ...) are passing trouble: the caller pauses and reads again.
bool isConnectionLostError(int errorCode);

// Drops the packets of one decoder after FFmpeg complained about that decoder's contexts, up to
// the next video key frame that arrives with no new complaint in between. It listens to the
// FFmpeg log bridge: the decoder stores it as the opaque of its contexts and registers it.
//
// Threads: onFFmpegMessage comes from any thread FFmpeg logs on; admit runs on the decoder's read
// thread only; setEnabled from the owner.
class CorruptedVideoFilter : public FFmpegLogListener {
public:
    // Off: every packet passes and the flags stay untouched.
    void setEnabled(bool on) { enabled_.store(on); }
    bool enabled() const { return enabled_.load(); }

    // Arms the gate for fatal, error and warning messages.
    void onFFmpegMessage(int level) noexcept override;

    // Decision for one demuxed packet: true lets it through. Every decision clears the
    // complaint seen since the previous one.
    bool admit(bool isVideo, bool isKeyFrame);

    bool errorLogged() const { return errorLogged_.load(); }
    bool awaitingKeyFrame() const { return awaitingKeyFrame_; }

private:
    std::atomic<bool> enabled_{false};
    std::atomic<bool> errorLogged_{false};
    bool awaitingKeyFrame_ = false; // read thread only
};

// Presentation times of decoded audio frames in the stream's time base. A frame without a
// usable time (no timestamp or a negative one) gets the end of the frame before it, so a
// damaged timestamp never moves the audio clock that paces the pictures.
class AudioPtsClock {
public:
    // The time to use for a frame with `pts`, `samples` samples at `sampleRate` Hz, in
    // `timeBase`. AV_NOPTS_VALUE when the frame has no usable time and no frame came before.
    int64_t ptsFor(int64_t pts, int samples, int sampleRate, AVRational timeBase);
    void reset() { nextPts_ = kUnknown; }

    static bool isUsable(int64_t pts);

private:
    static constexpr int64_t kUnknown = INT64_MIN;
    int64_t nextPts_ = kUnknown; // end of the previous frame, stream time base
};

} // namespace qv::ffmpeg
