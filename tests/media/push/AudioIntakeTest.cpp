#include "media/push/AudioIntake.h"
#include "support/SyntheticMedia.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pravelo::media;

using pravelo::media::AudioIntake;

TEST(AudioIntakeTest, CutsWholeChunksAndKeepsTheLastOneUntilMoreSoundArrives)
{
    AudioIntake intake;
    // Exactly two chunks' worth: only the first is cut, the second waits for more sound.
    pravelo::media::AVFramePtr sound = pravelo::synth::tone(2 * AudioIntake::kFrameSize, 0);
    EXPECT_EQ(intake.push(sound.get()), "");
    ASSERT_EQ(intake.queued(), 1);
    std::unique_ptr<QVPcmChunk> chunk = intake.pop();
    ASSERT_TRUE(chunk);
    ASSERT_EQ(chunk->size, 4096);
    EXPECT_EQ(std::memcmp(chunk->data.data(), sound->data[0], 4096), 0);
    EXPECT_EQ(intake.pop(), nullptr);
    pravelo::media::AVFramePtr more = pravelo::synth::tone(1, 2 * AudioIntake::kFrameSize);
    intake.push(more.get());
    ASSERT_EQ(intake.queued(), 1);
    EXPECT_EQ(std::memcmp(intake.pop()->data.data(), sound->data[0] + 4096, 4096), 0);
}

TEST(AudioIntakeTest, AFullQueueDropsItsOldestChunk)
{
    AudioIntake intake;
    pravelo::media::AVFramePtr sound = pravelo::synth::tone((AudioIntake::kMaxQueuedChunks + 2) * AudioIntake::kFrameSize, 0);
    intake.push(sound.get());
    ASSERT_EQ(intake.queued(), AudioIntake::kMaxQueuedChunks);
    // Chunks 0..21 were cut; the oldest one went, so the queue starts at chunk 1.
    EXPECT_EQ(std::memcmp(intake.pop()->data.data(), sound->data[0] + 4096, 4096), 0);
    intake.clear();
    EXPECT_EQ(intake.queued(), 0);
}

TEST(AudioIntakeTest, ConvertsOtherFormatsAndReportsOneDropPerRun)
{
    AudioIntake intake;
    // 48 kHz mono float becomes 44.1 kHz stereo 16-bit: 4800 samples give about 4410 (less the
    // converter's delay), more than three chunks.
    pravelo::media::AVFramePtr mono = pravelo::media::makeFrame();
    mono->format = AV_SAMPLE_FMT_FLT;
    mono->sample_rate = 48000;
    mono->nb_samples = 4800;
    av_channel_layout_default(&mono->ch_layout, 1);
    ASSERT_GE(av_frame_get_buffer(mono.get(), 0), 0);
    std::memset(mono->data[0], 0, 4800 * sizeof(float));
    EXPECT_EQ(intake.push(mono.get()), "");
    EXPECT_GE(intake.queued(), 3);

    pravelo::media::AVFramePtr noRate = pravelo::synth::tone(256, 0);
    noRate->sample_rate = 0;
    EXPECT_NE(intake.push(noRate.get()), "");
    EXPECT_EQ(intake.push(noRate.get()), "") << "one report per run of unusable frames";
    pravelo::media::AVFramePtr good = pravelo::synth::tone(256, 0);
    EXPECT_EQ(intake.push(good.get()), "");
    EXPECT_NE(intake.push(noRate.get()), "") << "a good frame ends the run";
}
