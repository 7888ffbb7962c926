#include "media/push/AudioIntake.h"
#include "media/push/EncoderPacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

using namespace pravelo::media;

using pravelo::media::EncoderPacing;
using Turn = EncoderPacing::Turn;
using Step = EncoderPacing::PictureStep;

namespace {

// Counts the waits instead of sleeping.
class CountingPacing : public EncoderPacing {
public:
    std::vector<int> waitsMs;

protected:
    void sleepMs(int ms) override { waitsMs.push_back(ms); }
};

// A clock that moves only when the pacing waits.
class ClockedPacing : public EncoderPacing {
public:
    double now = 100.0;

protected:
    void sleepMs(int ms) override { now += ms / 1000.0; }
    double nowSeconds() const override { return now; }
};

constexpr double kSlot = 1.0 / 30;
constexpr int kChunk = 1024;
constexpr double kChunkSeconds = kChunk / 44100.0;

// What reaches the encoder: the picture and sound chunk arrivals, in seconds after the start (the
// first picture's arrival is 0), and whether the sound is open.
struct Feed {
    std::vector<double> pictures;
    std::vector<double> chunks;
    bool soundOpen = true;
};

// Pictures at `fps` for `seconds`, each moved by up to +-jitterSeconds (a fixed seed).
std::vector<double> camera(double fps, double seconds, double jitterSeconds = 0.0)
{
    std::mt19937 random(76);
    std::uniform_real_distribution<double> jitter(-jitterSeconds, jitterSeconds);
    std::vector<double> at;
    for (int i = 0; i < fps * seconds; ++i)
        at.push_back(i == 0 ? 0.0 : i / fps + jitter(random));
    return at;
}

// Sound chunks from `latency` on, `rate` seconds of sound for each second of the clock.
std::vector<double> sound(double seconds, double latency = 0.0, double rate = 1.0)
{
    std::vector<double> at;
    for (int j = 0; latency + j * kChunkSeconds / rate < seconds; ++j)
        at.push_back(latency + (j + 1) * kChunkSeconds / rate);
    return at;
}

struct Outcome {
    std::vector<int64_t> pictureSlots; // the slots of the camera's pictures, in order
    std::vector<double> placedPictures; // each fed picture's slot in seconds (NaN: not encoded)
    std::vector<double> placedChunks;   // each fed sound chunk's place in seconds (NaN: not encoded)
    std::vector<int64_t> repeatSlots;  // the slots the last picture was shown again in
    int early = 0;                     // pictures left out for coming early
    int overflowed = 0;                // pictures the full queue let go
    int soundOverflowed = 0;           // sound chunks the full intake let go
    int silence = 0;                   // silent chunks
    int silenceAfterSound = 0;         // silent chunks once sound had come
};

// The encoder's worker loop as QVEncoder runs it, on the pacing's clock, fed from `feed` (times
// after the origin, the clock's moment when the worker is made) through bounded queues like the
// encoder's (11 pictures, AudioIntake's room for sound chunks): encoding a picture takes pictureSeconds (8 ms unless
// said otherwise), a sound chunk 1 ms.
class Worker {
public:
    Worker(ClockedPacing &pacing, Feed feed, double pictureSeconds = 0.008)
        : pacing_(pacing), feed_(std::move(feed)), origin_(pacing.now), pictureSeconds_(pictureSeconds)
    {
        out_.placedPictures.assign(feed_.pictures.size(), std::numeric_limits<double>::quiet_NaN());
        out_.placedChunks.assign(feed_.chunks.size(), std::numeric_limits<double>::quiet_NaN());
    }

    // Runs the loop until `seconds` after the origin; what came of it so far.
    const Outcome &runUntil(double seconds)
    {
        while (pacing_.now < origin_ + seconds)
            turn();
        return out_;
    }
    double origin() const { return origin_; }

private:
    void arrive()
    {
        for (; nextPicture_ < feed_.pictures.size() && origin_ + feed_.pictures[nextPicture_] <= pacing_.now;
             ++nextPicture_) {
            pictures_.push_back(nextPicture_);
            if (pictures_.size() > 11) {
                pictures_.pop_front();
                ++out_.overflowed;
            }
        }
        for (; nextChunk_ < feed_.chunks.size() && origin_ + feed_.chunks[nextChunk_] <= pacing_.now; ++nextChunk_)
            if (++chunks_ > AudioIntake::kMaxQueuedChunks) {
                chunks_ = AudioIntake::kMaxQueuedChunks;
                ++out_.soundOverflowed;
            }
    }

