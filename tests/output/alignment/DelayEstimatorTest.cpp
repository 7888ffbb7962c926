#include "AlignmentTestSignals.h"
#include "DelayEstimatorTestPeer.h"
#include "output/alignment/DelayEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

using namespace pravelo::alignment;
using pravelo::alignment::DelayEstimatorTestPeer;
using alignment_test::Channels;
using alignment_test::kBatch;
using alignment_test::kRate;
using alignment_test::lagged;
using alignment_test::whiteNoise;

namespace {

// Channels lagging a common noise source by the given sample counts.
Channels laggedChannels(const std::vector<int> &lags, size_t length = kBatch, unsigned seed = 1)
{
    const std::vector<float> source = whiteNoise(length + 8000, seed);
    Channels channels;
    for (int lag : lags)
        channels.add(lagged(source, lag, 4000, length));
    return channels;
}

std::unique_ptr<MultiChannelAudio> storeFor(const Channels &channels, int length = kBatch)
{
    return MultiChannelAudio::create(channels.list(), kRate, length);
}

std::vector<float> output(const MultiChannelAudio &store)
{
    return {store.data(), store.data() + store.capacity()};
}

} // namespace

TEST(DelayEstimatorTest, OneBatchAt44kHzHasTheDocumentedSizes)
{
    Channels channels = laggedChannels({0, 0});
    auto store = storeFor(channels);
    DelayEstimator estimator;
    DelayEstimatorTestPeer peer(estimator);
    ASSERT_TRUE(peer.prepare(*store));
    EXPECT_EQ(estimator.params().window_samples, 4400);
    EXPECT_EQ(estimator.params().margin_samples, 2200);
    EXPECT_EQ(peer.fftHalfLength(), 8192);
    EXPECT_EQ(estimator.frameCount(), 2);
    EXPECT_EQ(peer.nbest(), 4);
    EXPECT_EQ(peer.frameBuffer()->scrollSamples(), 2200);
    EXPECT_EQ(store->frameLength(), 2200);
}

// Known lags on white noise: every lag the search reaches is found exactly. The lag window
// holds lags -2201 .. 2199 and peaks are looked for inside it, so the reachable lags run from
// -2200 to 2197; beyond them the estimate stays inside that range and is not the true lag.
TEST(DelayEstimatorTest, FindsEveryReachableLagOfANoiseSource)
{
    const int lags[] = {0, 1, -1, 17, -17, 100, -100, 441, -441, 1000, -1000, 2000, -2000, 2197, -2200};
    for (int lag : lags) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        Channels channels = laggedChannels({0, lag});
        auto store = storeFor(channels);
        DelayHistories histories;
        DelayEstimator estimator;
        ASSERT_TRUE(estimator.run(*store, histories));
        EXPECT_EQ(estimator.chosenDelay(1, 0), lag);
        EXPECT_EQ(estimator.chosenDelay(0, 0), 0);
    }
    for (int lag : {2198, 2300, -2202, -2500}) {
        SCOPED_TRACE("unreachable lag " + std::to_string(lag));
        Channels channels = laggedChannels({0, lag});
        auto store = storeFor(channels);
        DelayHistories histories;
        DelayEstimator estimator;
        ASSERT_TRUE(estimator.run(*store, histories));
        const int32_t estimate = estimator.chosenDelay(1, 0);
        EXPECT_NE(estimate, lag);
        EXPECT_GE(estimate, -2201);
        EXPECT_LE(estimate, 2197);
    }
}

TEST(DelayEstimatorTest, OneChannelIsWrittenUnchanged)
{
    Channels channels = laggedChannels({0});
    auto store = storeFor(channels);
    DelayHistories histories;
    DelayEstimator estimator;
    ASSERT_TRUE(estimator.run(*store, histories));
    EXPECT_EQ(output(*store), channels[0]);
}

