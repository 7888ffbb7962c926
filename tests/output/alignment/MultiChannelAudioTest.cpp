/*
 * Pins down the contract of the audio store: the sizes it derives from the sample rate, and the
 * return values of its copies out of the channels and into its own block. Reading is cut to what
 * the channel still holds, while writing is all or nothing; both answer -1 for a refusal. Each
 * test builds its own store, so no state passes between them.
 */
#include "AlignmentTestSignals.h"
#include "output/alignment/DelayEstimationParams.h"
#include "output/alignment/MultiChannelAudio.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace pravelo::alignment;
using alignment_test::Channels;

namespace {

// Sample i has the value i, so a copied value tells which position it came from.
std::vector<float> ramp(size_t n)
{
    std::vector<float> x(n);
    std::iota(x.begin(), x.end(), 0.0f);
    return x;
}

} // namespace

TEST(MultiChannelAudioTest, DerivesSamplesPerMsAndFrameLengthFromTheAttachedBlock)
{
    Channels channels;
    channels.add(ramp(10)).add(ramp(10));
    // The block length does not depend on the channels: 10-sample channels go with a block of 1024
    // zeros.
    auto store = MultiChannelAudio::create(channels.list(), 48000, 1024);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->flag(), 1);
    EXPECT_EQ(store->samplesPerMs(), 48);
    EXPECT_EQ(store->channelCount(), 2);
    EXPECT_EQ(store->frameLength(), 0);
    EXPECT_EQ(store->totalLength(), 1024);
    EXPECT_EQ(std::vector<float>(store->data(), store->data() + 1024), std::vector<float>(1024, 0.0f));

    DelayEstimationParams params;
    params.scroll_size = 10;
    store->setConfig(&params);
    store->updateFrameInfo();
    // Zero before a configuration was attached; with 48 samples per ms and a scroll size of 10,
    // the update gives 10 x 48 = 480.
    EXPECT_EQ(store->frameLength(), 480);

    EXPECT_EQ(MultiChannelAudio::create(channels.list(), 48000, -1), nullptr);
}

TEST(MultiChannelAudioTest, ReadCopiesWhatTheChannelHoldsAndRefusesBadPositions)
{
    Channels channels;
    channels.add(ramp(1500)).addMissing();
    auto store = MultiChannelAudio::create(channels.list(), 44100, 16);
    ASSERT_NE(store, nullptr);
    // No ramp value is negative, so -1 marks the entries that read left alone.
    std::vector<float> out(1024, -1.0f);

    struct Case {
        int channel;
        int64_t offset;
        int64_t count;
        int64_t expected;
    };
    const Case cases[] = {
        {0, 1000, 1024, 500}, // the channel's rest
        {0, 1500, 1024, 0},   // at the end: nothing, but no failure
        {0, 1600, 1024, -1},  // beyond the end
        {0, -1, 10, -1},      // before the start
        {0, 0, -5, -1},       // negative count
        {1, 0, 10, -1},       // missing channel entry
        {2, 0, 10, -1},       // outside the list
        {-1, 0, 10, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(store->read(c.channel, out.data(), c.offset, c.count), c.expected)
            << "channel " << c.channel << " offset " << c.offset;

    // The table above checks return values only, so the first read is repeated to look at the
    // samples themselves.
    ASSERT_EQ(store->read(0, out.data(), 1000, 1024), 500);
    EXPECT_EQ(out[0], 1000.0f);
    EXPECT_EQ(out[499], 1499.0f);
    EXPECT_EQ(out[500], -1.0f) << "nothing written past the copied samples";
}

TEST(MultiChannelAudioTest, WriteSamplesRefusesWhatDoesNotFitAndCopiesNothingThen)
{
    Channels channels;
    auto store = MultiChannelAudio::create(channels.list(), 44100, 1024);
    ASSERT_NE(store, nullptr);
    const std::vector<float> source(256, 0.5f);

    // 800 + 256 = 1056 passes the block's end at 1024; the 224 samples that would fit are not
    // copied either.
    EXPECT_EQ(store->writeSamples(800, source.data(), 256), -1);
    EXPECT_EQ(store->writeSamples(-1, source.data(), 10), -1);
    EXPECT_EQ(store->writeSamples(0, source.data(), -1), -1);
    EXPECT_EQ(store->writeSamples(0, nullptr, 1), -1);
    EXPECT_EQ(std::count(store->data(), store->data() + 1024, 0.0f), 1024);

    // 768 + 256 = 1024 stops exactly at the block's end, which is still accepted.
    EXPECT_EQ(store->writeSamples(768, source.data(), 256), 256);
    EXPECT_EQ(store->data()[767], 0.0f);
    EXPECT_EQ(store->data()[768], 0.5f);
    EXPECT_EQ(store->data()[1023], 0.5f);
}
