#include "media/push/EncoderPacing.h"

#include <chrono>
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
        return false;
    ++emptySoundPolls_;
    sleepMs(1'000'000 / sampleRate_);
    return true;
}

void EncoderPacing::waitForPicture() { sleepMs(1); }

void EncoderPacing::sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace pravelo::media
