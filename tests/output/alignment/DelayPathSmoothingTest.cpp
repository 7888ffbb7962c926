#include "DelayEstimatorTestPeer.h"
#include "output/alignment/DelayEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

using namespace pravelo::alignment;
using pravelo::alignment::DelayEstimatorTestPeer;

namespace {

// An estimator with hand-made candidate tables: channel 0 is the reference.
class PathSmoothingTest : public ::testing::Test {
protected:
    void allocate(int channels, int frames)
    {
        ASSERT_TRUE(peer_.allocateTables(channels, frames));
        for (int f = 0; f < frames; ++f)
            set(0, f, {0, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f});
    }
    void set(int c, int f, std::vector<int32_t> delays, std::vector<float> values)
    {
        std::copy(delays.begin(), delays.end(), peer_.candidateDelays(c, f).begin());
        std::copy(values.begin(), values.end(), peer_.candidateValues(c, f).begin());
    }
    std::vector<int32_t> delays(int c, int f)
    {
        const std::span<const int32_t> d = peer_.candidateDelays(c, f);
        return {d.begin(), d.end()};
    }
    std::vector<float> values(int c, int f)
    {
        const std::span<const float> v = peer_.candidateValues(c, f);
        return {v.begin(), v.end()};
    }
    int32_t firstPath(int c, int f) { return peer_.candidates().firstPath(c, f); }
    int32_t secondPath(int c, int f) { return peer_.candidates().secondPath(c, f); }

    DelayEstimator estimator_;
    DelayEstimatorTestPeer peer_{estimator_};
};

} // namespace

// With one window no recursion runs: both paths are candidate 0, which then fills positions
// 0 and 1 ahead of candidates 1 and 2 (candidate 3 drops out); the joint search keeps 0.
TEST_F(PathSmoothingTest, SingleWindowKeepsTheBestCandidateTwice)
{
    allocate(2, 1);
    set(1, 0, {10, 50, 90, 130}, {0.5f, 0.3f, 0.1f, 0.1f});
    peer_.smoothing().ComputeOptimumDelays();
    EXPECT_EQ(delays(1, 0), (std::vector<int32_t>{10, 10, 50, 90}));
    EXPECT_EQ(values(1, 0), (std::vector<float>{0.5f, 0.5f, 0.3f, 0.1f}));
    EXPECT_EQ(secondPath(1, 0), 0);
    EXPECT_EQ(firstPath(1, 0), 0);
    EXPECT_EQ(delays(0, 0), (std::vector<int32_t>{0, 0, 0, 0}));
    peer_.SelectFinalDelays();
    EXPECT_EQ(estimator_.chosenDelay(1, 0), 10);
}

// Two windows with the same candidates: the first path is candidate 0, the second, searched
// with candidate 0 hidden, is candidate 1 from frame 0 on; the lists are already in order.
TEST_F(PathSmoothingTest, SecondPathFollowsTheNextBestCandidate)
{
    allocate(2, 2);
    for (int f = 0; f < 2; ++f)
        set(1, f, {10, 50, 90, 130}, {0.5f, 0.3f, 0.1f, 0.1f});
    peer_.smoothing().ComputeOptimumDelays();
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(secondPath(1, f), 1) << f;
        EXPECT_EQ(delays(1, f), (std::vector<int32_t>{10, 50, 90, 130})) << f;
        EXPECT_EQ(values(1, f), (std::vector<float>{0.5f, 0.3f, 0.1f, 0.1f})) << f;
        EXPECT_EQ(secondPath(0, f), 0) << "the reference has one path";
        EXPECT_EQ(firstPath(1, f), 0);
    }
}

// A path that stays put beats one that jumps for a slightly better value: the per-channel
// search keeps 100 through frame 1, where 500 correlates a little better.
TEST_F(PathSmoothingTest, PerChannelSearchPrefersAPathThatStaysPut)
{
    allocate(2, 3);
    set(1, 0, {100, 500, 900, 1300}, {0.5f, 0.1f, 0.05f, 0.05f});
    set(1, 1, {500, 100, 900, 1300}, {0.3f, 0.25f, 0.05f, 0.05f});
    set(1, 2, {100, 500, 900, 1300}, {0.5f, 0.1f, 0.05f, 0.05f});
    peer_.smoothing().ComputeOptimumDelays();
    peer_.SelectFinalDelays();
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(estimator_.chosenDelay(1, f), 100) << "frame " << f;
}

