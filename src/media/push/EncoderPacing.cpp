#include "media/push/EncoderPacing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace pravelo::media {

void EncoderPacing::reset(AVRational videoTimeBase, AVRational audioTimeBase, int sampleRate)
{
    videoTimeBase_ = videoTimeBase;
    audioTimeBase_ = audioTimeBase;
    sampleRate_ = sampleRate;
    nextVideoPts_ = 0;
    nextAudioSamples_ = 0;
    sourceOffsetSlots_.reset();
    leadSlots_ = 0.0;
    emptySoundPolls_ = 0;
    startSeconds_.reset();
    skippedSlots_ = 0;
    earlyPictures_ = 0;
    fillingSound_ = false;
    silenceOwedSeconds_ = 0.0;
    standingOwedSeconds_ = 0.0;
    lastSoundSeconds_.reset();
    usualWindowStart_.reset();
    previousLeastLagSeconds_.reset();
    leastLagSeconds_ = 0.0;
    standingWindowStart_.reset();
    leastDryLagSeconds_ = 0.0;
    standingSilenceSeconds_ = 0.0;
    // Until the first sound comes, silence keeps to the clock (less what the first sound may lag,
    // waitForSound): the first sound takes the moment it arrives, or its place by time stamps.
    silenceRunning_ = true;
    soundCame_ = false;
    placedByTime_ = false;
}

void EncoderPacing::setPlacedByTime(bool placed)
{
    placedByTime_ = placed;
    if (placed) {
        silenceOwedSeconds_ = 0.0;
        standingOwedSeconds_ = 0.0;
    }
}

double EncoderPacing::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double EncoderPacing::clockSlots(double seconds) const
{
    return startSeconds_ ? (seconds - *startSeconds_) / av_q2d(videoTimeBase_) : 0.0;
}

int64_t EncoderPacing::cameraSlot(std::optional<double> sourceSeconds, double arrivalSeconds) const
{
    if (!sourceSeconds || !sourceOffsetSlots_)
        return nextVideoPts_;
    const auto slot = static_cast<int64_t>(std::llround(*sourceSeconds / av_q2d(videoTimeBase_) + *sourceOffsetSlots_));
    const bool late = slot < nextVideoPts_;
    const bool jumped = static_cast<double>(slot - nextVideoPts_) * av_q2d(videoTimeBase_) > kMaxFilledGapSeconds ||
                        static_cast<double>(slot) - clockSlots(arrivalSeconds) > std::max(leadSlots_, 0.0) + kEarlySlots;
    return late || jumped ? nextVideoPts_ : slot;
}

EncoderPacing::PictureSlot EncoderPacing::takePictureSlot(double arrivalSeconds, std::optional<double> sourceSeconds)
{
    PictureSlot taken;
    if (!startSeconds_) {
        startSeconds_ = arrivalSeconds;
        taken.pts = nextVideoPts_;
    } else {
        taken.pts = cameraSlot(sourceSeconds, arrivalSeconds);
        const double late = clockSlots(arrivalSeconds) - static_cast<double>(taken.pts);
        if (late >= kLateSlots) {
            // Into the slot that leaves it less than kLateSlots late, as if the repeats had been made:
            // the slots before it are past, and go empty.
            taken.pts += static_cast<int64_t>(std::floor(late - kLateSlots)) + 1;
            skippedSlots_ += taken.pts - nextVideoPts_;
        } else {
            taken.repeats = taken.pts - nextVideoPts_;
        }
    }
    if (sourceSeconds)
        sourceOffsetSlots_ = static_cast<double>(taken.pts) - *sourceSeconds / av_q2d(videoTimeBase_);
    leadSlots_ = static_cast<double>(taken.pts) - clockSlots(arrivalSeconds);
    nextVideoPts_ = taken.pts + 1;
    return taken;
}

void EncoderPacing::leaveOutEarly()
{
    ++earlyPictures_;
    madeUp(-1);
    // The pictures after it take its slot: the output's time catches up with the camera's.
    if (sourceOffsetSlots_)
        *sourceOffsetSlots_ -= 1.0;
}

void EncoderPacing::madeUp(int64_t slots)
{
    if (placedByTime_)
        return;
    silenceOwedSeconds_ =
        std::max(0.0, silenceOwedSeconds_ + static_cast<double>(slots) * av_q2d(videoTimeBase_));
}

bool EncoderPacing::slotsAhead(int64_t slot) const
{
    return startSeconds_ && static_cast<double>(slot) - clockSlots(nowSeconds()) > kEarlySlots;
}

