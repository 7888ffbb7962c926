// The mix step on batches built by hand: one source passes through, sources too short for the
// estimator are averaged plainly, odd sizes never reach past a buffer, the output is clean.

#include "output/mixer/BatchMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace pravelo::output;

namespace {

// A batch of one track per entry of `tracks` (slots 0, 1, ...), packets of packetSamples.
AudioBatch batchOf(const std::vector<std::vector<int16_t>> &tracks, int packetSamples, int64_t firstPtsMs = 0)
{
    AudioBatch batch;
    for (size_t t = 0; t < tracks.size(); ++t)
        batch.tracks.push_back(AlignedTrack{static_cast<int>(t), tracks[t]});
    const int total = static_cast<int>(tracks.front().size());
    for (int at = 0, p = 0; at < total; at += packetSamples, ++p) {
        batch.packetSamples.push_back(std::min(packetSamples, total - at));
        batch.packetPtsMs.push_back(firstPtsMs + p * 23);
    }
    return batch;
}

std::vector<int16_t> noise(size_t n, unsigned seed, double scale = 8000.0)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, scale);
    std::vector<int16_t> out(n);
    for (auto &s : out)
        s = static_cast<int16_t>(std::clamp(d(gen), -32767.0, 32767.0));
    return out;
}

std::vector<float> joined(const std::vector<pravelo::media::AVFramePtr> &frames)
{
    std::vector<float> out;
    for (const auto &f : frames) {
        EXPECT_EQ(f->format, AV_SAMPLE_FMT_FLT);
        EXPECT_EQ(f->ch_layout.nb_channels, 1);
        EXPECT_EQ(f->time_base.num, 1);
        EXPECT_EQ(f->time_base.den, 1000);
        const auto *s = reinterpret_cast<const float *>(f->data[0]);
        out.insert(out.end(), s, s + f->nb_samples);
    }
    return out;
}

} // namespace

TEST(BatchMixer, OneSourceComesOutAsItWent)
{
    BatchMixer mixer;
    const auto a = noise(5 * 1024, 1);
    const auto frames = mixer.mix(batchOf({a}, 1024, 500), nullptr);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0]->pts, 500);
    EXPECT_EQ(frames[4]->pts, 500 + 4 * 23);
    EXPECT_TRUE(mixer.lastBatchEstimated());
    const std::vector<float> out = joined(frames);
    ASSERT_EQ(out.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(out[i], a[i] / 32768.0f, 1e-6) << i;
}

TEST(BatchMixer, ShortBatchesAndOddSizesAreAveragedPlainly)
{
    // Batches whose analysis (1.8 x the batch) is below the estimator's 6600 samples.
    for (int packet : {1, 256, 700}) {
        SCOPED_TRACE(packet);
        BatchMixer mixer;
        const size_t n = 5 * static_cast<size_t>(packet);
        const auto a = noise(n, 3);
        const auto b = noise(n, 4);
        const auto frames = mixer.mix(batchOf({a, b}, packet), nullptr);
        EXPECT_FALSE(mixer.lastBatchEstimated());
        const std::vector<float> out = joined(frames);
        ASSERT_EQ(out.size(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR(out[i], (a[i] + b[i]) / 65536.0f, 1e-6) << i;
    }
    // Large packets (2048 samples) and a look-ahead of another size go through the estimator.
    BatchMixer mixer;
    const auto current = batchOf({noise(5 * 2048, 5), noise(5 * 2048, 6), noise(5 * 2048, 7)}, 2048);
    const auto next = batchOf({noise(300, 8)}, 60);
    const auto frames = mixer.mix(current, &next);
    EXPECT_TRUE(mixer.lastBatchEstimated());
    EXPECT_EQ(joined(frames).size(), 5u * 2048);
}

TEST(BatchMixer, OutputStaysWithinFullScale)
{
    BatchMixer mixer;
    const std::vector<int16_t> loud(5 * 1024, -32768);
    const auto out = joined(mixer.mix(batchOf({loud, loud}, 1024), nullptr));
    for (float s : out) {
        ASSERT_TRUE(std::isfinite(s));
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
}

TEST(BatchMixer, ChangingSourcesForgetTheirDelays)
{
    // Source 1 lags source 0 by 100 samples: the estimator learns it.
    BatchMixer mixer;
    const auto ref = noise(5 * 1024 + 100, 9);
    std::vector<int16_t> a(ref.begin() + 100, ref.end());
    std::vector<int16_t> b(ref.begin(), ref.end() - 100);
    mixer.mix(batchOf({a, b}, 1024), nullptr);
    EXPECT_EQ(mixer.delayHistories().history(1), std::vector<int32_t>{100});
    // A batch with other sources behind the positions starts from nothing.
    AudioBatch other = batchOf({a}, 1024);
    other.tracks[0].slot = 2;
    mixer.mix(other, nullptr);
    EXPECT_TRUE(mixer.delayHistories().history(1).empty());
}
