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
}

int64_t EncoderPacing::takeVideoPts()
{
    if (!startSeconds_)
        startSeconds_ = nowSeconds();
    return nextVideoPts_++;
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

double EncoderPacing::nowSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace pravelo::media
