#include "output/hub/VideoPacer.h"

#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pravelo::output {

VideoPacer::VideoPacer(AudioClock audioClock, MonotonicClock monotonicClock)
    : audioClock_(std::move(audioClock)), monotonic_(std::move(monotonicClock))
{
}

double VideoPacer::usableFrameSeconds(double reported)
{
    if (!(reported > 0.0) || reported > 1.0)
        return kDefaultFrameSeconds;
    return reported;
}

void VideoPacer::setStream(double videoSecondsPerTick, double reportedFrameSeconds)
{
    queue_.setStreamTimeBase(videoSecondsPerTick);
    queue_.setAverageDuration(usableFrameSeconds(reportedFrameSeconds));
}

void VideoPacer::enQueue(const AVFrame *frame)
{
    std::lock_guard lock(mutex_);
    const int count = queue_.count();
    if (count >= kMaxQueuedFrames) {
        if (!overflowing_)
            PV_LOG_ERROR("More that max count: {}", count);
        overflowing_ = true;
        queue_.pop();
    } else {
        overflowing_ = false;
    }
    queue_.enQueue(frame);
    if (const ItemPtr arrived = queue_.peekNewest())
        noteArrival(arrived->pts(), monotonic_());
}

void VideoPacer::noteArrival(double ptsSeconds, double nowSeconds)
{
    const double early = ptsSeconds - nowSeconds;
    if (!windowStartSeconds_)
        windowStartSeconds_ = nowSeconds;
    windowEarliestSeconds_ = std::min(windowEarliestSeconds_.value_or(early), early);
    if (nowSeconds - *windowStartSeconds_ >= kSettleWindowSeconds) {
        earliestSeconds_ = windowEarliestSeconds_;
        windowEarliestSeconds_.reset();
        windowStartSeconds_ = nowSeconds;
    }
}

void VideoPacer::settle(double nowSeconds)
{
    const std::optional<double> last = std::exchange(lastSettleSeconds_, nowSeconds);
    if (!earliestSeconds_ || !anchorOffsetSeconds_ || !last)
        return;
    // How long the latest-coming picture of the last window would wait with the anchor as it is.
    const double standingWait = *earliestSeconds_ - *anchorOffsetSeconds_;
    if (standingWait > kSettledLeadSeconds)
        *anchorOffsetSeconds_ += std::min(standingWait - kSettledLeadSeconds, kCatchUpRate * (nowSeconds - *last));
}

void VideoPacer::forgetArrivals()
{
    windowEarliestSeconds_.reset();
    windowStartSeconds_.reset();
    earliestSeconds_.reset();
    lastSettleSeconds_.reset();
}

double VideoPacer::frameSeconds(const media::QVFFFrameItem *head, const media::QVFFFrameItem *next)
{
    if (!head)
        return 0.0;
    if (next) {
        const double gap = next->pts() - head->pts();
        if (gap > 0.0 && gap <= kMaxGapSeconds)
            return gap;
    }
    return head->duration();
}

double VideoPacer::masterClock(double headPtsSeconds)
{
    const double now = monotonic_();
    bool soundPlays = false; // sound is queued for playback, moving or not
    if (audioClock_) {
        if (const std::optional<double> audio = audioClock_()) {
            soundPlays = true;
            if (!lastAudioSeconds_ || *audio != *lastAudioSeconds_)
                audioMovedAtSeconds_ = now;
            lastAudioSeconds_ = audio;
            // A sound clock on another time line than the pictures (another camera's, the mixer's
            // after a restart) would hold every picture back, or let none wait: not followed.
            const bool sameTimeLine = *audio >= headPtsSeconds - kAudioTrustSeconds &&
                                      *audio <= headPtsSeconds + kAudioLeadSeconds;
            if (now - audioMovedAtSeconds_ < kAudioStallSeconds && sameTimeLine) {
                anchorOffsetSeconds_.reset(); // when the sound stops, pace on from the head picture
                lastSettleSeconds_.reset();
                followingAudio_ = true;
                return *audio;
            }
        } else {
            lastAudioSeconds_.reset();
        }
    }
    followingAudio_ = false;
    // A camera's time stamps that go back, or leap ahead, start a new time line.
    const bool jumped = lastPtsSeconds_ &&
                        (headPtsSeconds < *lastPtsSeconds_ || headPtsSeconds - *lastPtsSeconds_ > kJumpSeconds);
    if (jumped)
        forgetArrivals();
    if (!anchorOffsetSeconds_ || jumped)
        anchorOffsetSeconds_ = headPtsSeconds - now;
    // With sound playing, the pictures wait for it to take over again, backlog and all.
    if (const ItemPtr newest = soundPlays ? nullptr : queue_.peekNewest()) {
        const double backlog = newest->pts() - (now + *anchorOffsetSeconds_);
        if (backlog > kMaxBacklogSeconds)
            anchorOffsetSeconds_ = newest->pts() - usableFrameSeconds(newest->duration()) - now;
    }
    if (soundPlays)
        lastSettleSeconds_.reset(); // no catching up for the time the sound led
    else
        settle(now);
    return now + *anchorOffsetSeconds_;
}