EncoderPacing::PictureStep EncoderPacing::pictureStep(std::optional<double> nextArrival, int waiting,
                                                      bool haveLast, std::optional<double> nextSourceSeconds) const
{
    // A picture that came after the next slot was overdue waits for the repeat into that slot.
    if (haveLast && repeatDue(nextArrival.value_or(nowSeconds())))
        return PictureStep::Repeat;
    if (!nextArrival)
        return PictureStep::Wait;
    if (slotsAhead(cameraSlot(nextSourceSeconds, *nextArrival)))
        return waiting > kMaxEarlyPictures ? PictureStep::LeaveOut : PictureStep::Wait;
    return PictureStep::Take;
}

bool EncoderPacing::repeatDue(double momentSeconds) const
{
    return startSeconds_ && clockSlots(momentSeconds) - static_cast<double>(nextVideoPts_) >= kLateSlots;
}

int64_t EncoderPacing::takeRepeatSlot(double momentSeconds, int64_t soundSamplesWaiting)
{
    const double behind = clockSlots(momentSeconds) - static_cast<double>(nextVideoPts_);
    int64_t slots = 1;
    if (behind * av_q2d(videoTimeBase_) > kMaxPictureLagSeconds) {
        const auto skipped = static_cast<int64_t>(std::floor(behind - kLateSlots)) + 1;
        skippedSlots_ += skipped;
        nextVideoPts_ += skipped;
        slots += skipped;
    }
    if (soundSamplesWaiting == 0)
        madeUp(slots);
    return nextVideoPts_++;
}

double EncoderPacing::soundLagSamples(int64_t queuedSamples) const
{
    if (!startSeconds_)
        return 0.0;
    return (nowSeconds() - *startSeconds_) * sampleRate_ - static_cast<double>(nextAudioSamples_ + queuedSamples);
}

bool EncoderPacing::soundLags(int64_t queuedSamples) const
{
    return soundLagSamples(queuedSamples) > maxSoundLagSeconds() * sampleRate_;
}

double EncoderPacing::maxSoundLagSeconds() const
{
    if (!placedByTime_)
        return kMaxSoundLagSeconds;
    return firstSoundMayCome() ? kFirstPlacedSoundLagSeconds : kMaxPlacedSoundLagSeconds;
}

bool EncoderPacing::firstSoundMayCome() const
{
    const double window = placedByTime_ ? kFirstSoundWindowSeconds : 2.0 * kMaxSoundLagSeconds;
    return !soundCame_ && startSeconds_ && nowSeconds() - *startSeconds_ < window;
}

bool EncoderPacing::soundIsBehind(int64_t queuedSamples, int chunkSamples)
{
    if (!startSeconds_)
        return false;
    const double lagSamples = soundLagSamples(queuedSamples);
    const double lagSeconds = lagSamples / sampleRate_;
    watchUsualLag(lagSeconds);
    if (queuedSamples == 0 && !silenceRunning_)
        watchStandingLag(lagSeconds);
    // Silence owed for a lag the sound has since made up is not owed any more. For the repeats that
    // means the lag beyond the track's usual one and a chunk (what comes in chunks arrives up to one
    // late): sound that was only held up comes in a heap and brings the lag back to what it was.
    const double chunkSeconds = static_cast<double>(chunkSamples) / sampleRate_;
    standingOwedSeconds_ = std::clamp(lagSeconds, 0.0, standingOwedSeconds_);
    const double beyondUsual = lagSeconds - std::max(0.0, usualLagSeconds()) - chunkSeconds;
    silenceOwedSeconds_ =
        std::clamp(std::min(beyondUsual, lagSeconds - standingOwedSeconds_), 0.0, silenceOwedSeconds_);
    // The first sound without a place by time stamps takes the moment it arrives, as the first
    // picture does: silence fills the track up to there.
    const bool firstSoundWaits = !soundCame_ && queuedSamples > 0;
    fillingSound_ = fillingSound_ || firstSoundWaits ? lagSamples >= chunkSamples : soundLags(queuedSamples);
    silenceRunning_ = silenceRunning_ || (fillingSound_ && queuedSamples == 0);
    if (fillingSound_)
        return true;
    // What is owed goes before the sound that comes next, to the nearest chunk: once it has come, or
    // once none has come for kHeldUpSoundSeconds; until then it may still come in a heap and show
    // that nothing was missing.
    const double now = nowSeconds();
    if (queuedSamples > 0 || !lastSoundSeconds_)
        lastSoundSeconds_ = now;
    if (queuedSamples == 0 && now - *lastSoundSeconds_ < kHeldUpSoundSeconds)
        return false;
    if (silenceOwedSeconds_ + standingOwedSeconds_ < chunkSeconds / 2)
        return false;
    const double fromStanding = std::min(standingOwedSeconds_, chunkSeconds);
    standingOwedSeconds_ -= fromStanding;
    silenceOwedSeconds_ = std::max(0.0, silenceOwedSeconds_ - (chunkSeconds - fromStanding));
    return true;
}