    void turn()
    {
        arrive();
        if (pacing_.nextTurn(static_cast<int>(pictures_.size()), static_cast<int64_t>(chunks_) * kChunk) ==
            Turn::Video) {
            const std::optional<double> next =
                pictures_.empty() ? std::nullopt : std::optional(origin_ + feed_.pictures[pictures_.front()]);
            switch (pacing_.pictureStep(next, static_cast<int>(pictures_.size()), !out_.pictureSlots.empty())) {
            case Step::Take:
                out_.pictureSlots.push_back(pacing_.takePictureSlot(*next));
                out_.placedPictures[pictures_.front()] = static_cast<double>(out_.pictureSlots.back()) * kSlot;
                pictures_.pop_front();
                pacing_.now += pictureSeconds_;
                break;
            case Step::Repeat:
                out_.repeatSlots.push_back(pacing_.takeRepeatSlot(next.value_or(pacing_.now), static_cast<int64_t>(chunks_) * kChunk));
                pacing_.now += pictureSeconds_;
                break;
            case Step::LeaveOut:
                pacing_.leaveOutEarly();
                pictures_.pop_front();
                ++out_.early;
                break;
            case Step::Wait:
                pacing_.waitForPicture();
                break;
            }
            return;
        }
        if (feed_.soundOpen) {
            const bool behind = pacing_.soundIsBehind(static_cast<int64_t>(chunks_) * kChunk, kChunk);
            if (!behind && chunks_ > 0) {
                out_.placedChunks[nextChunk_ - static_cast<size_t>(chunks_)] =
                    static_cast<double>(pacing_.takeAudioPts(kChunk)) / 44100.0;
                --chunks_;
                pacing_.soundArrived();
                pacing_.now += 0.001;
                return;
            }
            if (!behind && pacing_.waitForSound())
                return;
        } else if (pacing_.waitForClock()) {
            return;
        }
        pacing_.takeAudioPts(kChunk);
        ++out_.silence;
        if (nextChunk_ > static_cast<size_t>(chunks_))
            ++out_.silenceAfterSound;
    }

    ClockedPacing &pacing_;
    const Feed feed_;
    const double origin_;
    const double pictureSeconds_;
    std::deque<size_t> pictures_; // indices into feed_.pictures
    size_t nextPicture_ = 0;
    size_t nextChunk_ = 0;
    int chunks_ = 0;
    Outcome out_;
};

// Where the moment contentSeconds of what was fed sits in the output, its sound's place less its
// picture's, in seconds; pictureContent and chunkContent give each fed picture's and chunk's moment
// (a chunk's first sample). NaN when either has not been encoded.
double lipOffsetSeconds(const Outcome &out, const std::vector<double> &pictureContent,
                        const std::vector<double> &chunkContent, double contentSeconds)
{
    const auto placed = [contentSeconds](const std::vector<double> &content, const std::vector<double> &at) {
        for (size_t i = content.size(); i-- > 0;)
            if (content[i] <= contentSeconds && !std::isnan(at[i]))
                return at[i] + (contentSeconds - content[i]);
        return std::numeric_limits<double>::quiet_NaN();
    };
    return placed(chunkContent, out.placedChunks) - placed(pictureContent, out.placedPictures);
}

// Slots first to first + count - 1, in order.
std::vector<int64_t> slotsFrom(int64_t first, size_t count)
{
    std::vector<int64_t> run(count);
    for (size_t i = 0; i < count; ++i)
        run[i] = first + static_cast<int64_t>(i);
    return run;
}

} // namespace