TEST(DelayEstimatorTest, IdenticalChannelsAverageToTheChannelWithoutHistory)
{
    Channels channels = laggedChannels({0, 0});
    auto store = storeFor(channels);
    DelayHistories histories;
    DelayEstimator estimator;
    ASSERT_TRUE(estimator.run(*store, histories));
    EXPECT_EQ(DelayEstimatorTestPeer(estimator).candidateDelays(1, 0)[0], 0);
    EXPECT_TRUE(histories.history(1).empty());
    EXPECT_EQ(estimator.appliedShift(1), 0);
    EXPECT_EQ(output(*store), channels[0]);
}

// A lag of 100 enters the history and the channel is read from sample 100, so the copies
// coincide; a later estimate of 3 is too small to enter, and the shift stays at the median.
TEST(DelayEstimatorTest, LargeDelaysShiftThroughTheHistoryMedian)
{
    DelayHistories histories;
    {
        Channels channels = laggedChannels({0, 100});
        auto store = storeFor(channels);
        DelayEstimator estimator;
        ASSERT_TRUE(estimator.run(*store, histories));
        EXPECT_EQ(DelayEstimatorTestPeer(estimator).candidateDelays(1, 0)[0], 100);
        EXPECT_EQ(histories.history(1), std::vector<int32_t>{100});
        EXPECT_EQ(estimator.appliedShift(1), 100);
        EXPECT_EQ(DelayEstimatorTestPeer(estimator).summedSamples(1), kBatch - 100);
        const std::vector<float> mixed = output(*store);
        for (int k = 0; k < kBatch - 100; ++k)
            ASSERT_EQ(mixed[static_cast<size_t>(k)], channels[0][static_cast<size_t>(k)]) << "sample " << k;
        // Past the shifted channel's end only the reference's half remains.
        EXPECT_FLOAT_EQ(mixed[kBatch - 1], channels[0][kBatch - 1] * 0.5f);
    }
    {
        Channels channels = laggedChannels({0, 3}, kBatch, 2);
        auto store = storeFor(channels);
        DelayEstimator estimator;
        ASSERT_TRUE(estimator.run(*store, histories));
        EXPECT_EQ(estimator.chosenDelay(1, 0), 3);
        EXPECT_EQ(histories.history(1), std::vector<int32_t>{100});
        EXPECT_EQ(estimator.appliedShift(1), 100);
    }
}

// A channel leading the reference is shifted by a lead of zeros.
TEST(DelayEstimatorTest, NegativeDelayLeadsTheChannelWithZeros)
{
    Channels channels = laggedChannels({0, -250});
    auto store = storeFor(channels);
    DelayHistories histories;
    DelayEstimator estimator;
    ASSERT_TRUE(estimator.run(*store, histories));
    EXPECT_EQ(estimator.appliedShift(1), -250);
    const std::vector<float> mixed = output(*store);
    for (int k = 250; k < kBatch; ++k)
        ASSERT_EQ(mixed[static_cast<size_t>(k)], channels[0][static_cast<size_t>(k)]) << "sample " << k;
    EXPECT_FLOAT_EQ(mixed[10], channels[0][10] * 0.5f);
}