void EncoderPacing::watchUsualLag(double lagSeconds)
{
    const double now = nowSeconds();
    if (!usualWindowStart_ || now - *usualWindowStart_ >= kStandingWindowSeconds) {
        if (usualWindowStart_)
            previousLeastLagSeconds_ = leastLagSeconds_;
        usualWindowStart_ = now;
        leastLagSeconds_ = lagSeconds;
        return;
    }
    leastLagSeconds_ = std::min(leastLagSeconds_, lagSeconds);
}

double EncoderPacing::usualLagSeconds() const
{
    return previousLeastLagSeconds_ ? std::min(*previousLeastLagSeconds_, leastLagSeconds_) : leastLagSeconds_;
}

void EncoderPacing::watchStandingLag(double lagSeconds)
{
    const double now = nowSeconds();
    if (!standingWindowStart_) {
        standingWindowStart_ = now;
        leastDryLagSeconds_ = lagSeconds;
        return;
    }
    leastDryLagSeconds_ = std::min(leastDryLagSeconds_, lagSeconds);
    if (now - *standingWindowStart_ < kStandingWindowSeconds)
        return;
    if (!placedByTime_ && leastDryLagSeconds_ > kMaxStandingLagSeconds && leastDryLagSeconds_ > standingOwedSeconds_) {
        standingSilenceSeconds_ += leastDryLagSeconds_ - standingOwedSeconds_;
        standingOwedSeconds_ = leastDryLagSeconds_;
    }
    standingWindowStart_.reset();
}

EncoderPacing::Turn EncoderPacing::nextTurn(int picturesWaiting, int64_t soundSamplesWaiting) const
{
    if (!startSeconds_)
        return Turn::Video;
    if (!videoIsAhead())
        return Turn::Video; // the sound has reached the pictures' time line
    // A worker slower than the pictures always finds one waiting: the sound behind them goes first
    // (a chunk costs little), or it would wait until the intake let it go.
    if (soundSamplesWaiting > 0 || soundLags(soundSamplesWaiting))
        return Turn::Audio;
    const bool pictureDue = repeatDue(nowSeconds()) || (picturesWaiting > 0 && !slotsAhead()) ||
                            picturesWaiting > kMaxEarlyPictures;
    return pictureDue ? Turn::Video : Turn::Audio;
}

bool EncoderPacing::videoIsAhead() const
{
    return av_compare_ts(nextVideoPts_, videoTimeBase_, nextAudioSamples_, audioTimeBase_) > 0;
}

EncoderPacing::Turn EncoderPacing::drainTurn(bool picturesWaiting, bool soundWaiting) const
{
    const bool ahead = videoIsAhead();
    return (!ahead && picturesWaiting) || (ahead && !soundWaiting) ? Turn::Video : Turn::Audio;
}

int64_t EncoderPacing::takeAudioPts(int samples)
{
    const int64_t pts = av_rescale_q(nextAudioSamples_, AVRational{1, sampleRate_}, audioTimeBase_);
    nextAudioSamples_ += samples;
    return pts;
}

void EncoderPacing::soundArrived()
{
    emptySoundPolls_ = 0;
    soundCame_ = true;
    // Sound after a run of silence takes the moment it arrives: the watch starts again from there.
    if (silenceRunning_) {
        standingWindowStart_.reset();
        usualWindowStart_.reset();
        previousLeastLagSeconds_.reset();
    }
    silenceRunning_ = false;
}

bool EncoderPacing::waitForSound()
{
    if (emptySoundPolls_ < kSoundPolls) {
        ++emptySoundPolls_;
        sleepMs(1'000'000 / sampleRate_);
        return true;
    }
    // Right after the first picture the track may lag the clock as far as sound may, so that the
    // first sound with a place by time stamps finds its place still open; a camera whose sound has
    // not come by twice that has none for now, and the track keeps to the clock.
    if (!startSeconds_ || silenceRunning_ || soundAheadSeconds() >= 0.0)
        return waitForClock(firstSoundMayCome() ? maxSoundLagSeconds() : 0.0);
    // What silence was owed went in before (soundIsBehind): the sound is only held up on its way.
    sleepMs(kLagPollMs);
    return true;
}

double EncoderPacing::soundAheadSeconds() const
{
    return static_cast<double>(nextAudioSamples_) / sampleRate_ - (nowSeconds() - *startSeconds_);
}

bool EncoderPacing::waitForClock(double allowedLagSeconds)
{
    if (!startSeconds_)
        return false;
    const double ahead = soundAheadSeconds() + allowedLagSeconds;
    if (ahead < 0.0)
        return false;
    // Woken at the latest after one poll, so that sound arriving meanwhile is not kept waiting.
    sleepMs(std::clamp(static_cast<int>(std::ceil(ahead * 1000.0)), 1, 1'000'000 / sampleRate_));
    return true;
}

void EncoderPacing::waitForPicture() { sleepMs(1); }

void EncoderPacing::sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double EncoderPacing::nowSeconds() const { return steadySeconds(); }

} // namespace pravelo::media
