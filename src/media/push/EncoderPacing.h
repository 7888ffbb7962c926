#pragma once
// The encoder's turn-taking and time stamps: both tracks keep to the wall clock since the first
// picture, so a file or a push lasts as long as the time it covers, whatever stalls on the way.
//
// Pictures (pictureStep): each takes the slot after the last one (takePictureSlot), so a camera at
// the output's rate keeps every picture however its arrivals jitter or the worker is busy. A
// picture with the camera's time keeps the spacing that time gives from the pictures before it:
// where the camera's pictures skip moments (a hub that let late pictures go after a stall), the
// last picture fills the slots between, up to kMaxFilledGapSeconds, so the output's time stays the
// camera's time plus one offset and the sound placed by it (SoundPlacement) neither jumps ahead nor
// falls back. Pictures more than kEarlySlots ahead of the clock wait (beyond kMaxEarlyPictures the
// oldest is left out); one kLateSlots late takes a later slot; a slot overdue by kLateSlots repeats
// the last picture; a worker back from a stall longer than kMaxPictureLagSeconds skips the missed
// slots. Only those (a late picture, one left out, a camera's time that jumps) move the offset.
//
// Sound is counted in samples and never holds a picture up: it is served up to the pictures' time
// line, and before a picture when it lags them, so a slow worker still lays it beside them.
// Silence stands in for sound that is missing, never for sound that is only late (soundIsBehind):
// for pictures made up while the feed was late, once its sound came or none came for
// kHeldUpSoundSeconds; for a lag that stands for kStandingWindowSeconds; and for a track
// kMaxSoundLagSeconds behind. The track never runs ahead of the clock (waitForClock). The first
// sound is preceded by silence up to its arrival unless it is placed by time stamps
// (setPlacedByTime, kFirstSoundWindowSeconds). A sound turn without sound polls kSoundPolls times.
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
    // The longest run of a camera's missing moments the last picture fills; a longer one starts
    // the pictures' offset from the camera's time again.
    static constexpr double kMaxFilledGapSeconds = 1.0;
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
    // nextArrival (none when none waits) with the camera's time nextSourceSeconds (none without
    // one), with or without a last picture to show again.
    enum class PictureStep { Take, Repeat, LeaveOut, Wait };
    PictureStep pictureStep(std::optional<double> nextArrival, int waiting, bool haveLast,
                            std::optional<double> nextSourceSeconds = std::nullopt) const;

    // The worker loop's choice, with picturesWaiting pictures and soundSamplesWaiting samples of
    // sound waiting: the sound while it is behind the pictures' time line and either some waits or
    // the clock has left it more than kMaxSoundLagSeconds behind; else the pictures while one can
    // go, a repeat is due now or none has come yet; otherwise the sound, unless it has reached the
    // pictures' time line.
    Turn nextTurn(int picturesWaiting, int64_t soundSamplesWaiting) const;
    // The drain's choice: pictures first unless the video is ahead and sound is waiting.
    Turn drainTurn(bool picturesWaiting, bool soundWaiting) const;
    bool videoIsAhead() const;

    // The slot of a picture, and how many slots right before it the last picture fills again.
    struct PictureSlot {
        int64_t pts = 0;
        int64_t repeats = 0;
    };
    // The slot of a picture that arrived at arrivalSeconds (steadySeconds) with the camera's time
    // sourceSeconds (none without one); the first one starts the clock at 0.
    PictureSlot takePictureSlot(double arrivalSeconds, std::optional<double> sourceSeconds);
    int64_t takePictureSlot(double arrivalSeconds) { return takePictureSlot(arrivalSeconds, std::nullopt).pts; }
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
    // The slot `slot` (by default the next one) is more than kEarlySlots ahead of the clock.
    bool slotsAhead() const { return slotsAhead(nextVideoPts_); }
    bool slotsAhead(int64_t slot) const;
    // The slot a picture of the camera's time sourceSeconds, arrived at arrivalSeconds, belongs in
    // by the offset of the pictures before it: the next slot, or one up to kMaxFilledGapSeconds
    // after it that leads its arrival by no more than kEarlySlots beyond what the last picture's
    // slot led its own (the pictures that wait keep their lead through a stall upstream). The next
    // slot when that time is earlier (a late picture), further ahead (a jump, pictures after a
    // stale one) or unknown.
    int64_t cameraSlot(std::optional<double> sourceSeconds, double arrivalSeconds) const;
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
    std::optional<double> sourceOffsetSlots_; // slot less the camera's time in slots, of the last picture
    double leadSlots_ = 0.0;                  // how far the last picture's slot led its arrival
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