// A silent channel has no cross-spectrum and no peak: its candidates are the substitute
// delay -1 with value 0.0001, too small a delay to shift it.
TEST(DelayEstimatorTest, SilentChannelReportsTheSubstitutePeak)
{
    Channels channels = laggedChannels({0});
    channels.add(std::vector<float>(kBatch, 0.0f));
    auto store = storeFor(channels);
    DelayHistories histories;
    DelayEstimator estimator;
    ASSERT_TRUE(estimator.run(*store, histories));
    DelayEstimatorTestPeer peer(estimator);
    for (int f = 0; f < estimator.frameCount(); ++f) {
        for (size_t k = 0; k < static_cast<size_t>(peer.nbest()); ++k) {
            EXPECT_EQ(peer.candidateDelays(1, f)[k], -1);
            EXPECT_FLOAT_EQ(peer.candidateValues(1, f)[k], DelayEstimator::kSubstitutePeakValue);
        }
        EXPECT_EQ(estimator.chosenDelay(1, f), -1);
    }
    EXPECT_EQ(estimator.appliedShift(1), 0);
    const std::vector<float> mixed = output(*store);
    EXPECT_FLOAT_EQ(mixed[500], channels[0][500] * 0.5f);

    // Beside a correlated channel it keeps them, and the correlated one its lag.
    Channels three = laggedChannels({0, 441});
    three.add(std::vector<float>(kBatch, 0.0f));
    auto store3 = storeFor(three);
    DelayEstimator estimator3;
    ASSERT_TRUE(estimator3.run(*store3, histories));
    EXPECT_EQ(estimator3.chosenDelay(1, 0), 441);
    EXPECT_EQ(estimator3.chosenDelay(2, 0), -1);
    EXPECT_EQ(estimator3.appliedShift(2), 0);

    // With a noisy share of a frame (here half of the two), the silent channel falls under
    // the threshold: its first window becomes the reference-like 0, 2200, 2200, 2200.
    DelayEstimationParams params;
    params.noise_percent = 50.0f;
    DelayEstimator thresholded(params);
    ASSERT_TRUE(thresholded.run(*store3, histories));
    EXPECT_EQ(thresholded.chosenDelay(1, 0), 441);
    EXPECT_EQ(thresholded.chosenDelay(2, 0), 0);
    EXPECT_EQ(thresholded.frameMark(2, 0), 1);
    EXPECT_EQ(thresholded.frameMark(1, 0), 0);
}

// With the mixer's two windows a batch has no noisy share (10 % of 2 windows is less than
// one), so no window is thrown out. Taking the weaker window's mean correlation as the
// threshold instead would declare the channel that correlates less noisy in every batch
// of three channels: the camera farther away would never get a delay nor a shift.
TEST(DelayEstimatorTest, WeakerOfTwoChannelsKeepsItsEstimate)
{
    DelayHistories histories;
    for (unsigned batch = 0; batch < 4; ++batch) {
        Channels channels = laggedChannels({0, 441, -1000}, kBatch, 60 + batch);
        auto store = storeFor(channels);
        DelayEstimator estimator;
        ASSERT_TRUE(estimator.run(*store, histories));
        DelayEstimatorTestPeer peer(estimator);
        EXPECT_GT(peer.candidateValues(1, 0)[0], peer.candidateValues(2, 0)[0]) << "channel 2 is weaker";
        EXPECT_EQ(estimator.chosenDelay(1, 0), 441);
        EXPECT_EQ(estimator.chosenDelay(2, 0), -1000);
        EXPECT_EQ(estimator.frameMark(2, 0), 0);
        EXPECT_EQ(estimator.appliedShift(2), -1000);
    }
}

TEST(DelayEstimatorTest, HistoryKeepsTheLastTenLargeDelaysPerPosition)
{
    DelayHistories histories;
    for (int i = 1; i <= 11; ++i)
        histories.apply(2, 100 * i);
    EXPECT_EQ(histories.history(2), (std::vector<int32_t>{200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}));
    EXPECT_TRUE(histories.history(1).empty());
    EXPECT_EQ(histories.apply(2, 5), 700) << "median of ten: the upper middle entry";
    EXPECT_EQ(histories.apply(1, -5), 0) << "small delays are not recorded";
    EXPECT_EQ(histories.apply(1, -6), -6);
    EXPECT_EQ(histories.apply(0, 77), 77) << "the reference keeps its delay";
    EXPECT_EQ(histories.apply(3, 77), 77);
}

