/*
 * Drives the estimator's optional modes and frame statistics, partly through whole runs and partly
 * stage by stage through DelayEstimatorTestPeer. Tests of smoothing allocate the candidate tables
 * and fill them by hand, so no audio is involved. Tests of the frame buffer use Prepared, which
 * builds a store and prepares an estimator on it; windows must then be read before they are
 * analysed or correlated. Synthetic noise with known lags, peaks or signs makes the expected
 * numbers computable by hand. Reports are checked through the sink's observer or through a log
 * file.
 */
#include "AlignmentTestSignals.h"
#include "DelayEstimatorTestPeer.h"
#include "output/alignment/DelayEstimator.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace pravelo::alignment;
using pravelo::alignment::DelayEstimatorTestPeer;
using alignment_test::Channels;
using alignment_test::lagged;
using alignment_test::kBatch;
using alignment_test::whiteNoise;

namespace {

// The studio's log at debug level in a file of this test's own while alive: the estimator's
// report lines go there, never to standard output.
class DebugLogFile {
public:
    DebugLogFile() : dir_(std::filesystem::temp_directory_path() / ("alignment-log-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir_);
        pravelo::log::LogConfig config;
        config.directory = dir_.string();
        config.level = pravelo::log::Level::Debug;
        pravelo::log::init(config);
    }
    // The log is shut down before its directory is removed. The error_code overload keeps a failed
    // removal from throwing out of a destructor.
    ~DebugLogFile()
    {
        pravelo::log::shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    int count(const std::string &needle) const
    {
        // Lines may still be waiting in the logger, so they are flushed before the file is read.
        // The search resumes one character after each hit, so overlapping matches count too.
        pravelo::log::flush();
        std::ifstream in(pravelo::log::currentFile());
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }

private:
    std::filesystem::path dir_;
};

// Writes straight into the tables: they must already be allocated for channel c and frame f, and
// the lists must not be longer than the candidates kept per frame, since std::copy checks no
// bounds.
void setCandidates(DelayEstimator &estimator, int c, int f, std::vector<int32_t> delays, std::vector<float> values)
{
    DelayEstimatorTestPeer peer(estimator);
    std::copy(delays.begin(), delays.end(), peer.candidateDelays(c, f).begin());
    std::copy(values.begin(), values.end(), peer.candidateValues(c, f).begin());
}

// Returns a copy rather than the span, so a result saved by a test survives a later analysis that
// rewrites the same table entries.
std::vector<int32_t> delaysOf(DelayEstimator &estimator, int c, int f)
{
    const std::span<const int32_t> delays = DelayEstimatorTestPeer(estimator).candidateDelays(c, f);
    return {delays.begin(), delays.end()};
}

std::vector<float> valuesOf(DelayEstimator &estimator, int c, int f)
{
    const std::span<const float> values = DelayEstimatorTestPeer(estimator).candidateValues(c, f);
    return {values.begin(), values.end()};
}

using Messages = std::vector<std::pair<int, std::string>>;

// Collects the sink's messages.
std::shared_ptr<Messages> observe(DelayEstimator &estimator)
{
    // Shared between the observer and the test: the lambda keeps its own reference, so the list
    // stays alive for as long as either of them needs it. Messages sent before this call are not
    // collected.
    auto messages = std::make_shared<Messages>();
    estimator.sink().setObserver([messages](int32_t level, const std::string &text) {
        messages->emplace_back(level, text);
    });
    return messages;
}

// A store at `rate` over the channels, with an estimator prepared on it (its frame buffer
// holds the statistics of the optional modes).
struct Prepared {
    // The store borrows the samples of the Channels object, so the caller has to keep that object
    // alive for as long as this one.
    Prepared(const Channels &channels, int rate, int64_t length, DelayEstimationParams params = {})
        : store(MultiChannelAudio::create(channels.list(), rate, static_cast<int32_t>(length)))
        , estimator(params)
        , peer(estimator)
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(peer.prepare(*store));
        frames = peer.frameBuffer();
    }
    // Declaration order matters: the peer is built from the estimator, so the estimator must come
    // before it.
    std::unique_ptr<MultiChannelAudio> store;
    DelayEstimator estimator;
    DelayEstimatorTestPeer peer;
    // Not owned; obtained from the estimator after prepare, so it is valid only while the
    // estimator keeps that buffer.
    DelayFrameBuffer *frames = nullptr;
};

} // namespace

// The run's switches: without post-processing candidate 0 stands and nothing is marked;
// with modelling 0 the noise threshold runs alone; with 2 the simple filter replaces the
// path search. A silent third channel shows whether the threshold ran (its noisy share is
// set to one of the batch's two windows).
TEST(DelayEstimatorModesTest, SwitchesSelectThePostProcessing)
{
    Channels channels;
    const std::vector<float> source = whiteNoise(kBatch + 8000, 4);
    channels.add(lagged(source, 0, 4000, kBatch)).add(lagged(source, 300, 4000, kBatch));
    channels.add(std::vector<float>(kBatch, 0.0f));

    struct Case {
        const char *label;
        int32_t optimum;
        int32_t modelling;
        int32_t silentMark; // frame 0 of the silent channel
        int32_t silentDelay;
    };
    // With do_optimum_delays at 0 the modelling value has no effect: the silent channel keeps
    // delay -1 and mark 0. In the other rows the threshold has run, which marks its frame 1 and
    // sets its delay to 0.
    const Case cases[] = {{"no post-processing", 0, 1, 0, -1},
                          {"threshold only", 1, 0, 1, 0},
                          {"Viterbi", 1, 1, 1, 0},
                          {"simple filter", 1, 2, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DelayEstimationParams params;
        params.do_optimum_delays = c.optimum;
        params.do_acoustic_modelling = c.modelling;
        // Half of the batch's two windows makes exactly one noisy window per channel.
        params.noise_percent = 50.0f;
        auto store = MultiChannelAudio::create(channels.list(), 44100, kBatch);
        DelayHistories histories;
        DelayEstimator estimator(params);
        ASSERT_TRUE(estimator.run(*store, histories));
        // Channel 1 lags the reference by 300 samples, and no choice of post-processing may change
        // that.
        EXPECT_EQ(estimator.chosenDelay(1, 0), 300);
        EXPECT_EQ(estimator.frameMark(2, 0), c.silentMark);
        EXPECT_EQ(estimator.chosenDelay(2, 0), c.silentDelay);
    }
}

TEST(DelayEstimatorModesTest, SimpleFilterPullsANearbyCandidateToTheFront)
{
    struct Case {
        const char *label;
        std::vector<int32_t> delays;
        std::vector<int32_t> expected;
        int32_t mark;
    };
    // Frame 0 chose 100, so the strict range is 96 to 104. In the first row 140 lies outside and
    // 103 is the first candidate inside, so it moves ahead of 140 although 98 would fit too. The
    // second row shows that the bounds are inclusive for the candidate already in front: 105
    // stays, even with 98 available. In the third row 105 stands second and does not qualify.
    const Case cases[] = {
        {"a candidate strictly within 5 moves up", {140, 103, 98, 60}, {103, 140, 98, 60}, 2},
        {"the first is within the bounds", {105, 140, 98, 60}, {105, 140, 98, 60}, 0},
        {"105 is not strictly within", {140, 105, 60, 20}, {140, 105, 60, 20}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DelayEstimator estimator;
        DelayEstimatorTestPeer peer(estimator);
        // Two channels and three frames are enough: the filter works on the tables alone, so no
        // store is prepared.
        ASSERT_TRUE(peer.allocateTables(2, 3));
        for (int f = 0; f < 3; ++f)
            setCandidates(estimator, 0, f, {0, 0, 0, 0}, {1.0f, 0, 0, 0});
        setCandidates(estimator, 1, 0, {100, 7, 8, 9}, {0.5f, 0.1f, 0.1f, 0.1f});
        setCandidates(estimator, 1, 1, c.delays, {0.4f, 0.3f, 0.2f, 0.1f});
        // Frame 2 compares with frame 1 as the pass left it.
        setCandidates(estimator, 1, 2, {200, c.expected[0] + 1, 9, 9}, {0.4f, 0.3f, 0.2f, 0.1f});
        peer.smoothing().ApplySimpleFilter();
        EXPECT_EQ(delaysOf(estimator, 1, 1), c.expected);
        // Values travel with their delays, so 0.3 now leads 0.4: after this pass the front
        // candidate need not have the highest value.
        const std::vector<float> moved = c.mark != 0 ? std::vector<float>{0.3f, 0.4f, 0.2f, 0.1f}
                                                     : std::vector<float>{0.4f, 0.3f, 0.2f, 0.1f};
        EXPECT_EQ(valuesOf(estimator, 1, 1), moved);
        EXPECT_EQ(estimator.frameMark(1, 1), c.mark);
        EXPECT_EQ(delaysOf(estimator, 1, 2)[0], c.expected[0] + 1);
        EXPECT_EQ(estimator.frameMark(1, 2), 2);
        EXPECT_EQ(delaysOf(estimator, 0, 1), (std::vector<int32_t>{0, 0, 0, 0})) << "the reference stays";
        EXPECT_EQ(estimator.frameMark(0, 1), 0);
    }
}

TEST(DelayEstimatorModesTest, OverlapReportFlagsStretchesAboveTheNinetiethPercentile)
{
    // Up to ten frames: every local mean covers all frames and cannot exceed the largest.
    {
        DelayEstimator estimator;
        DelayEstimatorTestPeer peer(estimator);
        ASSERT_TRUE(peer.allocateTables(2, 2));
        // The report works on the second candidate's value, here 0.25 and 0.75; the first is 0.5
        // in both frames. The 90 percent value is the larger, 0.75, and the local mean of 0.5
        // stays below it.
        setCandidates(estimator, 1, 0, {5, 9, 0, 0}, {0.5f, 0.25f, 0, 0});
        setCandidates(estimator, 1, 1, {5, 9, 0, 0}, {0.5f, 0.75f, 0, 0});
        const auto messages = observe(estimator);
        peer.smoothing().ComputeOverlap();
        // Two flags come before the separator but only one mark after it, because the marks start
        // at frame 1.
        const Messages expected = {
            {1, "Xcorr at 90 percent : 0.750000\n"}, {0, " 0"}, {0, " 0"}, {0, "============\n"}, {0, " 0"}};
        EXPECT_EQ(*messages, expected);
    }
    // Thirty frames whose last two score far above the rest: the frames whose neighbourhood
    // (ten frames either side) reaches frame 28 are flagged, and each flagged run marks its
    // neighbourhoods.
    {
        DelayEstimator estimator;
        DelayEstimatorTestPeer peer(estimator);
        ASSERT_TRUE(peer.allocateTables(2, 30));
        for (int f = 0; f < 30; ++f) {
            // Sorted, the scores are eighteen of 0.5, ten of 1.0 and two of 100. Position 0.9 x 30
            // = 27, counted from 0, is the last 1.0, which becomes the threshold.
            const float score = f >= 28 ? 100.0f : (f % 3 == 0 ? 1.0f : 0.5f);
            setCandidates(estimator, 1, f, {5, 9, 0, 0}, {0.5f, score, 0, 0});
        }
        const auto messages = observe(estimator);
        peer.smoothing().ComputeOverlap();
        std::string flags;
        std::string marks;
        bool afterSeparator = false;
        for (const auto &[level, text] : *messages) {
            if (text == "============\n")
                afterSeparator = true;
            else if (level == 0)
                (afterSeparator ? marks : flags) += text;
        }
        EXPECT_EQ((*messages)[0].second, "Xcorr at 90 percent : 1.000000\n");
        std::string expectedFlags;
        // Frame 19 is the first one flagged, so the upper end of the neighbourhood is exclusive:
        // from 19 it reaches frame 28, from 18 only frame 27. A single 100 among about twenty
        // scores lifts the mean to at least 5, well above the threshold of 1.
        for (int f = 0; f < 30; ++f)
            expectedFlags += f >= 19 ? " 1" : " 0";
        std::string expectedMarks;
        // The first flagged frame, 19, marks back to 19 - 10 = 9. Frame 0 has no mark, so the
        // string holds 29 entries.
        for (int f = 1; f < 30; ++f)
            expectedMarks += f >= 9 ? " 1" : " 0";
        EXPECT_EQ(flags, expectedFlags);
        EXPECT_EQ(marks, expectedMarks);
    }
}

TEST(DelayEstimatorModesTest, PairwiseAnalysisGivesTheFrameAnalysisCandidates)
{
    Channels channels;
    const std::vector<float> source = whiteNoise(kBatch + 8000, 9);
    // A negative lag means the channel runs ahead of the reference, so the expected delay is -733.
    // The third channel is unrelated noise: its candidates are arbitrary, yet both analyses must
    // agree on them.
    channels.add(lagged(source, 0, 4000, kBatch)).add(lagged(source, -733, 4000, kBatch));
    channels.add(whiteNoise(kBatch, 10));
    Prepared run(channels, 44100, kBatch);
    // Both analyses work on the windows loaded here, so this must come first. 2200 is one 50 ms
    // step at 44 whole samples per millisecond.
    run.frames->readWindows(2200);
    ASSERT_TRUE(run.peer.AnalyseFrame(1, *run.frames));
    // Copies are needed because the pairwise analysis writes its results into the same entries of
    // frame 1.
    std::vector<std::vector<int32_t>> delays;
    std::vector<std::vector<float>> values;
    for (int c = 0; c < 3; ++c) {
        delays.push_back(delaysOf(run.estimator, c, 1));
        values.push_back(valuesOf(run.estimator, c, 1));
    }
    EXPECT_EQ(delays[1][0], -733);

    ASSERT_TRUE(run.peer.AnalyseFramePairwise(1, *run.frames));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(delaysOf(run.estimator, c, 1), delays[static_cast<size_t>(c)]) << c;
        // Compared exactly, without a tolerance: both ways must produce the same floats.
        EXPECT_EQ(valuesOf(run.estimator, c, 1), values[static_cast<size_t>(c)]) << c;
    }

    std::vector<int32_t> d(4);
    std::vector<float> v(4);
    const std::vector<float> window(100, 0.1f);
    // Here L = 100 and H = 32, so the window exceeds 2H = 64 and the call is refused. With H = 64
    // the window fits, and the largest m allowed is 2 x 64 - 1 = 127: 128 fails and 127 passes.
    EXPECT_FALSE(run.estimator.CorrelatePair(d, v, window, window, 10, 32)) << "L > 2H";
    EXPECT_FALSE(run.estimator.CorrelatePair(d, v, window, window, 128, 64)) << "m > 2H - 1";
    EXPECT_TRUE(run.estimator.CorrelatePair(d, v, window, window, 127, 64));
}

// Re-expressed against channel 0, every delay of a frame drops by channel 0's first delay.
// The run's reference is channel 0, whose first delay is 0, so there nothing changes.
TEST(DelayEstimatorModesTest, ReferenceReExpressionShiftsEveryDelayOfTheFrame)
{
    Channels channels;
    const std::vector<float> source = whiteNoise(kBatch + 8000, 12);
    channels.add(lagged(source, 0, 4000, kBatch)).add(lagged(source, 250, 4000, kBatch));
    DelayEstimationParams params;
    // The value 2 turns on the re-expression against channel 0 that the rest of the test observes.
    params.do_compute_reference = 2;
    Prepared run(channels, 44100, kBatch, params);
    run.frames->readWindows(0);

    DebugLogFile log;
    ASSERT_TRUE(run.peer.AnalyseFrame(0, *run.frames));
    EXPECT_EQ(log.count("reference 0 Delay 0"), 1);
    EXPECT_EQ(run.peer.candidateDelays(1, 0)[0], 250);

    // Measured against channel 1 instead, channel 0 leads by 250; re-expressed, channel 0
    // reads 0 and channel 1 (the measuring reference, at 0) reads +250.
    run.peer.params().reference_channel = 1;
    // The windows read earlier are used again; only the measuring reference has changed.
    ASSERT_TRUE(run.peer.AnalyseFrame(0, *run.frames));
    // Channel 0 measures -250 against channel 1. Subtracting that from each delay gives -250 + 250
    // = 0 for channel 0 and 0 + 250 = 250 for channel 1.
    EXPECT_EQ(log.count("reference 1 Delay -250"), 1);
    EXPECT_EQ(run.peer.candidateDelays(0, 0)[0], 0);
    // The four candidates of the measuring reference all stood at 0, so all four shift to 250.
    EXPECT_EQ(delaysOf(run.estimator, 1, 0), (std::vector<int32_t>{250, 250, 250, 250}));
}

TEST(DelayEstimatorModesTest, ReferenceByXcorrPicksAChannelThatCorrelatesWithTheOthers)
{
    // At 8 kHz the one-second windows need 16384-point transforms; two seconds hold 98.
    constexpr int kRate = 8000;
    constexpr int kLength = 2 * kRate;
    const std::vector<float> source = whiteNoise(kLength + 400, 21);
    Channels channels;
    // Channel 0 is the unrelated one, so a selection that merely fell back to the first channel
    // would fail.
    channels.add(whiteNoise(kLength, 22));
    channels.add(lagged(source, 0, 200, kLength)).add(lagged(source, 37, 200, kLength));
    Prepared run(channels, kRate, kLength);
    const float unrelated = run.frames->AverageXcorr(0, 1, kLength, kRate, 2);
    const float related = run.frames->AverageXcorr(1, 2, kLength, kRate, 2);
    EXPECT_GT(related, 2.0f * unrelated);
    const int reference = run.frames->SelectReferenceByXcorr();
    // Channels 1 and 2 carry the same source and correlate with each other, so either is a correct
    // choice.
    EXPECT_TRUE(reference == 1 || reference == 2) << reference;

    // A batch of the mixer is far too short for one-second windows.
    Channels shortChannels;
    shortChannels.add(lagged(source, 0, 0, kBatch)).add(lagged(source, 5, 0, kBatch));
    Prepared shortRun(shortChannels, 44100, kBatch);
    // One second at 44100 Hz is longer than the 9216 samples available, so no window fits. The
    // average is then 0 and the selection falls back to channel 0, as it does for a single
    // channel.
    EXPECT_EQ(shortRun.frames->AverageXcorr(0, 1, kBatch, 44100, 2), 0.0f);
    EXPECT_EQ(shortRun.frames->SelectReferenceByXcorr(), 0);

    Channels one;
    one.add(lagged(source, 0, 0, kBatch));
    Prepared single(one, 44100, kBatch);
    EXPECT_EQ(single.frames->SelectReferenceByXcorr(), 0);
}

// Levels are the median of block maxima over up to ten blocks of ten seconds (here at
// 1000 Hz, so a second is 1000 samples).
TEST(DelayEstimatorModesTest, ChannelLevelsTakeTheMedianBlockMaximum)
{
    constexpr int kRate = 1000;
    struct Case {
        const char *label;
        int seconds;
        std::vector<std::pair<int, float>> peaks; // (sample, value) over a floor of 0.01
        float level;
    };
    // Block i covers ten seconds from second 20i. Its own peak is 0.05 x (i + 1); the peak of 1.0
    // at second 20i + 15 lies in the gap and must not count.
    std::vector<std::pair<int, float>> tenBlocks;
    for (int i = 0; i < 10; ++i) {
        tenBlocks.emplace_back(20000 * i + 1000, 0.05f * static_cast<float>(i + 1)); // inside block i
        tenBlocks.emplace_back(20000 * i + 15000, 1.0f);                              // between blocks
    }
    // With an even number of blocks the upper of the two middle maxima is taken. For 25 seconds
    // the maxima are 0.3 and 0.6, giving 0.6, while 0.9 at second 11 falls between the blocks. For
    // 200 seconds they run from 0.05 to 0.5, and the sixth is 0.3.
    const Case cases[] = {
        {"five seconds: one block over everything", 5, {{100, 0.2f}, {4900, 0.7f}}, 0.7f},
        {"25 seconds: blocks at 0 and 12.5 s, the larger maximum", 25, {{5000, 0.3f}, {11000, 0.9f}, {15000, 0.6f}},
         0.6f},
        {"200 seconds: ten blocks every 20 s, the sixth smallest", 200, tenBlocks, 0.3f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<float> samples(static_cast<size_t>(c.seconds * kRate), 0.01f);
        // Peaks are written as negative values, so the level is right only if magnitudes are
        // compared.
        for (const auto &[at, value] : c.peaks)
            samples[static_cast<size_t>(at)] = -value;
        Channels channels;
        channels.add(samples).add(std::vector<float>(samples.size(), 0.25f));
        Prepared run(channels, kRate, static_cast<int64_t>(samples.size()));
        run.frames->ComputeChannelLevels();
        EXPECT_FLOAT_EQ(run.frames->channelLevel(0), c.level);
        EXPECT_FLOAT_EQ(run.frames->channelLevel(1), 0.25f);
        // The scale is the channel count times 0.3 over the sum of the levels: for a level of 0.7
        // that is 0.6 / 0.95, about 0.63.
        EXPECT_FLOAT_EQ(run.frames->outputScale(), 2 * 0.3f / (c.level + 0.25f));
    }
}

// The dynamic reference weighs each channel's window energy by its level. A silent channel
// has level 0; dividing by it would give it an infinite score and make it the reference.
TEST(DelayEstimatorModesTest, DynamicReferencePrefersTheLouderChannelNeverASilentOne)
{
    const std::vector<float> source = whiteNoise(kBatch, 31);
    std::vector<float> quiet = source;
    for (float &v : quiet)
        v *= 0.1f;
    Channels channels;
    channels.add(quiet).add(source).add(std::vector<float>(kBatch, 0.0f));
    Prepared run(channels, 44100, kBatch);
    // Every score starts at 1/C, a third for these three channels, before any window is weighed.
    run.frames->ResetChannelScores();
    EXPECT_FLOAT_EQ(run.frames->channelScore(2), 1.0f / 3.0f);
    // Levels come before the dynamic reference, which weighs the window energies by them.
    run.frames->ComputeChannelLevels();
    EXPECT_EQ(run.frames->channelLevel(2), 0.0f);
    EXPECT_EQ(run.frames->ComputeDynamicReference(), 1);
    EXPECT_TRUE(std::isfinite(run.frames->channelScore(2)));
    EXPECT_DOUBLE_EQ(run.frames->channelEnergy(2), 1.0) << "a silent window counts as energy 1";

    // A window before the channel's start is led by zeros.
    const int32_t delays[] = {-4000, 0, 0};
    // Channel 0's window starts at sample -4000, so its entries 0 to 3999 are zeros and entry 4000
    // holds the first real sample. The zeros count as read: 4400 is the whole 100 ms window at 44
    // samples per millisecond.
    run.frames->UpdateDynamicReference(0, delays);
    EXPECT_EQ(run.frames->samplesRead(0), 4400);
    EXPECT_EQ(run.frames->window(0)[3999], 0.0f);
    EXPECT_EQ(run.frames->window(0)[4000], quiet[0]);
}

TEST(DelayEstimatorModesTest, ProcessingRegionLowersTheLengthToTheRegionsEnd)
{
    struct Case {
        const char *label;
        const char *uemFile;
        float endSeconds;
        int64_t length;
        Messages messages;
    };
    // Without a file name the end time is ignored, so 0.1 changes nothing in the first row. With
    // one, 0.1 s x 44100 gives 4410 samples. One second would be 44100, more than the store holds,
    // so the length stays at 9216 and a level 5 warning comes before the final line.
    const Case cases[] = {
        {"no region file", "", 0.1f, kBatch, {{1, "Processing frames from 0 to 9216\n"}}},
        {"region inside the data",
         "regions.uem",
         0.1f,
         4410,
         {{1, "UEM Start time 0.000000 , end time 0.100000\n"}, {1, "Processing frames from 0 to 4410\n"}}},
        {"region beyond the data",
         "regions.uem",
         1.0f,
         kBatch,
         {{1, "UEM Start time 0.000000 , end time 1.000000\n"},
          {5, "WARNING: number of frames in raw file are fewer than claimed in UEM file, proceeding with real #\n"},
          {1, "Processing frames from 0 to 9216\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Channels channels;
        channels.add(whiteNoise(kBatch, 40));
        DelayEstimationParams params;
        params.uem_file = c.uemFile;
        Prepared run(channels, 44100, kBatch, params);
        // The test creates no region file: the name only switches the region on, and its end is
        // set here, after prepare and before the report that applies it.
        DelayEstimatorTestPeer::setRegionEndTime(*run.frames, c.endSeconds);
        const auto messages = observe(run.estimator);
        run.frames->ReportProcessingRegion();
        EXPECT_EQ(run.frames->totalLength(), c.length);
        // Only the length to process is lowered; the store's own length stays as it was.
        EXPECT_EQ(run.frames->storeLength(), kBatch);
        EXPECT_EQ(run.frames->regionStart(), 0.0f);
        EXPECT_EQ(*messages, c.messages);
    }
}

TEST(DelayEstimatorModesTest, WindowCorrelationAndChannelWeights)
{
    const std::vector<float> source = whiteNoise(kBatch, 50);
    std::vector<float> opposite = source;
    for (float &v : opposite)
        v = -v;
    Channels channels;
    channels.add(source).add(source).add(opposite);
    Prepared run(channels, 44100, kBatch);
    run.frames->readWindows(0);
    run.frames->ComputeWindowXcorr();
    const double energy = run.frames->channelEnergy(0);
    // The sum of products is divided by both energies. For equal windows that is E / (E x E) = 1 /
    // E, not 1, so the value depends on the signal's level.
    EXPECT_NEAR(run.frames->pairCorrelation(0, 1), 1.0 / energy, 1e-9 / energy) << "equal windows: 1 / sum x^2";
    // The sum of products is negative here and is stored as 0, so opposite channels count as
    // unrelated.
    EXPECT_EQ(run.frames->pairCorrelation(0, 2), 0.0) << "opposite windows";
    EXPECT_EQ(run.frames->pairCorrelation(2, 1), 0.0);

    // Three channels, the third hardly correlating: its share of the others' sum is below
    // 1 / (10 x 2) = 0.05, so it gets no weight and the other two share all of it.
    const struct {
        // Set by hand to replace the measured values. The rows sum to 0.81, 0.81 and 0.02, or 1.64
        // in all, so the shares are about 0.494 for channels 0 and 1 and 0.012 for channel 2.
        int i;
        int j;
        double value;
    } correlations[] = {{0, 1, 0.8}, {1, 0, 0.8}, {0, 2, 0.01}, {2, 0, 0.01}, {1, 2, 0.01}, {2, 1, 0.01}};
    for (const auto &[i, j, value] : correlations)
        DelayEstimatorTestPeer::setPairCorrelation(*run.frames, i, j, value);
    run.frames->ResetChannelScores();
    run.peer.frameMark(1, 0) = 1; // judged noisy: its score stays
    run.frames->AdaptChannelWeights(0);
    EXPECT_EQ(run.frames->channelWeight(2), 0.0f);
    EXPECT_NEAR(run.frames->channelWeight(0) + run.frames->channelWeight(1), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(run.frames->channelScore(1), 1.0f / 3.0f);
    // The score takes 0.05 of the new share and keeps 0.95 of the old third: 0.0247 + 0.3167 is
    // about 0.341. Channel 1 has the same share but keeps 1/3, because its frame is marked.
    EXPECT_FLOAT_EQ(run.frames->channelScore(0), static_cast<float>(0.05 * (0.81 / 1.64) + 0.95 / 3.0));

    // Without adaptation every channel starts from 1/C; the bad one still drops out.
    run.peer.params().do_adapt_weights = 0;
    // Each channel starts at 1/3. Dropping channel 2 leaves a total of 2/3, and dividing by it
    // gives the other two 0.5 each, whatever scores the earlier call left.
    run.frames->AdaptChannelWeights(0);
    EXPECT_FLOAT_EQ(run.frames->channelWeight(0), 0.5f);
    EXPECT_FLOAT_EQ(run.frames->channelWeight(1), 0.5f);
    EXPECT_EQ(run.frames->channelWeight(2), 0.0f);
}