TEST(EncoderPacingTest, PicturesGoFirstAndTheSoundFollowsUpToThePictures)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    EXPECT_EQ(pacing.nextTurn(0, 1024), Turn::Video) << "nothing before the first picture";
    EXPECT_EQ(pacing.takePictureSlot(pacing.now), 0);
    EXPECT_EQ(pacing.nextTurn(0, 0), Turn::Audio); // 1/30 s of video, no sound yet
    EXPECT_EQ(pacing.nextTurn(1, 0), Turn::Video) << "a waiting picture never waits for the sound";
    EXPECT_EQ(pacing.nextTurn(1, 1024), Turn::Audio) << "sound behind the pictures goes before the next one";
    EXPECT_EQ(pacing.takeAudioPts(1024), 0);
    EXPECT_EQ(pacing.nextTurn(0, 0), Turn::Audio); // 1024 samples = 23.2 ms < 33.3 ms
    EXPECT_EQ(pacing.takeAudioPts(1024), 1024);
    EXPECT_EQ(pacing.nextTurn(0, 1024), Turn::Video) << "the sound has reached the pictures";
    EXPECT_EQ(pacing.nextTurn(1, 1024), Turn::Video);
    EXPECT_FALSE(pacing.repeatDue(pacing.now));
    EXPECT_FALSE(pacing.repeatDue(pacing.now + 2.4 * kSlot));
    EXPECT_TRUE(pacing.repeatDue(pacing.now + 2.6 * kSlot)) << "slot 1 is more than 1.5 slots overdue";

    // Draining: pictures first unless the video is ahead and sound is waiting.
    struct Case {
        bool pictures, sound;
        Turn expected;
    };
    for (const Case &c : {Case{true, true, Turn::Video}, Case{true, false, Turn::Video}, Case{false, true, Turn::Audio}})
        EXPECT_EQ(pacing.drainTurn(c.pictures, c.sound), c.expected) << c.pictures << c.sound;
    pacing.takeRepeatSlot(pacing.now, 0);
    pacing.takeRepeatSlot(pacing.now, 0); // 100 ms of video: ahead
    EXPECT_EQ(pacing.drainTurn(true, true), Turn::Audio);
    EXPECT_EQ(pacing.drainTurn(true, false), Turn::Video);
}

TEST(EncoderPacingTest, ThreeEmptySoundPollsThenSilenceUntilSoundReturns)
{
    CountingPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    EXPECT_TRUE(pacing.waitForSound());
    EXPECT_TRUE(pacing.waitForSound());
    EXPECT_TRUE(pacing.waitForSound());
    EXPECT_FALSE(pacing.waitForSound());
    EXPECT_FALSE(pacing.waitForSound()) << "silence stays until sound arrives";
    EXPECT_EQ(pacing.waitsMs, (std::vector<int>{22, 22, 22}));
    pacing.soundArrived();
    EXPECT_TRUE(pacing.waitForSound());
    pacing.waitForPicture();
    EXPECT_EQ(pacing.waitsMs, (std::vector<int>{22, 22, 22, 22, 1}));
}

TEST(EncoderPacingTest, SilenceKeepsToTheWallClockAndLateSoundIsNotCoveredTwice)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    Worker worker(pacing, {camera(30, 3.0), {}});
    const Outcome &out = worker.runUntil(2.0);
    EXPECT_NEAR(pacing.audioSamples() / 44100.0, 2.0, 0.03) << "silence fills two seconds without sound, and no more";
    EXPECT_NEAR(static_cast<double>(out.pictureSlots.size()), 60.0, 1.0) << "while the pictures keep 30 a second";

    // A late burst of 15 chunks (0.35 s) comes in at once: the track is ahead of the clock now,
    // so no silence is added until the clock has caught up with it.
    for (int chunk = 0; chunk < 15; ++chunk) {
        pacing.soundArrived();
        pacing.takeAudioPts(kChunk);
    }
    const int silenceBefore = out.silence;
    const int64_t afterBurst = pacing.audioSamples();
    worker.runUntil(2.3);
    EXPECT_EQ(out.silence, silenceBefore);
    EXPECT_EQ(pacing.audioSamples(), afterBurst);
    worker.runUntil(3.0);
    EXPECT_NEAR(pacing.audioSamples() / 44100.0, 3.0, 0.03) << "then silence goes on at the clock's pace";
    EXPECT_EQ(out.pictureSlots, slotsFrom(0, 90));
}

TEST(EncoderPacingTest, WithTheSoundClosedThePicturesKeepThirtyASecond)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    EXPECT_FALSE(pacing.waitForClock()) << "before the first picture nothing holds silence back";
    Worker worker(pacing, {camera(30, 1.0), {}, false});
    const Outcome &out = worker.runUntil(1.0);
    EXPECT_EQ(out.pictureSlots, slotsFrom(0, 30));
    EXPECT_NEAR(pacing.audioSamples() / 44100.0, 1.0, 0.03);
}