// The joint search over both channels must weigh channel 1's own moves between its two
// paths. Counting only the first C - 1 channels leaves just the reference, whose
// transitions are all equal, and channel 1 would jump to 500 in frame 1 on its value alone.
TEST_F(PathSmoothingTest, JointSearchWeighsTheLastChannelsMovesToo)
{
    allocate(2, 3);
    for (int f = 0; f < 3; ++f)
        set(0, f, {0, 0, 0, 0}, {1.0f, 1.0f, 0.0f, 0.0f});
    set(1, 0, {100, 500, 900, 1300}, {0.5f, 0.1f, 0.0f, 0.0f});
    set(1, 1, {100, 500, 900, 1300}, {0.25f, 0.3f, 0.0f, 0.0f});
    set(1, 2, {100, 500, 900, 1300}, {0.5f, 0.1f, 0.0f, 0.0f});
    peer_.smoothing().ViterbiJoint(2, 2, 0);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(firstPath(1, f), 0) << "frame " << f;
        EXPECT_EQ(firstPath(0, f), 0) << "frame " << f;
    }

    // Three channels: the last one's moves count as well.
    DelayEstimator three;
    DelayEstimatorTestPeer threePeer(three);
    ASSERT_TRUE(threePeer.allocateTables(3, 3));
    for (int f = 0; f < 3; ++f) {
        std::vector<int32_t> d0 = {0, 0, 0, 0};
        std::vector<float> v0 = {1.0f, 1.0f, 0.0f, 0.0f};
        std::copy(d0.begin(), d0.end(), threePeer.candidateDelays(0, f).begin());
        std::copy(v0.begin(), v0.end(), threePeer.candidateValues(0, f).begin());
        std::vector<int32_t> d1 = {40, 300, 0, 0};
        std::vector<float> v1 = {0.6f, 0.1f, 0.0f, 0.0f};
        std::copy(d1.begin(), d1.end(), threePeer.candidateDelays(1, f).begin());
        std::copy(v1.begin(), v1.end(), threePeer.candidateValues(1, f).begin());
        std::vector<int32_t> d2 = {100, 500, 900, 1300};
        std::vector<float> v2 = f == 1 ? std::vector<float>{0.25f, 0.3f, 0.0f, 0.0f}
                                       : std::vector<float>{0.5f, 0.1f, 0.0f, 0.0f};
        std::copy(d2.begin(), d2.end(), threePeer.candidateDelays(2, f).begin());
        std::copy(v2.begin(), v2.end(), threePeer.candidateValues(2, f).begin());
    }
    threePeer.smoothing().ViterbiJoint(2, 3, 0);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(threePeer.candidates().firstPath(2, f), 0) << "frame " << f;
}

TEST_F(PathSmoothingTest, SendsItsProgressMessagesInOrder)
{
    allocate(2, 2);
    for (int f = 0; f < 2; ++f)
        set(1, f, {10, 50, 90, 130}, {0.5f, 0.3f, 0.1f, 0.1f});
    std::vector<std::string> messages;
    estimator_.sink().setObserver([&](int32_t level, const std::string &text) {
        EXPECT_EQ(level, 1) << text;
        messages.push_back(text.rfind("   Segmentation Over", 0) == 0 ? "   Segmentation Over" : text);
    });
    peer_.smoothing().ComputeOptimumDelays();
    const std::vector<std::string> perChannelPass = {
        "\nTrans_weight selected to 25.000000\n",
        "Starting Viterbi with 2 channels and 4 N-best values per channel\n",
        "Computing Viterbi for channel 0\n",
        "   Segmentation Over",
        "Computing Viterbi for channel 1\n",
        "   Segmentation Over",
    };
    std::vector<std::string> expected = {"Computing the 1st best delay\n"};
    expected.insert(expected.end(), perChannelPass.begin(), perChannelPass.end());
    expected.push_back("Computing the 2nd best delay\n");
    expected.insert(expected.end(), perChannelPass.begin(), perChannelPass.end());
    expected.push_back("Done computing the 2nd best delay\n");
    expected.push_back("Finished computing optimum delays\n");
    EXPECT_EQ(messages, expected);
}

// Candidate values that are not finite leave no state with a score: the search says so and
// carries on with the previous best state instead of failing.
TEST_F(PathSmoothingTest, NonFiniteValuesDoNotStopTheSearch)
{
    allocate(2, 3);
    const float inf = std::numeric_limits<float>::infinity();
    for (int f = 0; f < 3; ++f)
        set(1, f, {10 * f, 50, 90, 130}, {inf, inf, inf, inf});
    int errors = 0;
    estimator_.sink().setObserver([&](int32_t level, const std::string &text) {
        if (level == 10 && text == "ERROR: error finding best class\n")
            ++errors;
    });
    peer_.smoothing().ComputeOptimumDelays();
    peer_.SelectFinalDelays();
    EXPECT_GT(errors, 0);
    for (int f = 0; f < 3; ++f) {
        EXPECT_GE(firstPath(1, f), 0);
        EXPECT_LE(firstPath(1, f), 1);
    }
}
