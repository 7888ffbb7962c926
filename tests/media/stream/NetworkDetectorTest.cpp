/*
 * Checks how a window of bitrate and frame-rate samples is graded, and how gradings add up to a
 * reported state. Samples go in through addSample, evaluate grades their mean squared distance
 * from the nominal rate, and restartWindow empties the window for the next round. The good and
 * unstable counts outlive a window and go back to zero when a state is reported.
 */
#include "media/stream/NetworkDetector.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pravelo::media;

using pravelo::media::NetworkDetector;

namespace {

// Runs one full window on the detector it is given. Restarting first drops old samples but keeps
// the counts, so repeated calls build up towards a verdict.
NetworkDetector::NetworkState evaluateWindow(NetworkDetector &detector, const std::vector<int> &fpsSamples,
                                             double bitrate = 2.0)
{
    detector.restartWindow(1);
    for (int fps : fpsSamples)
        detector.addSample(bitrate, fps);
    return detector.evaluate();
}

const std::vector<int> kAlternating18And32 = {18, 32, 18, 32, 18, 32, 18, 32, 18, 32}; // deviation 49
// Parentheses matter: this is ten samples of 25, while braces would make the two samples 10 and
// 25.
const std::vector<int> kSteady25(10, 25);

TEST(NetworkDetector, GradesOneWindowByDeviationFromTheNominalRate)
{
    struct Case {
        const char *name;
        std::vector<int> fps;
        NetworkDetector::NetworkState state;
        int goodCount, unstableCount;
    };
    // The deviation is the mean of the squared differences from 25. {33, 22} gives (64 + 9) / 2 =
    // 36.5, {33, 21} gives (64 + 16) / 2 = 40, and {35, 33, 29} gives (100 + 64 + 16) / 3 = 60. A
    // severe window is Poor at once, without passing through the unstable count.
    const Case cases[] = {
        {"steady at the nominal rate", kSteady25, NetworkDetector::NoChange, 1, 0},
        {"36.5 is good", {33, 22}, NetworkDetector::NoChange, 1, 0},
        {"exactly 40 is unstable", {33, 21}, NetworkDetector::NoChange, 0, 1},
        {"49 is unstable", kAlternating18And32, NetworkDetector::NoChange, 0, 1},
        {"exactly 60 is severe", {35, 33, 29}, NetworkDetector::Poor, 0, 0},
        {"steady far below the nominal rate is severe", {10, 10, 10}, NetworkDetector::Poor, 0, 0},
    };
    for (const auto &c : cases) {
        NetworkDetector detector;
        detector.setExpectedFps(25);
        EXPECT_EQ(evaluateWindow(detector, c.fps), c.state) << c.name;
        EXPECT_EQ(detector.goodCount(), c.goodCount) << c.name;
        EXPECT_EQ(detector.unstableCount(), c.unstableCount) << c.name;
    }
}

TEST(NetworkDetector, MeansOfTheWindow)
{
    NetworkDetector detector;
    detector.setExpectedFps(25);
    detector.addSample(1.0, 24);
    detector.addSample(2.0, 25);
    detector.evaluate();
    EXPECT_DOUBLE_EQ(detector.meanBitrate(), 1.5);
    // 24 + 25 is 49, and half of that is cut to 24; the bitrate mean keeps its fraction.
    EXPECT_EQ(detector.meanFps(), 24); // integer division

    detector.restartWindow(77);
    EXPECT_EQ(detector.meanBitrate(), 0.0);
    EXPECT_EQ(detector.meanFps(), 0);
    EXPECT_TRUE(detector.samples().empty());
    EXPECT_EQ(detector.evalStart(), 77);
}

TEST(NetworkDetector, ReportsGoodAfter26AndPoorAfterSixUnstableGradings)
{
    NetworkDetector detector;
    detector.setExpectedFps(25);
    // 25 good windows stay silent and the 26th reports, which also sets the count back to 0.
    for (int i = 1; i < 26; ++i)
        ASSERT_EQ(evaluateWindow(detector, kSteady25), NetworkDetector::NoChange) << i;
    EXPECT_EQ(evaluateWindow(detector, kSteady25), NetworkDetector::Good);
    EXPECT_EQ(detector.goodCount(), 0);

    for (int i = 1; i < 6; ++i)
        ASSERT_EQ(evaluateWindow(detector, kAlternating18And32), NetworkDetector::NoChange) << i;
    EXPECT_EQ(evaluateWindow(detector, kAlternating18And32), NetworkDetector::Poor);
    // The mean equals the nominal rate although the verdict is Poor: the swing between 18 and 32
    // decides, not the average.
    EXPECT_EQ(detector.meanFps(), 25);
    EXPECT_EQ(detector.unstableCount(), 0);
}

TEST(NetworkDetector, GoodAndUnstableGradingsCountIndependentlyUntilAStateIsReported)
{
    NetworkDetector detector;
    detector.setExpectedFps(25);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(evaluateWindow(detector, kSteady25), NetworkDetector::NoChange);
        // Five unstable windows are mixed in among the good ones. If either grading reset the
        // other's count, the totals below would not reach 25 and 5.
        if (i < 5) {
            ASSERT_EQ(evaluateWindow(detector, kAlternating18And32), NetworkDetector::NoChange);
        }
    }
    EXPECT_EQ(detector.goodCount(), 25);
    EXPECT_EQ(detector.unstableCount(), 5);
    EXPECT_EQ(evaluateWindow(detector, kAlternating18And32), NetworkDetector::Poor);
    // The good gradings went with the report: 25 more are not yet enough.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(evaluateWindow(detector, kSteady25), NetworkDetector::NoChange);
    EXPECT_EQ(evaluateWindow(detector, kSteady25), NetworkDetector::Good);
}

TEST(NetworkDetector, NoVerdictWithoutSamplesOrNominalRate)
{
    NetworkDetector detector;
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(evaluateWindow(detector, {1, 60, 1}), NetworkDetector::NoChange); // expectedFps never set
    detector.setExpectedFps(25);
    detector.restartWindow(1);
    // An empty window has no mean to grade, so it yields no state and adds to neither count.
    EXPECT_EQ(detector.evaluate(), NetworkDetector::NoChange);
    EXPECT_EQ(detector.goodCount() + detector.unstableCount(), 0);
}

} // namespace
