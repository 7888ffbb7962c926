#pragma once
// Small rules of the pull decoder that stand on their own: which read errors mean the stream is
// gone, the gate that holds back damaged pictures up to the next key frame, the clock that gives
// decoded audio a time when the stream did not, and how pictures are shed when the studio falls
// behind the camera.

#include "media/ffmpeg/FFmpegLogBridge.h"

#include <atomic>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/rational.h>
}

namespace pravelo::media {

// True for the read and write results that mean the peer or the link is gone: FFmpeg's exit
// (a watchdog or an abort), end of stream, invalid data and external-library failures, and the
// system errors of a dead socket or device (EPIPE, ECONNRESET, ECONNABORTED, ECONNREFUSED,
// ENOTCONN, ESHUTDOWN, ETIMEDOUT, ENETDOWN, ENETUNREACH, EHOSTUNREACH, EIO) together with
// EAGAIN, ENOMEM and EACCES. Compared symbolically, so the set holds on every platform. Other
// errors (EINTR, ...) are passing trouble: the caller pauses and reads again.
bool isConnectionLostError(int errorCode);

// Decides which decoded pictures of one pull decoder are shown while its video is damaged, and
// tells the decoder when a burst of damage begins and ends. Damage is a video packet that the
// transport marked corrupt (data was lost on the way), a complaint of the decoder's own video
// decoder while it decoded a packet (it hears them through the FFmpeg log bridge: the decoder
// stores the gate as the opaque of its video decoder and registers it), or a picture that the
// decoder flagged as concealed or broken.
//
// Rules, all on the stream's own time stamps (milliseconds):
// - Sound never passes through here: damaged video never costs sound.
// - Until the first key picture after the open, nothing is shown (a receiver joins mid-way) and
//   nothing counts as damage.
// - Damage after a quiet stretch of at least kBurstQuietMs starts a burst (told once). When
//   dropping is on, pictures are then dropped until the next key picture, which is shown. Later
//   damage in the same burst drops nothing more: a stream damaged throughout is shown as the
//   decoder conceals it rather than frozen. A burst ends after kBurstQuietMs without damage.
// - A key picture is awaited for at most kKeyFrameWaitMs of video packets; beyond that the
//   stream is overdue and the decoder reports it as lost.
//
// Threads: onFFmpegMessage comes from any thread FFmpeg logs on; setEnabled from the owner;
// everything else from the decoder's read thread.
class DamagedVideoGate : public FFmpegLogListener {
public:
    static constexpr int64_t kBurstQuietMs = 2000;
    static constexpr int64_t kKeyFrameWaitMs = 10000;

    struct Burst {
        int64_t startMs = 0;
        int64_t lastDamageMs = 0;
        int damaged = 0; // damaged packets and pictures
        int dropped = 0; // pictures dropped
    };
    // What a packet or a picture changed; the decoder reports it.
    struct Event {
        bool burstStarted = false;
        bool burstEnded = false;
        Burst burst; // the burst that started or ended
    };

    // Off: every decoded picture is shown; damage is still noticed and told.
    void setEnabled(bool on) { enabled_.store(on); }
    bool enabled() const { return enabled_.load(); }

    // Notes a complaint for fatal, error and warning messages.
    void onFFmpegMessage(int level) noexcept override;
    // The decoder tells each burst once; FFmpeg's own line per damaged packet goes to debug.
    bool summarisesMessages() const noexcept override { return true; }

    // After one video packet went to the decoder: `corrupt` is the transport's mark, the
    // complaints since the previous packet are taken here. `ptsMs` is the packet's time
    // (nullopt when it has none).
    Event packetDecoded(bool corrupt, std::optional<int64_t> ptsMs);
    // For one decoded picture: true when it is shown.
    bool admitPicture(bool key, bool damaged, std::optional<int64_t> ptsMs, Event &event);

    // True while a key picture has been awaited for longer than kKeyFrameWaitMs of video packets.
    bool keyFrameOverdue() const { return overdue_; }
    bool dropping() const { return phase_ != Phase::Showing; }
    bool inBurst() const { return inBurst_; }
    bool complaintPending() const { return complained_.load(); }

private:
    enum class Phase { AwaitingFirstKey, Dropping, Showing };

    void noteDamage(int64_t ms, Event &event);
    void noteTime(int64_t ms, Event &event);

    std::atomic<bool> enabled_{false};
    std::atomic<bool> complained_{false};
    // Read thread only:
    Phase phase_ = Phase::AwaitingFirstKey;
    bool inBurst_ = false;
    Burst burst_;
    std::optional<int64_t> waitingSinceMs_; // first video packet time while a key picture is awaited
    bool overdue_ = false;
};

// Which video packets a pull decoder decodes while it reads behind what has arrived from the
// camera (the studio is slow: a busy machine, a slow consumer), so that it catches up instead of
// piling up delay until its input overflows. Sound is never shed: it is cheap and the pictures
// are paced by it.
//
// behindMs is how long the oldest byte not yet read has waited at the receiver. At
// kSkipNonReferenceMs the decoder skips the pictures no other picture refers to (the decoder's
// own discard); at kSkipToKeyMs packets go undecoded up to the first key picture that comes with
// less than kSkipNonReferenceMs waiting, so the reader runs through the backlog at the speed of
// reading and starts again where it is nearly caught up. The backlog found when reading begins
// (what arrived while the stream opened) starts an episode only from kSkipToKeyMs on, until the
// reader has once been caught up. The episode ends once the backlog is
// under kCaughtUpMs, with a key picture decoded since the last packet that went undecoded (the
// pictures after it need it). An episode is told once, when it starts and when it ends, never per
// picture; a reader that stays too slow sheds on within one episode, never more than about
// kSkipToKeyMs and a key-picture interval behind.
//
// Threads: the decoder's read thread only.
class CatchUpPolicy {
public:
    // A moment's hiccup (a busy machine's scheduling, a burst of sound to convert) is read away
    // at full speed: shedding starts above what such a hiccup leaves behind.
    static constexpr int64_t kSkipNonReferenceMs = 600;
    static constexpr int64_t kSkipToKeyMs = 1500;
    static constexpr int64_t kCaughtUpMs = 150;

    enum class Shed { Nothing, NonReference, ToKey };
    struct Event {
        bool started = false;
        bool ended = false;
        int64_t behindMs = 0;  // at the start: the backlog that started it; at the end: the longest
        int skippedPackets = 0; // at the end: video packets not decoded in the episode
    };

    // For one video packet about to be decoded: true when it is decoded.
    bool admit(int64_t behindMs, bool key, Event &event);
    // What the decoder discards by itself at the moment (Nothing or NonReference; ToKey packets
    // never reach it).
    Shed shed() const { return shed_; }
    bool behind() const { return behind_; }
    // Episodes since the decoder opened, and packets not decoded over all of them.
    int episodes() const { return episodes_; }
    int64_t skippedPackets() const { return skippedTotal_; }

private:
    Shed shed_ = Shed::Nothing;
    bool behind_ = false;
    bool awaitingKey_ = false; // a packet went undecoded: the next decoded one must be a key
    bool caughtUpOnce_ = false; // the backlog of the open has been read
    int64_t longestMs_ = 0;
    int skipped_ = 0;
    int episodes_ = 0;
    int64_t skippedTotal_ = 0;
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

} // namespace pravelo::media