// 6600 to 8799 samples give one window; fewer than 6600 give none, and the channels are
// then averaged without a shift.
TEST(DelayEstimatorTest, ShortBatchesUseOneWindowOrNone)
{
    {
        Channels channels = laggedChannels({0, 300}, 7000);
        auto store = storeFor(channels, 7000);
        DelayHistories histories;
        DelayEstimator estimator;
        ASSERT_TRUE(estimator.run(*store, histories));
        EXPECT_EQ(estimator.frameCount(), 1);
        EXPECT_EQ(estimator.chosenDelay(1, 0), 300);
    }
    {
        Channels channels = laggedChannels({0, 300}, 5000);
        auto store = storeFor(channels, 5000);
        DelayHistories histories;
        DelayEstimator estimator;
        ASSERT_TRUE(estimator.run(*store, histories));
        EXPECT_EQ(estimator.frameCount(), 0);
        EXPECT_EQ(estimator.appliedShift(1), 0);
        const std::vector<float> mixed = output(*store);
        EXPECT_FLOAT_EQ(mixed[1234], 0.5f * channels[0][1234] + 0.5f * channels[1][1234]);
    }
}

TEST(DelayEstimatorTest, RefusesRunsItCannotCarry)
{
    Channels none;
    auto empty = storeFor(none);
    DelayHistories histories;
    EXPECT_FALSE(DelayEstimator().run(*empty, histories));

    Channels many = laggedChannels(std::vector<int>(DelayEstimator::kMaxRunChannels + 1, 0));
    auto store = storeFor(many);
    EXPECT_FALSE(DelayEstimator().run(*store, histories));
    EXPECT_EQ(std::count(store->data(), store->data() + kBatch, 0.0f), kBatch) << "a refused run writes nothing";
    EXPECT_EQ(store->config(), nullptr);

    DelayEstimationParams params;
    params.nbest_amount = 0;
    Channels two = laggedChannels({0, 5});
    auto store2 = storeFor(two);
    EXPECT_FALSE(DelayEstimator(params).run(*store2, histories));
}

// A batch longer than the shifted copies (2 x (4400 + 2200) = 13200 samples) is cut there:
// nothing is written past the copies, and the sum holds their first 13200 samples.
TEST(DelayEstimatorTest, BatchLongerThanTheShiftBufferIsCutNotOverrun)
{
    constexpr int kLong = 20000;
    for (int lag : {100, -100}) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        Channels channels = laggedChannels({0, lag}, kLong);
        auto store = storeFor(channels, kLong);
        DelayHistories histories;
        DelayEstimator estimator;
        ASSERT_TRUE(estimator.run(*store, histories));
        EXPECT_EQ(estimator.appliedShift(1), lag);
        EXPECT_EQ(DelayEstimatorTestPeer(estimator).summedSamples(0), 13200);
        EXPECT_EQ(DelayEstimatorTestPeer(estimator).summedSamples(1), lag > 0 ? 13200 : 13100);
        const std::vector<float> mixed = output(*store);
        for (int k = 200; k < 13200; k += 97)
            ASSERT_EQ(mixed[static_cast<size_t>(k)], channels[0][static_cast<size_t>(k)]) << "sample " << k;
        EXPECT_EQ(std::count(mixed.begin() + 13200, mixed.end(), 0.0f), kLong - 13200);
    }
}

