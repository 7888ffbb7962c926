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
// Both time lines are the wall clock since the first picture, so a file or a push lasts as long as
// the time it covers whatever stalls on the way: a picture is not encoded before its slot is due
// (waitForVideoSlot), and when the worker comes back from a stall (a busy machine, a slow disk) the
// next picture takes the slot of its moment, the missed slots left out, so players hold the picture
// before (takeVideoPts). The sound that a stall cost is filled with silence before the sound that
// waits (soundIsBehind), so what comes after sits at its own moment again.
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
    // How far the pictures may fall behind their slots before the missed slots are skipped.
    static constexpr double kMaxPictureLagSeconds = 0.25;
    // How far the sound track with what waits may fall behind the clock before silence fills the gap
    // (above the jitter of a mixer's batches, so only sound that was lost is filled).
    static constexpr double kMaxSoundLagSeconds = 0.3;

    virtual ~EncoderPacing() = default;

    // Time bases of the two encoders; the counts start again at 0.
    void reset(AVRational videoTimeBase, AVRational audioTimeBase, int sampleRate);

    // The worker loop's choice.
    Turn nextTurn() const { return videoIsAhead() ? Turn::Audio : Turn::Video; }
    // The drain's choice: pictures first unless the video is ahead and sound is waiting.
    Turn drainTurn(bool picturesWaiting, bool soundWaiting) const;
    bool videoIsAhead() const;

    // The pts of the next picture: the slot after the last one, or the slot of the clock's moment
    // when the pictures are more than kMaxPictureLagSeconds behind it; the first one starts the
    // clock at 0.
    int64_t takeVideoPts();
    // A picture turn whose slot is not due yet: true after waiting (at most one slot), false when
    // the picture is due.
    bool waitForVideoSlot();
    // Whether the sound track, with queuedSamples waiting for it, is behind the clock by more than
    // kMaxSoundLagSeconds; once it is, it stays so until the gap is filled to within one chunk of
    // chunkSamples.
    bool soundIsBehind(int64_t queuedSamples, int chunkSamples);
    // Picture slots skipped so far, for the log.
    int64_t skippedSlots() const { return skippedSlots_; }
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
    int64_t skippedSlots_ = 0;           // picture slots left out after stalls
    bool fillingSound_ = false;          // a sound gap is being filled
};

} // namespace pravelo::media