// A camera at the output's rate whose pictures jitter, beside sound that comes late or falls short
// of the clock (filled with silence): every picture has a slot of its own, in order, and none is
// shown twice or let go. (Pictures used to wait for the sound's time line, which the silence keeps
// up to 0.3 s behind the clock; they fell more than a quarter second behind, skipped slots, and
// the full queue let a quarter of them go.)
TEST(EncoderPacingTest, EveryPictureOfAJitteryCameraAtTheOutputRateHasASlotOfItsOwn)
{
    struct Case {
        double jitterSeconds, soundLatency, soundRate;
    };
    for (const Case &c : {Case{0.0, 0.0, 1.0}, Case{0.012, 0.0, 1.0}, Case{0.012, 0.35, 1.0}, Case{0.012, 0.35, 0.72},
                          Case{0.025, 0.1, 0.72}}) {
        SCOPED_TRACE(::testing::Message() << "jitter " << c.jitterSeconds << " s, sound after " << c.soundLatency
                                          << " s at " << c.soundRate);
        ClockedPacing pacing;
        pacing.reset({1, 30}, {1, 44100}, 44100);
        Worker worker(pacing, {camera(30, 10.0, c.jitterSeconds), sound(10.0, c.soundLatency, c.soundRate)});
        const Outcome &out = worker.runUntil(10.04); // before slot 300 is overdue
        EXPECT_EQ(out.pictureSlots, slotsFrom(0, 300));
        EXPECT_TRUE(out.repeatSlots.empty()) << out.repeatSlots.size();
        EXPECT_EQ(out.early + out.overflowed, 0);
        EXPECT_EQ(pacing.skippedSlots(), 0);
        EXPECT_NEAR(pacing.audioSamples() / 44100.0, 10.0, 0.35) << "the sound keeps to the clock";
    }
}

// A worker slower than the pictures (45 ms for each against a slot of 33 ms) always finds one
// waiting. The sound still takes its turns beside them: all of it is encoded, none is let go or
// replaced by silence, and both time lines keep to the clock (the pictures' by leaving out what
// the worker cannot encode). (The pictures used to go whenever one waited, and the sound was let
// go unencoded until the camera stopped.)
TEST(EncoderPacingTest, AWorkerSlowerThanThePicturesStillLaysAllTheSoundDown)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    Worker worker(pacing, {camera(30, 10.0), sound(10.0)}, 0.045);
    const Outcome &out = worker.runUntil(10.0);
    EXPECT_EQ(out.soundOverflowed, 0);
    EXPECT_EQ(out.silence, 0);
    // The pictures' time line trails the clock by what the pictures that wait took to come (the
    // queue's 11 and the one under way), and the sound's keeps up with it.
    const double pictureSeconds = static_cast<double>(pacing.videoPts()) * kSlot;
    EXPECT_NEAR(pictureSeconds, 10.0, 0.6);
    EXPECT_NEAR(pacing.audioSamples() / 44100.0, pictureSeconds, 2 * kChunkSeconds);
    EXPECT_LT(out.pictureSlots.size(), 240u) << "the worker cannot encode every picture";
}

// A camera a little slower or faster than the output, with jitter: five minutes repeat or lose no
// more pictures than the rates differ by (9), a faster camera's pictures run at most a few slots
// ahead before one is left out, and the time line stays on the clock.
TEST(EncoderPacingTest, ACameraOffTheOutputRateRepeatsOrLosesOnlyTheDifference)
{
    struct Case {
        double fps;
        bool repeats;
        int atLeast;
    };
    for (const Case &c : {Case{29.97, true, 7}, Case{30.03, false, 1}}) {
        SCOPED_TRACE(c.fps);
        ClockedPacing pacing;
        pacing.reset({1, 30}, {1, 44100}, 44100);
        Worker worker(pacing, {camera(c.fps, 300.0, 0.01), sound(300.0)});
        const Outcome &out = worker.runUntil(300.0);
        const int differing = c.repeats ? static_cast<int>(out.repeatSlots.size()) : out.early;
        EXPECT_GE(differing, c.atLeast);
        EXPECT_LE(differing, 9);
        EXPECT_EQ(c.repeats ? out.early : static_cast<int>(out.repeatSlots.size()), 0);
        EXPECT_EQ(out.overflowed, 0);
        EXPECT_EQ(pacing.skippedSlots(), 0);
        EXPECT_NEAR(static_cast<double>(pacing.videoPts()) * kSlot, pacing.now - worker.origin(),
                    (EncoderPacing::kEarlySlots + EncoderPacing::kMaxEarlyPictures + 1) * kSlot);
    }
}

