#pragma once
// The encoder's turn-taking and time stamps, which keep both tracks on the wall clock since the
// first picture, so a file or a push lasts as long as the time it covers whatever stalls on the way.
//
// Pictures are stamped by their arrival, not by when the worker gets to them: each picture takes the
// slot after the last one (takePictureSlot), so a camera at the output's rate keeps every picture in
// a slot of its own however its arrivals jitter and however long the worker is busy with sound. Only
// a picture that comes too far from that slot moves the time line: while the slots run more than
// kEarlySlots ahead of the clock (a faster camera, a burst after a stall upstream) the pictures wait,
// and beyond kMaxEarlyPictures waiting the oldest is left out; one kLateSlots or more late takes a
// later slot, the slots between left out. Each slot that is kLateSlots overdue before the next
// picture came shows the last one again, so a camera that is slower than the output or stalls
// leaves the last picture in the stream; a worker that comes back from a stall of more than
// kMaxPictureLagSeconds skips the missed slots instead of repeating into them. A busy worker costs
// nothing else: the pictures that waited meanwhile keep their moments. pictureStep decides.
//
// The sound is counted in samples, and the pictures never wait for it: the worker serves a picture
// whenever one can go or a repeat is due and no sound is due before it, and sound otherwise, up to
// the pictures' time line (more sound than that waits, and a full intake lets its oldest go). Sound
// is due before a picture when the pictures' time line is ahead of the sound's and sound waits or
// the clock has left the sound behind, so a worker that cannot keep up with the pictures still
// lays the sound down beside them instead of letting it go.
//
// Silence stands in for sound that is missing, never for sound that is only late. Sound held up on
// its way while fresh pictures keep coming (a mixer's batch on a busy machine) is waited for: it
// comes whole and takes its own place beside its pictures, where silence would have pushed it after
// them. Silence is owed, and goes before the sound that comes next (soundIsBehind) once it has come
// or none has come for kHeldUpSoundSeconds, for pictures made up while the feed was late (repeats
// with no sound waiting: the feed's sound was as late), as far as the track then still lags the
// clock beyond its usual lag (sound that was only held up comes in a heap and brings the lag back:
// the pictures of that while were lost upstream, and the sound needs no silence to stay beside the
// ones that came); and for a lag that stands even when nothing waits for kStandingWindowSeconds
// (sound lost on its way). A track kMaxSoundLagSeconds behind the
// clock with what waits has lost its sound (a worker's stall let it go, a camera went quiet):
// silence fills the gap before what waits, and with nothing waiting keeps to the clock until sound
// arrives again. The track never runs ahead of the wall clock (waitForClock). Right after the first
// picture it lags the clock by as far as sound may come late, and the first sound then fills it
// with silence up to the moment it arrives, as the first picture takes its own, unless it has a
// place by time stamps (setPlacedByTime), where it goes instead; with no sound by twice that lag
// (kFirstSoundWindowSeconds for placed sound), the track keeps to the clock. A sound turn without sound waits kSoundPolls short polls before
// any of this.
//
// Threads: the encoder's worker only (reset from the owner before the worker starts), except
// steadySeconds and nowSeconds, which any thread may read.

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
    // How far, in slots, the picture slots may run ahead of the clock.
    static constexpr double kEarlySlots = 2.0;
    // How many pictures may wait while the slots are ahead before the oldest is left out.
    static constexpr int kMaxEarlyPictures = 6;
    // How far, in slots, a picture may come after its slot and still take it; also how long after
    // a slot without a picture the last one is shown again.
    static constexpr double kLateSlots = 1.5;
    // How far the worker may fall behind the picture slots before the missed slots are skipped.
    static constexpr double kMaxPictureLagSeconds = 0.25;
    // How far the sound track with what waits may fall behind the clock before the sound is taken
    // for gone and silence fills the gap (above what a busy machine holds a mixer's batch up by).
    static constexpr double kMaxSoundLagSeconds = 0.5;
    // The same for sound with a place by time stamps: a camera that packs its sound in heaps sends
    // it up to a few tenths after its pictures, and the studio holds the pictures for it only so
    // long; silence laid meanwhile would fill the place the sound was to take.
    static constexpr double kMaxPlacedSoundLagSeconds = 1.0;
    // Before the first sound with a place has come: the mixer's look-ahead over several cameras'
    // heaps comes on top of a camera's own, and silence laid before the first sound would fill the
    // place it was to take. Only for the first kFirstSoundWindowSeconds after the first picture.
    static constexpr double kFirstPlacedSoundLagSeconds = 2.0;
    static constexpr double kFirstSoundWindowSeconds = 4.0;
    // Sound that stays behind: when even the least lag of the dry track (nothing waiting) stays
    // above kMaxStandingLagSeconds for kStandingWindowSeconds, sound was lost on the way, not held
    // up (held-up sound comes in a heap and takes the lag back), and that much silence is owed.
    static constexpr double kStandingWindowSeconds = 2.0;
    static constexpr double kMaxStandingLagSeconds = 0.08;
    // How long owed silence waits for sound to come before it goes in without: sound held up on its
    // way (a hiccup of the camera's stream) comes in a heap within that, and then nothing is owed.
    static constexpr double kHeldUpSoundSeconds = 0.3;
    // The wait of a sound turn while the track lags for sound held up on its way: short, so that
    // the pictures' turns stay on time.
    static constexpr int kLagPollMs = 2;

    virtual ~EncoderPacing() = default;

    // Time bases of the two encoders; the counts start again at 0.
    void reset(AVRational videoTimeBase, AVRational audioTimeBase, int sampleRate);

    // The seconds of the clock that stamps pictures as they arrive (any thread).
    static double steadySeconds();

    // What the worker does with the pictures, `waiting` of them queued, the oldest arrived at
    // nextArrival (none when none waits), with or without a last picture to show again.
    enum class PictureStep { Take, Repeat, LeaveOut, Wait };
    PictureStep pictureStep(std::optional<double> nextArrival, int waiting, bool haveLast) const;

    // The worker loop's choice, with picturesWaiting pictures and soundSamplesWaiting samples of
    // sound waiting: the sound while it is behind the pictures' time line and either some waits or
    // the clock has left it more than kMaxSoundLagSeconds behind; else the pictures while one can
    // go, a repeat is due now or none has come yet; otherwise the sound, unless it has reached the
    // pictures' time line.
    Turn nextTurn(int picturesWaiting, int64_t soundSamplesWaiting) const;
    // The drain's choice: pictures first unless the video is ahead and sound is waiting.
    Turn drainTurn(bool picturesWaiting, bool soundWaiting) const;
    bool videoIsAhead() const;

    // The pts of a picture that arrived at arrivalSeconds (steadySeconds); the first one starts the
    // clock at 0.
    int64_t takePictureSlot(double arrivalSeconds);
    // A waiting picture is left out (PictureStep::LeaveOut), counted.
    void leaveOutEarly();
    // Whether the last picture is due again at momentSeconds (the arrival of the next picture, or
    // now when none waits): the next slot is kLateSlots overdue then.
    bool repeatDue(double momentSeconds) const;
    // The pts of the last picture shown again at momentSeconds: the next slot, or, when the worker
    // is more than kMaxPictureLagSeconds behind then, the slot of that moment, the missed ones left
    // out. With no sound waiting (soundSamplesWaiting) the feed was late, sound and all, and the
    // slots count as made up; with sound waiting, the pictures were lost on the way (a worker's
    // full queue) while the sound was not, so they ask for no silence.
    int64_t takeRepeatSlot(double momentSeconds, int64_t soundSamplesWaiting);
    // Whether a chunk of chunkSamples of silence goes before the sound that waits (queuedSamples):
    // while the track with it is behind the clock by more than kMaxSoundLagSeconds, and once it is,
    // until the gap is filled to within one chunk; or while silence is owed (pictures made up
    // meanwhile, a standing lag; each call that says so counts one chunk of it as paid).
    bool soundIsBehind(int64_t queuedSamples, int chunkSamples);
    // Picture slots left out so far (late pictures, a worker's stall), and pictures left out for
    // coming too early, for the log.
    int64_t skippedSlots() const { return skippedSlots_; }
    int64_t earlyPictures() const { return earlyPictures_; }
    // The pts of the next sound frame in the audio encoder's time base, counting samples more.
    int64_t takeAudioPts(int samples);

    // A sound turn found sound.
    void soundArrived();
    // A sound turn found none: true after waiting (one poll; while the track is ahead of the clock;
    // while it lags for sound held up on its way), false when the turn should encode silence
    // instead.
    bool waitForSound();
    // A turn without a sound track: true after waiting while the track is ahead of the wall clock
    // less allowedLagSeconds, false when silence is due.
    bool waitForClock(double allowedLagSeconds = 0.0);
    // Whether the sound has its place by the camera's time stamps (SoundPlacement; told while sound
    // waits, and before the first sound when the pictures have times): then the encoder puts
    // silence in and lets sound go by those, no silence is owed here for pictures made up or a lag
    // that stood, and only a track left kMaxPlacedSoundLagSeconds behind keeps to the clock.
    void setPlacedByTime(bool placed);
    // A sound turn has found sound since the reset.
    bool soundCame() const { return soundCame_; }
    // No sound has come yet, and the first may still come before the track keeps to the clock.
    bool firstSoundMayCome() const;
    // Seconds of silence owed to the sound track and not yet laid down (for tests).
    double silenceOwedSeconds() const { return silenceOwedSeconds_ + standingOwedSeconds_; }
    // Seconds of silence owed so far for lags that stood (for the log).
    double standingSilenceSeconds() const { return standingSilenceSeconds_; }
    // A picture turn found no picture to encode, not even an earlier one.
    void waitForPicture();

    // The first picture has started the clock.
    bool started() const { return startSeconds_.has_value(); }
    int64_t videoPts() const { return nextVideoPts_; }
    int64_t audioSamples() const { return nextAudioSamples_; }

    // The clock (steadySeconds); a test may move it itself.
    virtual double nowSeconds() const;

