#include "media/push/EncoderPacing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pravelo::media;

using pravelo::media::EncoderPacing;
using Turn = EncoderPacing::Turn;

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

// The encoder's loop with a picture always waiting and no sound at all, until the clock reaches
// `until` (or a bound on the turns, which a pacing that never waits would reach). Returns the
// silence chunks encoded.
int runWithoutSound(ClockedPacing &pacing, double until, bool soundOpen = true)
{
    int silence = 0;
    for (int turn = 0; turn < 100'000 && pacing.now < until; ++turn) {
        if (pacing.nextTurn() == Turn::Video) {
            pacing.takeVideoPts();
            continue;
        }
        if (soundOpen ? pacing.waitForSound() : pacing.waitForClock())
            continue;
        pacing.takeAudioPts(1024);
        ++silence;
    }
    return silence;
}

} // namespace

TEST(EncoderPacingTest, TheTrackBehindInStreamTimeGetsTheTurn)
{
    CountingPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    EXPECT_EQ(pacing.nextTurn(), Turn::Video) << "equal times go to the video";
    EXPECT_EQ(pacing.takeVideoPts(), 0);
    EXPECT_EQ(pacing.nextTurn(), Turn::Audio); // 1/30 s of video, no sound yet
    EXPECT_EQ(pacing.takeAudioPts(1024), 0);
    EXPECT_EQ(pacing.nextTurn(), Turn::Audio); // 1024 samples = 23.2 ms < 33.3 ms
    EXPECT_EQ(pacing.takeAudioPts(1024), 1024);
    EXPECT_EQ(pacing.nextTurn(), Turn::Video); // 46.4 ms of sound
    EXPECT_EQ(pacing.videoPts(), 1);
    EXPECT_EQ(pacing.audioSamples(), 2048);

    // Draining: pictures first unless the video is ahead and sound is waiting.
    struct Case {
        bool pictures, sound;
        Turn expected;
    };
    for (const Case &c : {Case{true, true, Turn::Video}, Case{true, false, Turn::Video}, Case{false, true, Turn::Audio}})
        EXPECT_EQ(pacing.drainTurn(c.pictures, c.sound), c.expected) << c.pictures << c.sound;
    pacing.takeVideoPts();
    pacing.takeVideoPts(); // 100 ms of video: ahead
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
    const double start = pacing.now;
    runWithoutSound(pacing, start + 2.0);
    const double soundSeconds = pacing.audioSamples() / 44100.0;
    EXPECT_NEAR(soundSeconds, 2.0, 0.03) << "silence fills two seconds without sound, and no more";
    EXPECT_NEAR(static_cast<double>(pacing.videoPts()), 60.0, 1.0) << "so the pictures keep 30 a second";

    // A late burst of 15 chunks (0.35 s) comes in at once: the track is ahead of the clock now,
    // so no silence is added until the clock has caught up with it.
    for (int chunk = 0; chunk < 15; ++chunk) {
        pacing.soundArrived();
        pacing.takeAudioPts(1024);
    }
    const int64_t afterBurst = pacing.audioSamples();
    EXPECT_EQ(runWithoutSound(pacing, start + 2.3), 0);
    EXPECT_EQ(pacing.audioSamples(), afterBurst);
    runWithoutSound(pacing, start + 3.0);
    EXPECT_NEAR(pacing.audioSamples() / 44100.0, 3.0, 0.03) << "then silence goes on at the clock's pace";
}

TEST(EncoderPacingTest, WithTheSoundClosedThePicturesKeepThirtyASecond)
{
    ClockedPacing pacing;
    pacing.reset({1, 30}, {1, 44100}, 44100);
    EXPECT_FALSE(pacing.waitForClock()) << "before the first picture nothing holds silence back";
    runWithoutSound(pacing, pacing.now + 1.0, false);
    EXPECT_NEAR(static_cast<double>(pacing.videoPts()), 30.0, 1.0);
    EXPECT_NEAR(pacing.audioSamples() / 44100.0, 1.0, 0.03);
}