// A camera that stops for a second: the last picture fills each slot meanwhile, and the camera's
// pictures go on from the slot of their moment.
TEST(EncoderPacingTest, AStalledCameraLeavesItsLastPictureInEachSlot)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    std::vector<double> pictures = camera(30, 1.0, 0.01);
    for (double at : camera(30, 1.0, 0.01))
        pictures.push_back(2.0 + at);
    Worker worker(pacing, {pictures, sound(3.0)});
    const Outcome &out = worker.runUntil(2.99);
    EXPECT_NEAR(static_cast<double>(out.repeatSlots.size()), 30.0, 1.0);
    ASSERT_EQ(out.pictureSlots.size(), 60u);
    EXPECT_EQ(std::vector<int64_t>(out.pictureSlots.begin() + 30, out.pictureSlots.end()),
              slotsFrom(out.pictureSlots[30], 30));
    EXPECT_NEAR(static_cast<double>(out.pictureSlots[30]), 60.0, 1.0) << "the camera's return at 2 s";
    EXPECT_EQ(static_cast<size_t>(pacing.videoPts()), out.pictureSlots.size() + out.repeatSlots.size())
        << "no slot left out";
}

// A worker that was busy: a short while costs nothing (the repeats catch up), a long one leaves
// the missed slots out; a picture that comes after its slot by more than the allowed lateness takes
// a later slot. Pictures wait while the slots run more than two ahead of the clock, and beyond six
// waiting the oldest is left out.
TEST(EncoderPacingTest, AStalledWorkerLeavesOnlyTheSlotsOfALongStallOut)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    const double start = pacing.now;
    ASSERT_EQ(pacing.takePictureSlot(start), 0);
    struct Case {
        double atSeconds;
        bool picture; // a picture that arrived then, else a repeat at that moment
        int64_t expectedSlot;
        int64_t skipped;
    };
    for (const Case &c : {Case{0.15, false, 1, 0},  // 3.5 slots behind: repeated into
                          Case{2.0, false, 59, 57}, // slot 60 of the clock: 58 behind, back to 1 late
                          Case{2.1, true, 62, 2}}) { // slot 63 of the clock: 3 slots late
        const int64_t skippedBefore = pacing.skippedSlots();
        const double at = start + c.atSeconds;
        EXPECT_EQ(c.picture ? pacing.takePictureSlot(at) : pacing.takeRepeatSlot(at, 0), c.expectedSlot) << c.atSeconds;
        EXPECT_EQ(pacing.skippedSlots() - skippedBefore, c.skipped) << c.atSeconds;
    }
    pacing.now = start + 2.0; // slot 60 of the clock, 3 behind the next slot (63)
    EXPECT_EQ(pacing.pictureStep(pacing.now, 1, true), Step::Wait);
    EXPECT_EQ(pacing.pictureStep(pacing.now, 7, true), Step::LeaveOut);
    EXPECT_EQ(pacing.pictureStep(std::nullopt, 0, true), Step::Wait);
    pacing.now = start + 2.05; // 1.5 behind
    EXPECT_EQ(pacing.pictureStep(pacing.now, 1, true), Step::Take);
}