protected:
    // The waits; a test may count them.
    virtual void sleepMs(int ms);

private:
    // Where the clock is at `seconds`, in picture slots since the first picture.
    double clockSlots(double seconds) const;
    // The next slot is more than kEarlySlots ahead of the clock.
    bool slotsAhead() const;
    // How many samples the sound track with queuedSamples waiting is behind the clock (0 before the
    // first picture).
    double soundLagSamples(int64_t queuedSamples) const;
    // kMaxPlacedSoundLagSeconds while the sound has its place by time stamps (kFirstPlacedSoundLagSeconds
    // while its first sound may still come), else kMaxSoundLagSeconds.
    double maxSoundLagSeconds() const;
    // The sound track with queuedSamples waiting is more than maxSoundLagSeconds() behind the clock.
    bool soundLags(int64_t queuedSamples) const;
    // Seconds the sound track is ahead of the clock (negative when behind).
    double soundAheadSeconds() const;
    // Picture slots made up by repeats, or taken back (a picture left out for coming early).
    void madeUp(int64_t slots);
    // The lag of the dry track, watched for kStandingWindowSeconds at a time.
    void watchStandingLag(double lagSeconds);
    // The track's lag with what waits, watched for kStandingWindowSeconds at a time; its usual lag
    // is the least of this window and the last.
    void watchUsualLag(double lagSeconds);
    double usualLagSeconds() const;

    AVRational videoTimeBase_{1, 30};
    AVRational audioTimeBase_{1, 44100};
    int sampleRate_ = 44100;
    int64_t nextVideoPts_ = 0;     // the next picture slot
    int64_t nextAudioSamples_ = 0; // samples encoded
    int64_t emptySoundPolls_ = 0;  // sound turns in a row that found no sound
    std::optional<double> startSeconds_; // wall clock at the first picture
    int64_t skippedSlots_ = 0;           // picture slots left out
    int64_t earlyPictures_ = 0;          // pictures left out for coming too early
    bool fillingSound_ = false;          // a sound gap is being filled
    // Silence the sound track owes for pictures made up while the feed was late and has not laid
    // down yet; never more than the track lags the clock beyond its usual lag, so it lapses once
    // the held-up sound has come.
    double silenceOwedSeconds_ = 0.0;
    // Silence owed for a lag that stood; never more than the track lags the clock.
    double standingOwedSeconds_ = 0.0;
    std::optional<double> lastSoundSeconds_; // when a sound turn last found sound waiting
    std::optional<double> usualWindowStart_; // the usual lag's watch (nowSeconds)
    double leastLagSeconds_ = 0.0;           // in this window
    std::optional<double> previousLeastLagSeconds_; // in the last window
    std::optional<double> standingWindowStart_; // the dry track's watch (nowSeconds)
    double leastDryLagSeconds_ = 0.0;
    double standingSilenceSeconds_ = 0.0;
    bool silenceRunning_ = true; // no sound yet, or it was taken for gone: silence keeps to the clock
    bool placedByTime_ = false;  // the waiting sound has its place by time stamps: nothing is owed
    bool soundCame_ = false;     // a sound turn has found sound since the reset
};

} // namespace pravelo::media
