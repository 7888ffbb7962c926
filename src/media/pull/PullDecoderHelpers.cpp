/*
 * Holds the decision rules the pull decoder consults for read results, packets, pictures and audio
 * frames; they read and decode nothing themselves. The damage gate collects complaints in an
 * atomic flag, takes them once a packet has been decoded, and then judges the pictures that come
 * out. The catch-up policy is a small state machine driven by the backlog, and the audio clock
 * extends the last known time over frames that lack one.
 */
#include "media/pull/PullDecoderHelpers.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace pravelo::media {

bool isConnectionLostError(int errorCode)
{
    switch (errorCode) {
    case AVERROR_EXIT:
    case AVERROR_EOF:
    case AVERROR_INVALIDDATA:
    case AVERROR_EXTERNAL:
    case AVERROR(EPIPE):
    case AVERROR(ECONNRESET):
    case AVERROR(ECONNABORTED):
    case AVERROR(ECONNREFUSED):
    case AVERROR(ENOTCONN):
    case AVERROR(ESHUTDOWN):
    case AVERROR(ETIMEDOUT):
    case AVERROR(ENETDOWN):
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(EIO):
    case AVERROR(EAGAIN):
    case AVERROR(ENOMEM):
    case AVERROR(EACCES):
        return true;
    default:
        return false;
    }
}

void DamagedVideoGate::onFFmpegMessage(int level) noexcept
{
    if (level == AV_LOG_FATAL || level == AV_LOG_ERROR || level == AV_LOG_WARNING)
        complained_.store(true);
}

void DamagedVideoGate::noteTime(int64_t ms, Event &event)
{
    // Damage at 5000 ms followed by a packet at 7000 ms ends the burst; a packet at 6999 ms does
    // not.
    if (inBurst_ && ms - burst_.lastDamageMs >= kBurstQuietMs) {
        inBurst_ = false;
        event.burstEnded = true;
        event.burst = burst_;
    }
    if (phase_ == Phase::Showing) {
        waitingSinceMs_.reset();
        return;
    }
    // A step back in time (a restarted camera) starts the wait again.
    if (!waitingSinceMs_ || ms < *waitingSinceMs_)
        waitingSinceMs_ = ms;
    // Strictly more: when waiting since 1000 ms, a packet at 11000 ms is still in time and one at
    // 11001 ms is overdue.
    overdue_ = ms - *waitingSinceMs_ > kKeyFrameWaitMs;
}

void DamagedVideoGate::noteDamage(int64_t ms, Event &event)
{
    // Before the first key picture the decoder cannot decode anyway: joining is not damage.
    if (phase_ == Phase::AwaitingFirstKey)
        return;
    if (!inBurst_) {
        inBurst_ = true;
        burst_ = Burst{ms, ms, 0, 0};
        event.burstStarted = true;
        if (enabled_.load()) {
            phase_ = Phase::Dropping;
            waitingSinceMs_ = ms;
        }
    }
    burst_.lastDamageMs = std::max(burst_.lastDamageMs, ms);
    ++burst_.damaged;
    if (event.burstStarted)
        event.burst = burst_;
}

DamagedVideoGate::Event DamagedVideoGate::packetDecoded(bool corrupt, std::optional<int64_t> ptsMs)
{
    Event event;
    // Taken before the time is checked, so a complaint about a packet without a time is dropped
    // instead of being blamed on the next one.
    const bool complained = complained_.exchange(false);
    if (!ptsMs)
        return event;
    noteTime(*ptsMs, event);
    if (corrupt || complained)
        noteDamage(*ptsMs, event);
    return event;
}

bool DamagedVideoGate::admitPicture(bool key, bool damaged, std::optional<int64_t> ptsMs, Event &event)
{
    if (key && phase_ != Phase::Showing) {
        phase_ = Phase::Showing;
        waitingSinceMs_.reset();
        overdue_ = false;
    }
    // A damaged key picture that starts a burst is dropped itself: the next key picture ends it.
    if (damaged && ptsMs)
        noteDamage(*ptsMs, event);
    // With the gate off, pictures are shown even before the first key picture, though phase_ still
    // keeps track.
    if (phase_ == Phase::Showing || !enabled_.load())
        return true;
    if (inBurst_)
        ++burst_.dropped;
    return false;
}

bool CatchUpPolicy::admit(int64_t behindMs, bool key, Event &event)
{
    // What piled up while the stream opened is read at full speed first: before the reader has
    // once been caught up only a backlog that could start an episode's skipping starts one.
    if (!caughtUpOnce_ && behindMs < kCaughtUpMs)
        caughtUpOnce_ = true;
    if (!behind_ && behindMs >= (caughtUpOnce_ ? kSkipNonReferenceMs : kSkipToKeyMs)) {
        behind_ = true;
        ++episodes_;
        longestMs_ = behindMs;
        skipped_ = 0;
        event.started = true;
        event.behindMs = behindMs;
    }
    if (!behind_)
        return true;
    longestMs_ = std::max(longestMs_, behindMs);
    if (behindMs >= kSkipToKeyMs)
        awaitingKey_ = true;
    // Once a packet went undecoded, only a key packet with less than 600 ms waiting resumes
    // decoding: a key at 700 ms is skipped too, while one at 400 ms is decoded and the episode
    // goes on as NonReference until the backlog is under 150 ms.
    if (awaitingKey_ && !(key && behindMs < kSkipNonReferenceMs)) {
        shed_ = Shed::ToKey;
        ++skipped_;
        ++skippedTotal_;
        return false;
    }
    awaitingKey_ = false;
    if (behindMs < kCaughtUpMs) {
        behind_ = false;
        shed_ = Shed::Nothing;
        event.ended = true;
        event.behindMs = longestMs_;
        event.skippedPackets = skipped_;
        return true;
    }
    shed_ = Shed::NonReference;
    return true;
}

bool AudioPtsClock::isUsable(int64_t pts) { return pts != AV_NOPTS_VALUE && pts >= 0; }

int64_t AudioPtsClock::ptsFor(int64_t pts, int samples, int sampleRate, AVRational timeBase)
{
    const int64_t used = isUsable(pts) ? pts : (nextPts_ != kUnknown ? nextPts_ : AV_NOPTS_VALUE);
    if (used == AV_NOPTS_VALUE)
        return used;
    // For 1024 samples at 48000 Hz in a 1/90000 time base the next frame is expected 1920 ticks
    // later. Without a usable rate, count or time base the estimate stays at this frame's own
    // time.
    if (sampleRate > 0 && timeBase.num > 0 && timeBase.den > 0 && samples > 0)
        nextPts_ = used + av_rescale_q(samples, AVRational{1, sampleRate}, timeBase);
    else
        nextPts_ = used;
    return used;
}

} // namespace pravelo::media