// Pictures with the camera's time keep the offset from it that the first one set: moments the
// camera's pictures skip (a hub that let late pictures go after a stall) are filled with the
// picture before them, so the sound placed by that offset stays where it was. Only a late picture,
// a jump of the camera's time, a picture left out for coming early or one without a time move it.
TEST(EncoderPacingTest, PicturesWithTheCamerasTimeKeepItsSpacingThroughSkippedMoments)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    const double start = pacing.now;
    struct Case {
        const char *what;
        double arrivalSlots;             // when it arrived, in slots after the first picture
        std::optional<double> frame;     // the camera's time, in its pictures (a 30th of a second)
        bool leftOutBefore;              // a waiting picture was left out for coming early
        int64_t pts;
        int64_t repeats;
    };
    const double first = 150.0; // the camera's time of the first picture, 5 s
    for (const Case &c : {
             Case{"the first picture starts the clock", 0.0, first, false, 0, 0},
             Case{"the next moment, the next slot", 1.0, first + 1, false, 1, 0},
             Case{"four moments skipped: the last picture fills their slots", 5.0, first + 6, false, 6, 4},
             Case{"a late picture whose slot is filled takes the next one", 7.0, first + 6.2, false, 7, 0},
             Case{"the offset moved one later with it", 8.0, first + 7.2, false, 8, 0},
             Case{"a jump of the camera's time starts the offset again", 9.0, first + 100, false, 9, 0},
             Case{"a picture left out for coming early: the next takes its slot", 10.0, first + 102, true, 10, 0},
             Case{"a picture without a time takes the next slot", 11.0, std::nullopt, false, 11, 0},
             Case{"and keeps the offset", 12.0, first + 104, false, 12, 0},
             Case{"one far ahead of its arrival (those after a stale picture) takes the next slot", 13.0, first + 114,
                  false, 13, 0},
             Case{"a late picture after skipped moments: the slots gone by stay empty", 22.0, first + 121, false, 21, 0},
         }) {
        if (c.leftOutBefore)
            pacing.leaveOutEarly();
        const std::optional<double> source =
            c.frame ? std::optional<double>(*c.frame * kSlot) : std::optional<double>();
        const EncoderPacing::PictureSlot taken = pacing.takePictureSlot(start + c.arrivalSlots * kSlot, source);
        EXPECT_EQ(taken.pts, c.pts) << c.what;
        EXPECT_EQ(taken.repeats, c.repeats) << c.what;
    }
}

// The hub's media thread held up: the pictures waiting in the encoder had led the clock; the last
// one is shown again through the stall, and the first picture after it, whose moments between the
// hub let go, waits for its own slot and takes it after the repeats, in the camera's spacing.
TEST(EncoderPacingTest, APictureAfterAStallUpstreamWaitsForItsOwnSlot)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    const double start = pacing.now;
    const double first = 150.0;
    ASSERT_EQ(pacing.takePictureSlot(start, first * kSlot).pts, 0);
    for (int k = 1; k <= 3; ++k) // a heap of pictures at once: each leads the clock by one more slot
        ASSERT_EQ(pacing.takePictureSlot(start, (first + k) * kSlot).pts, k);
    EXPECT_EQ(pacing.takeRepeatSlot(start + 5.6 * kSlot, 0), 4);
    EXPECT_EQ(pacing.takeRepeatSlot(start + 6.6 * kSlot, 0), 5);

    const double arrival = start + 7.0 * kSlot;
    pacing.now = arrival;
    EXPECT_EQ(pacing.pictureStep(arrival, 1, true, (first + 10) * kSlot), Step::Wait) << "three slots ahead";
    pacing.now = start + 8.5 * kSlot;
    EXPECT_EQ(pacing.pictureStep(arrival, 1, true, (first + 10) * kSlot), Step::Take);
    const EncoderPacing::PictureSlot taken = pacing.takePictureSlot(arrival, (first + 10) * kSlot);
    EXPECT_EQ(taken.pts, 10);
    EXPECT_EQ(taken.repeats, 4);
}

TEST(EncoderPacingTest, SoundLostInAStallIsFilledUpToTheClockWithWhatWaits)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    EXPECT_FALSE(pacing.soundIsBehind(0, 1024)) << "no clock before the first picture";
    pacing.takePictureSlot(pacing.now);
    pacing.now += 0.25;
    EXPECT_FALSE(pacing.soundIsBehind(0, 1024)) << "a quarter second is within a mixer's jitter";

    // A one-second stall; ten chunks waited through it: silence fills the gap before them, until the
    // track and what waits reach the clock within one chunk, and not beyond.
    pacing.now += 0.75;
    const int64_t waiting = 10 * 1024;
    int silence = 0;
    while (pacing.soundIsBehind(waiting, 1024)) {
        pacing.takeAudioPts(1024);
        ++silence;
    }
    const double lagSeconds = 1.0 - static_cast<double>(pacing.audioSamples() + waiting) / 44100.0;
    EXPECT_GE(lagSeconds, 0.0);
    EXPECT_LT(lagSeconds, 1024 / 44100.0);
    EXPECT_EQ(silence, 33);
}