TEST(DelayEstimatorTest, PickCandidatesKeepsTheStrongestSeparatedPeaks)
{
    // m = 10: 21 lag values, entry j is lag j - 11, peaks searched at j = 1 .. 18.
    constexpr int kMargin = 10;
    struct Case {
        const char *label;
        std::vector<std::pair<int, float>> peaks; // raised entries over a flat floor of 0
        std::vector<int32_t> delays;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"near peak skipped, missing slot copies the first",
         {{5, 0.9f}, {7, 0.8f}, {13, 0.7f}, {18, 0.5f}},
         {-6, 2, 7, -6},
         {0.9f, 0.7f, 0.5f, 0.9f}},
        {"tie goes to the earliest", {{3, 0.6f}, {12, 0.6f}}, {-8, 1, -8, -8}, {0.6f, 0.6f, 0.6f, 0.6f}},
        {"ends of the window are no peaks", {{0, 0.9f}, {19, 0.9f}, {20, 0.9f}, {9, 0.2f}},
         {-2, -2, -2, -2}, {0.2f, 0.2f, 0.2f, 0.2f}},
        {"no peak: the substitute", {}, {-1, -1, -1, -1},
         {DelayEstimator::kSubstitutePeakValue, DelayEstimator::kSubstitutePeakValue,
          DelayEstimator::kSubstitutePeakValue, DelayEstimator::kSubstitutePeakValue}},
    };
    DelayEstimator estimator;
    DelayEstimatorTestPeer peer(estimator);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<float> lags(2 * kMargin + 1, 0.0f);
        for (const auto &[j, value] : c.peaks)
            lags[static_cast<size_t>(j)] = value;
        std::vector<int32_t> delays(4);
        std::vector<float> values(4);
        EXPECT_TRUE(peer.PickCandidates(delays, values, lags, kMargin));
        EXPECT_EQ(delays, c.delays);
        EXPECT_EQ(values, c.values);
    }

    // A margin below 2 has no room for a peak.
    std::vector<float> tiny = {0.0f, 1.0f, 0.0f};
    int32_t delay = 0;
    float value = 0.0f;
    EXPECT_TRUE(peer.PickCandidates(std::span(&delay, 1), std::span(&value, 1), tiny, 1));
    EXPECT_EQ(delay, -1);
}

TEST(DelayEstimatorTest, NoiseThresholdReplacesWeakWindowsFromTheirPredecessor)
{
    DelayEstimationParams params;
    params.noise_percent = 40.0f; // one frame in three is the noisy share
    params.margin_samples = 2200;
    DelayEstimator estimator(params);
    DelayEstimatorTestPeer peer(estimator);
    ASSERT_TRUE(peer.allocateTables(3, 3));
    auto set = [&](int c, int f, std::vector<int32_t> delays, std::vector<float> values) {
        std::copy(delays.begin(), delays.end(), peer.candidateDelays(c, f).begin());
        std::copy(values.begin(), values.end(), peer.candidateValues(c, f).begin());
    };
    auto delaysOf = [&](int c, int f) {
        const std::span<const int32_t> d = peer.candidateDelays(c, f);
        return std::vector<int32_t>(d.begin(), d.end());
    };
    for (int f = 0; f < 3; ++f)
        set(0, f, {0, 0, 0, 0}, {1.0f, 0, 0, 0});
    set(1, 0, {10, 20, 30, 40}, {0.5f, 0.1f, 0.1f, 0.1f});
    set(1, 1, {11, 21, 31, 41}, {0.05f, 0.1f, 0.1f, 0.1f});
    set(1, 2, {12, 22, 32, 42}, {0.5f, 0.1f, 0.1f, 0.1f});
    set(2, 0, {50, 60, 70, 80}, {0.01f, 0.1f, 0.1f, 0.1f});
    set(2, 1, {51, 61, 71, 81}, {0.4f, 0.1f, 0.1f, 0.1f});
    set(2, 2, {52, 62, 72, 82}, {0.5f, 0.1f, 0.1f, 0.1f});
    // Frame sums 0.51, 0.45, 1.0: the second lowest (40 % of 3 frames is index 1) over two
    // channels gives the threshold 0.255.
    peer.ApplyNoiseThreshold();

    EXPECT_EQ(delaysOf(1, 1), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_FLOAT_EQ(peer.candidateValues(1, 1)[0], 0.05f) << "values stay";
    EXPECT_EQ(delaysOf(2, 0), (std::vector<int32_t>{0, 2200, 2200, 2200}));
    EXPECT_EQ(std::vector<float>(peer.candidateValues(2, 0).begin(), peer.candidateValues(2, 0).end()),
              (std::vector<float>{1.0f, 0, 0, 0}));
    EXPECT_EQ(peer.candidateDelays(1, 2)[0], 12);
    for (int c = 0; c < 3; ++c)
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(estimator.frameMark(c, f), (c == 1 && f == 1) || (c == 2 && f == 0) ? 1 : 0)
                << c << "," << f;
}
