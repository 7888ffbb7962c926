#include "media/push/AudioIntake.h"
#include "support/SyntheticMedia.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace pravelo::media;

using pravelo::media::AudioIntake;

TEST(AudioIntakeTest, CutsWholeChunksAndKeepsTheLastOneUntilMoreSoundArrives)
{
    AudioIntake intake;
    // Exactly two chunks' worth: only the first is cut, the second waits for more sound.
    pravelo::media::AVFramePtr sound = pravelo::test::tone(2 * AudioIntake::kFrameSize, 0);
    EXPECT_EQ(intake.push(sound.get()), "");
    ASSERT_EQ(intake.queued(), 1);
    std::unique_ptr<QVPcmChunk> chunk = intake.pop();
    ASSERT_TRUE(chunk);
    ASSERT_EQ(chunk->size, 4096);
    EXPECT_EQ(std::memcmp(chunk->data.data(), sound->data[0], 4096), 0);
    EXPECT_EQ(intake.pop(), nullptr);
    pravelo::media::AVFramePtr more = pravelo::test::tone(1, 2 * AudioIntake::kFrameSize);
    intake.push(more.get());
    ASSERT_EQ(intake.queued(), 1);
    EXPECT_EQ(std::memcmp(intake.pop()->data.data(), sound->data[0] + 4096, 4096), 0);
}

TEST(AudioIntakeTest, AFullQueueDropsItsOldestChunk)
{
    AudioIntake intake;
    pravelo::media::AVFramePtr sound = pravelo::test::tone((AudioIntake::kMaxQueuedChunks + 2) * AudioIntake::kFrameSize, 0);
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

    pravelo::media::AVFramePtr noRate = pravelo::test::tone(256, 0);
    noRate->sample_rate = 0;
    EXPECT_NE(intake.push(noRate.get()), "");
    EXPECT_EQ(intake.push(noRate.get()), "") << "one report per run of unusable frames";
    pravelo::media::AVFramePtr good = pravelo::test::tone(256, 0);
    EXPECT_EQ(intake.push(good.get()), "");
    EXPECT_NE(intake.push(noRate.get()), "") << "a good frame ends the run";
}

// Each chunk carries the camera's time of its first sample, through frames of any size, across a
// gap in the camera's sound, and none for sound that came without time stamps.
TEST(AudioIntakeTest, EachChunkCarriesTheCamerasTimeOfItsFirstSample)
{
    constexpr int kChunk = AudioIntake::kFrameSize;
    const auto timed = [](int samples, std::optional<double> ms) {
        pravelo::media::AVFramePtr frame = pravelo::test::tone(samples, 0);
        frame->pts = ms ? std::llround(*ms * 1000.0) : AV_NOPTS_VALUE;
        frame->time_base = ms ? AVRational{1, 1'000'000} : AVRational{0, 1};
        return frame;
    };
    const auto samplesMs = [](int64_t samples) { return static_cast<double>(samples) * 1000.0 / AudioIntake::kSampleRate; };
    AudioIntake intake;
    // Samples 0-1023 come without time stamps; 1024-2559 at 10 s; 2560-3500 continue them (AAC's
    // 1024 samples at 48 kHz come as about 941 here); from 3501 on, after a gap of 200 ms in the
    // camera's sound, three chunks' worth.
    intake.push(timed(kChunk, std::nullopt).get());
    intake.push(timed(1536, 10'000.0).get());
    intake.push(timed(941, 10'000.0 + samplesMs(1536)).get());
    const double gapAtMs = 10'000.0 + samplesMs(1536 + 941) + 200.0;
    intake.push(timed(3 * kChunk, gapAtMs).get());

    std::vector<std::optional<double>> ms;
    while (std::unique_ptr<QVPcmChunk> chunk = intake.pop())
        ms.push_back(chunk->sourceSeconds ? std::optional(*chunk->sourceSeconds * 1000.0) : std::nullopt);
    ASSERT_EQ(ms.size(), 6u); // 6573 samples: six whole chunks
    EXPECT_FALSE(ms[0].has_value());
    for (size_t i = 1; i < ms.size(); ++i)
        ASSERT_TRUE(ms[i].has_value()) << i;
    // A chunk is timed by the frame its first sample came in, wherever the frames began.
    EXPECT_NEAR(*ms[1], 10'000.0, 0.01);
    EXPECT_NEAR(*ms[2], 10'000.0 + samplesMs(1024), 0.01);
    EXPECT_NEAR(*ms[3], 10'000.0 + samplesMs(2048), 0.01);
    EXPECT_NEAR(*ms[4], gapAtMs + samplesMs(4096 - 3501), 0.01);
    EXPECT_NEAR(*ms[5], gapAtMs + samplesMs(5120 - 3501), 0.01);
}