// A mixer hands its sound over in batches of five chunks, and on a busy machine a batch can be held
// up for a quarter second while the pictures keep coming on time. The held-up sound is waited for:
// no silence once sound has come, none of it let go, and every chunk keeps its place beside its
// pictures. (Silence used to stand in after three empty polls; the held-up sound then came after
// it, a gap in the sound and the sound late beside its pictures until the trim let as much go.)
TEST(EncoderPacingTest, SoundHeldUpOnItsWayWhileThePicturesComeIsWaitedFor)
{
    constexpr double kBatch = 5 * kChunkSeconds;
    const std::vector<std::pair<double, double>> heldUp{{2.0, 2.2}, {5.0, 5.25}, {7.5, 7.78}};
    std::vector<double> batches, chunkContent;
    for (int j = 0; 0.1 + (j / 5 + 1) * kBatch < 10.0; ++j) {
        double at = 0.1 + (j / 5 + 1) * kBatch;
        for (const auto &[from, until] : heldUp)
            at = at >= from && at < until ? until : at;
        batches.push_back(at);
        chunkContent.push_back(j * kChunkSeconds);
    }
    const std::vector<double> pictureContent = camera(30, 10.0);
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    Worker worker(pacing, {camera(30, 10.0, 0.005), batches});
    const Outcome &out = worker.runUntil(10.02);
    EXPECT_EQ(out.pictureSlots, slotsFrom(0, 300));
    EXPECT_EQ(out.silenceAfterSound, 0);
    EXPECT_EQ(out.soundOverflowed, 0);
    const double offset = lipOffsetSeconds(out, pictureContent, chunkContent, 1.0);
    ASSERT_FALSE(std::isnan(offset));
    for (double moment : {2.1, 5.1, 7.6, 9.5})
        EXPECT_NEAR(lipOffsetSeconds(out, pictureContent, chunkContent, moment), offset, 0.01) << moment;
}

// The whole feed stops for a second (what the camera would have sent meanwhile never comes), or
// falls behind the clock by a tenth (every picture and chunk later than the one before): the
// pictures are made up to keep the clock, and the sound gets as much silence, so it stays beside
// its pictures. (Waiting for the sound whenever pictures had come let it run up to 0.3 s ahead of
// them when the feed fell behind.)
TEST(EncoderPacingTest, AFeedThatStallsOrFallsBehindKeepsItsSoundBesideItsPictures)
{
    struct Case {
        const char *name;
        double rate;          // of the feed against the clock
        double stallSeconds;  // the whole feed stops at 1.5 s for this long
    };
    for (const Case &c : {Case{"stall", 1.0, 1.0}, Case{"behind", 0.9, 0.0}}) {
        SCOPED_TRACE(c.name);
        std::vector<double> pictures, pictureContent, chunks, chunkContent;
        const auto arrival = [&c](double content) {
            return content < 1.5 ? content / c.rate : (content + c.stallSeconds) / c.rate;
        };
        const std::vector<double> jittered = camera(30, 9.0, 0.005);
        for (size_t i = 0; i < jittered.size(); ++i)
            if (i / 30.0 < 1.5 || i / 30.0 >= 1.5 + c.stallSeconds) {
                pictureContent.push_back(i / 30.0);
                pictures.push_back(arrival(i / 30.0) + (jittered[i] - i / 30.0));
            }
        for (int j = 0; j * kChunkSeconds < 9.0; ++j)
            if (j * kChunkSeconds < 1.5 || j * kChunkSeconds >= 1.5 + c.stallSeconds) {
                chunkContent.push_back(j * kChunkSeconds);
                chunks.push_back(arrival((j + 1) * kChunkSeconds) + 0.02);
            }
        ClockedPacing pacing;
        pacing.reset({1, 30}, {1, 44100}, 44100);
        Worker worker(pacing, {pictures, chunks});
        const Outcome &out = worker.runUntil(9.0);
        const double before = lipOffsetSeconds(out, pictureContent, chunkContent, 1.0);
        const double after = lipOffsetSeconds(out, pictureContent, chunkContent, 7.0);
        ASSERT_FALSE(std::isnan(before) || std::isnan(after));
        EXPECT_NEAR(after, before, 0.045) << "sound minus picture: " << before << " s, then " << after << " s";
        EXPECT_GT(out.silenceAfterSound * kChunkSeconds, 0.5) << "silence stood in for what never came";
    }
}

