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