VideoPacer::Cycle VideoPacer::cycle()
{
    std::lock_guard lock(mutex_);
    Cycle result;
    result.waitSeconds = kIdleWaitSeconds;
    const double now = monotonic_();
    const bool heldUp = lastCycleSeconds_ && now - *lastCycleSeconds_ > kHeldUpSeconds;
    lastCycleSeconds_ = now;
    ItemPtr head = queue_.peek();
    if (!head)
        return result;
    double master = masterClock(head->pts());
    // On the monotonic clock a picture that came a little late (a camera's pictures come in heaps
    // when its sound does) is shown now and the anchor steps back to it, so the ones after it keep
    // their spacing; only a studio that fell kMaxLateSeconds behind lets pictures go to catch up.
    // Against the loudspeaker's clock a late picture goes, as a player's does.
    // (Late within its own span it is shown anyway: the settling's catching up makes it so.)
    const double headLateSeconds = master - head->pts();
    const ItemPtr second = queue_.peekNext();
    if (!followingAudio_ && !heldUp && headLateSeconds > frameSeconds(head.get(), second.get()) &&
        headLateSeconds <= kMaxLateSeconds) {
        anchorOffsetSeconds_ = head->pts() - monotonic_();
        master = head->pts();
    }

    const auto retire = [&](const ItemPtr &item) {
        videoClock_.setClock(item->pts());
        lastPtsSeconds_ = item->pts();
        queue_.pop();
    };
    // Late pictures go, but only for a newer one: the newest is always shown.
    for (ItemPtr next = queue_.peekNext(); next; next = queue_.peekNext()) {
        if (head->pts() + frameSeconds(head.get(), next.get()) >= master)
            break;
        retire(head);
        ++result.dropped;
        head = queue_.peek();
    }
    if (head->pts() <= master) {
        retire(head);
        result.due = head;
        head = queue_.peek();
    }
    if (head)
        result.waitSeconds = std::clamp(head->pts() - master, 0.0, kIdleWaitSeconds);
    noteLetGo(result.dropped, monotonic_());
    return result;
}

void VideoPacer::noteLetGo(int dropped, double nowSeconds)
{
    if (dropped > 0) {
        if (!lettingGoSinceSeconds_) {
            lettingGoSinceSeconds_ = nowSeconds;
            letGo_ = 0;
            PV_LOG_WARN("VideoPacer: the studio falls behind the camera; late pictures are let go before compositing "
                        "until it catches up");
        }
        letGo_ += dropped;
        lastLetGoSeconds_ = nowSeconds;
    } else if (lettingGoSinceSeconds_ && nowSeconds - lastLetGoSeconds_ >= kCaughtUpSeconds) {
        PV_LOG_INFO("VideoPacer: caught up; {} late pictures let go over {:.1f} s", letGo_,
                    lastLetGoSeconds_ - *lettingGoSinceSeconds_);
        lettingGoSinceSeconds_.reset();
    }
}

void VideoPacer::clear()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
    overflowing_ = false;
    anchorOffsetSeconds_.reset();
    lastPtsSeconds_.reset();
    lastCycleSeconds_.reset();
    forgetArrivals();
}

} // namespace pravelo::output