// The feed hiccups for a tenth of a second (the hub's pictures of that while are gone, its sound is
// only held up and then comes in a heap, as when the camera's stream pauses on a busy network): the
// pictures' slots are filled by repeats, and the sound, whole, needs no silence to stay beside its
// pictures. (Silence used to be owed for every repeat made while no sound waited; the heap then came
// after it, a hole in the sound and as much let go later to bring the sound back.)
TEST(EncoderPacingTest, SoundHeldUpWithPicturesLostUpstreamNeedsNoSilence)
{
    constexpr double kHiccupAt = 3.0, kHiccupSeconds = 0.12;
    std::vector<double> pictures, pictureContent, chunks, chunkContent;
    const std::vector<double> jittered = camera(30, 8.0, 0.003);
    for (size_t i = 0; i < jittered.size(); ++i)
        if (i / 30.0 < kHiccupAt || i / 30.0 >= kHiccupAt + kHiccupSeconds) {
            pictureContent.push_back(i / 30.0);
            pictures.push_back(jittered[i]);
        }
    for (int j = 0; j * kChunkSeconds < 8.0; ++j) {
        const double made = (j + 1) * kChunkSeconds + 0.02;
        chunkContent.push_back(j * kChunkSeconds);
        chunks.push_back(made >= kHiccupAt && made < kHiccupAt + kHiccupSeconds ? kHiccupAt + kHiccupSeconds + 0.005
                                                                                : made);
    }
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    Worker worker(pacing, {pictures, chunks});
    const Outcome &out = worker.runUntil(8.0);
    EXPECT_GE(out.repeatSlots.size(), 2u);
    EXPECT_EQ(out.silenceAfterSound, 0);
    EXPECT_EQ(out.soundOverflowed, 0);
    const double before = lipOffsetSeconds(out, pictureContent, chunkContent, 2.0);
    const double after = lipOffsetSeconds(out, pictureContent, chunkContent, 6.0);
    ASSERT_FALSE(std::isnan(before) || std::isnan(after));
    // Within the lateness a picture may have and still take the next slot.
    EXPECT_NEAR(after, before, EncoderPacing::kLateSlots * kSlot)
        << "sound minus picture: " << before << " s, then " << after << " s";
}

// A quarter second of a camera's sound is lost on its way (the pictures and the rest of the sound
// come on time). Waiting would leave every later chunk that much before its picture; the lag stands
// with nothing waiting, so after a while as much silence goes in and the sound is back beside its
// pictures.
TEST(EncoderPacingTest, SoundLostOnItsWayIsMadeUpWithSilenceOnceItsLagStands)
{
    std::vector<double> chunks, chunkContent;
    for (int j = 0; j * kChunkSeconds < 10.0; ++j)
        if (j * kChunkSeconds < 3.0 || j * kChunkSeconds >= 3.25) {
            chunkContent.push_back(j * kChunkSeconds);
            chunks.push_back((j + 1) * kChunkSeconds + 0.02);
        }
    const std::vector<double> pictureContent = camera(30, 10.0);
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    Worker worker(pacing, {camera(30, 10.0, 0.005), chunks});
    const Outcome &out = worker.runUntil(10.0);
    const double before = lipOffsetSeconds(out, pictureContent, chunkContent, 2.0);
    const double after = lipOffsetSeconds(out, pictureContent, chunkContent, 9.0);
    ASSERT_FALSE(std::isnan(before) || std::isnan(after));
    EXPECT_NEAR(after, before, 1.5 * kChunkSeconds) << "sound minus picture: " << before << " s, then " << after << " s";
    EXPECT_NEAR(out.silenceAfterSound * kChunkSeconds, 0.25, 2 * kChunkSeconds);
    EXPECT_EQ(out.soundOverflowed, 0);
}
