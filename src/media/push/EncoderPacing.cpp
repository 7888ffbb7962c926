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
    emptySoundPolls_ = 0;
    startSeconds_.reset();
    skippedSlots_ = 0;
    earlyPictures_ = 0;
    fillingSound_ = false;
}

double EncoderPacing::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double EncoderPacing::clockSlots(double seconds) const
{
    return startSeconds_ ? (seconds - *startSeconds_) / av_q2d(videoTimeBase_) : 0.0;
}

int64_t EncoderPacing::takePictureSlot(double arrivalSeconds)
{
    if (!startSeconds_) {
        startSeconds_ = arrivalSeconds;
        return nextVideoPts_++;
    }
    const double late = clockSlots(arrivalSeconds) - static_cast<double>(nextVideoPts_);
    if (late >= kLateSlots) {
        // Into the slot that leaves it less than kLateSlots late, as if the repeats had been made.
        const auto skipped = static_cast<int64_t>(std::floor(late - kLateSlots)) + 1;
        skippedSlots_ += skipped;
        nextVideoPts_ += skipped;
    }
    return nextVideoPts_++;
}

bool EncoderPacing::slotsAhead() const
{
    return startSeconds_ && static_cast<double>(nextVideoPts_) - clockSlots(nowSeconds()) > kEarlySlots;
}

EncoderPacing::PictureStep EncoderPacing::pictureStep(std::optional<double> nextArrival, int waiting,
                                                      bool haveLast) const
{
    // A picture that came after the next slot was overdue waits for the repeat into that slot.
    if (haveLast && repeatDue(nextArrival.value_or(nowSeconds())))
        return PictureStep::Repeat;
    if (!nextArrival)
        return PictureStep::Wait;
    if (slotsAhead())
        return waiting > kMaxEarlyPictures ? PictureStep::LeaveOut : PictureStep::Wait;
    return PictureStep::Take;
}

bool EncoderPacing::repeatDue(double momentSeconds) const
{
    return startSeconds_ && clockSlots(momentSeconds) - static_cast<double>(nextVideoPts_) >= kLateSlots;
}

int64_t EncoderPacing::takeRepeatSlot(double momentSeconds)
{
    const double behind = clockSlots(momentSeconds) - static_cast<double>(nextVideoPts_);
    if (behind * av_q2d(videoTimeBase_) > kMaxPictureLagSeconds) {
        const auto skipped = static_cast<int64_t>(std::floor(behind - kLateSlots)) + 1;
        skippedSlots_ += skipped;
        nextVideoPts_ += skipped;
    }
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
    return soundLagSamples(queuedSamples) > kMaxSoundLagSeconds * sampleRate_;
}

bool EncoderPacing::soundIsBehind(int64_t queuedSamples, int chunkSamples)
{
    if (!startSeconds_)
        return false;
    const double lagSamples = soundLagSamples(queuedSamples);
    fillingSound_ = fillingSound_ ? lagSamples >= chunkSamples : soundLags(queuedSamples);
    return fillingSound_;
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

bool EncoderPacing::waitForSound()
{
    if (emptySoundPolls_ >= kSoundPolls)
        return waitForClock();
    ++emptySoundPolls_;
    sleepMs(1'000'000 / sampleRate_);
    return true;
}

bool EncoderPacing::waitForClock()
{
    if (!startSeconds_)
        return false;
    const double ahead = static_cast<double>(nextAudioSamples_) / sampleRate_ - (nowSeconds() - *startSeconds_);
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
