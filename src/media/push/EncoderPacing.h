#pragma once
// The encoder's turn-taking, which keeps both tracks continuous: the worker serves whichever track
// is behind in stream time (equal times go to the video), counts the pictures and samples encoded,
// and decides what a turn without input does: a picture turn without any picture yet waits a
// millisecond; a sound turn without sound waits one short poll, and after kSoundPolls empty polls
// in a row the track is filled with silence until sound arrives again. (The frame rate itself is
// held by the encoder's observer base.)
//
// Silence stands in for sound that has not come by the time it is due, so it never runs ahead of
// the wall clock: the time lines start with the first picture, and silence is encoded only while
// the sound track is behind the time since then. Otherwise a gap of a few tenths of a second in
// the sound would fill the track with seconds of silence at once, the pictures would follow with
// repeats, and the frame-rate hold would then stop the worker for the rest of the second while the
// real sound and pictures overflowed their queues, second after second. With the sound closed the
// silence keeps the same pace, so the pictures are taken as they come.
//
// Threads: the encoder's worker only (reset from the owner before the worker starts).

#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/rational.h>
}

namespace pravelo::media {

class EncoderPacing {
public:
    enum class Turn { Video, Audio };

    static constexpr int kSoundPolls = 3;

    virtual ~EncoderPacing() = default;

    // Time bases of the two encoders; the counts start again at 0.
    void reset(AVRational videoTimeBase, AVRational audioTimeBase, int sampleRate);

    // The worker loop's choice.
    Turn nextTurn() const { return videoIsAhead() ? Turn::Audio : Turn::Video; }
    // The drain's choice: pictures first unless the video is ahead and sound is waiting.
    Turn drainTurn(bool picturesWaiting, bool soundWaiting) const;
    bool videoIsAhead() const;

    // The pts of the next picture (pictures so far), counted; the first one starts the clock.
    int64_t takeVideoPts();
    // The pts of the next sound frame in the audio encoder's time base, counting samples more.
    int64_t takeAudioPts(int samples);

    // A sound turn found sound.
    void soundArrived() { emptySoundPolls_ = 0; }
    // A sound turn found none: true after waiting one poll, false when the turn should encode
    // silence instead.
    bool waitForSound();
    // A turn that would encode silence: true after waiting while the sound track is ahead of the
    // wall clock, false when silence is due.
    bool waitForClock();
    // A picture turn found no picture to encode, not even an earlier one.
    void waitForPicture();

    int64_t videoPts() const { return nextVideoPts_; }
    int64_t audioSamples() const { return nextAudioSamples_; }

protected:
    // The waits and the clock; a test may count the waits and move the clock itself.
    virtual void sleepMs(int ms);
    virtual double nowSeconds() const;

private:
    AVRational videoTimeBase_{1, 30};
    AVRational audioTimeBase_{1, 44100};
    int sampleRate_ = 44100;
    int64_t nextVideoPts_ = 0;     // pictures encoded
    int64_t nextAudioSamples_ = 0; // samples encoded
    int64_t emptySoundPolls_ = 0;  // sound turns in a row that found no sound
    std::optional<double> startSeconds_; // wall clock at the first picture
};

} // namespace pravelo::media
