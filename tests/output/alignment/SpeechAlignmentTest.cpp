// The estimator on real speech: a spoken sentence (espeak-ng, resampled to 44.1 kHz with sox)
// and copies of it lagging by known sample counts (sox pad/trim), with and without noise at
// 10 dB SNR and at a fifth of the level, run through the mixer's sequence of batches.

#include "AlignmentTestSignals.h"
#include "output/alignment/DelayEstimator.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pravelo::alignment;
namespace fs = std::filesystem;

using alignment_test::kRate;

namespace {

// The mixer's batch: five 1024-sample packets, with 0.4 x that of history and look-ahead.
constexpr int kBatchSamples = 5 * 1024;
constexpr int kMargin = 2 * 1024;
constexpr int kAnalysis = kBatchSamples + 2 * kMargin;
constexpr int kWindow = 4400;
// An estimate within this many samples of the lag counts as the lag.
constexpr int kTolerance = 2;
const int kLagTable[] = {0, 1, 17, 100, 441, 1000, 2000, -1, -17, -100, -441, -1000, -2000};

std::vector<float> readRawFloats(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), samples.size() * sizeof(float), reinterpret_cast<char *>(samples.data()));
    return samples;
}

double rms(const std::vector<float> &x, int64_t from, int64_t to)
{
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, static_cast<int64_t>(x.size()));
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return std::sqrt(sum / static_cast<double>(to - from));
}

std::vector<float> withNoise(std::vector<float> x, double snrDb, unsigned seed)
{
    const double power = std::pow(rms(x, 0, static_cast<int64_t>(x.size())), 2.0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0.0, std::sqrt(power / std::pow(10.0, snrDb / 10.0)));
    for (float &v : x)
        v += static_cast<float>(normal(rng));
    return x;
}

struct BatchEstimate {
    int64_t start; // first analysis sample of the batch in the channels
    std::vector<int32_t> delays;
    std::vector<int32_t> shifts;
};

// The mixer's sequence: batch b analyses samples b*N - M .. b*N + N + M of every channel and
// keeps the middle N samples of the aligned average.
std::vector<BatchEstimate> runBatches(const std::vector<std::vector<float>> &channels, DelayHistories &histories,
                                      std::vector<float> &mix)
{
    std::vector<BatchEstimate> estimates;
    const int64_t length = static_cast<int64_t>(channels[0].size());
    for (int64_t b = 0; (b + 1) * kBatchSamples + kMargin <= length; ++b) {
        const int64_t start = b * kBatchSamples - kMargin;
        alignment_test::Channels analysis;
        for (const auto &channel : channels)
            analysis.add(alignment_test::lagged(channel, 0, start, kAnalysis));
        auto store = MultiChannelAudio::create(analysis.list(), kRate, kAnalysis);
        DelayEstimator estimator;
        EXPECT_TRUE(estimator.run(*store, histories));
        BatchEstimate estimate{start, {}, {}};
        for (int c = 0; c < static_cast<int>(channels.size()); ++c) {
            estimate.delays.push_back(estimator.chosenDelay(c, 0));
            estimate.shifts.push_back(estimator.appliedShift(c));
        }
        estimates.push_back(estimate);
        mix.insert(mix.end(), store->data() + kMargin, store->data() + kMargin + kBatchSamples);
    }
    return estimates;
}

// How the mix lines up with the reference: the lag (within +-range) at which it correlates
// best, and its correlation coefficient at lag 0. Computed through FFTW.
struct Alignment {
    int bestLag;
    double coefficient;
};

Alignment alignmentOf(const std::vector<float> &reference, const std::vector<float> &mix, int range)
{
    const size_t n = std::min(reference.size(), mix.size());
    size_t size = 1;
    while (size < n + static_cast<size_t>(range) + 1)
        size <<= 1;
    std::vector<double> a(size, 0.0);
    std::vector<double> b(size, 0.0);
    std::copy_n(reference.begin(), n, a.begin());
    std::copy_n(mix.begin(), n, b.begin());
    std::vector<fftw_complex> fa(size / 2 + 1);
    std::vector<fftw_complex> fb(size / 2 + 1);
    fftw_plan pa = fftw_plan_dft_r2c_1d(static_cast<int>(size), a.data(), fa.data(), FFTW_ESTIMATE);
    fftw_plan pb = fftw_plan_dft_r2c_1d(static_cast<int>(size), b.data(), fb.data(), FFTW_ESTIMATE);
    fftw_execute(pa);
    fftw_execute(pb);
    // conj(A) B: entry tau is sum_i a[i] b[i + tau].
    for (size_t k = 0; k < fa.size(); ++k) {
        const double re = fa[k][0] * fb[k][0] + fa[k][1] * fb[k][1];
        const double im = fa[k][0] * fb[k][1] - fa[k][1] * fb[k][0];
        fa[k][0] = re;
        fa[k][1] = im;
    }
    std::vector<double> correlation(size);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(static_cast<int>(size), fa.data(), correlation.data(), FFTW_ESTIMATE);
    fftw_execute(inverse);
    fftw_destroy_plan(pa);
    fftw_destroy_plan(pb);
    fftw_destroy_plan(inverse);

    Alignment result{0, 0.0};
    double best = -1e300;
    for (int lag = -range; lag <= range; ++lag) {
        const double value = correlation[static_cast<size_t>(lag >= 0 ? lag : static_cast<int>(size) + lag)];
        if (value > best) {
            best = value;
            result.bestLag = lag;
        }
    }
    double ra = 0.0;
    double rb = 0.0;
    for (size_t i = 0; i < n; ++i) {
        ra += static_cast<double>(reference[i]) * reference[i];
        rb += static_cast<double>(mix[i]) * mix[i];
    }
    result.coefficient = correlation[0] / static_cast<double>(size) / std::sqrt(ra * rb);
    return result;
}

class SpeechAlignmentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::temp_directory_path() / ("pravelo-speech-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const fs::path wav = dir_ / "speech.wav";
        const fs::path raw = dir_ / "speech.f32";
        const std::string speak = "espeak-ng -w '" + wav.string() +
                                  "' 'Three cameras hear one speaker. Each microphone picks up the voice a little "
                                  "later than the one before.'";
        const std::string resample =
            "sox -V1 '" + wav.string() + "' -r 44100 -c 1 -e floating-point -b 32 -t raw '" + raw.string() + "' gain -3";
        if (std::system(speak.c_str()) != 0 || std::system(resample.c_str()) != 0) {
            error_ = "espeak-ng or sox failed (scripts/setup installs both)";
            return;
        }
        speech_ = readRawFloats(raw);
        if (speech_.size() < static_cast<size_t>(3 * kRate))
            error_ = "espeak-ng produced too little speech";
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
    }

    // The speech lagging by `lag` samples, made by sox (leading silence for a lag, the start
    // trimmed away for a lead), cut or padded to the speech's length.
    static std::vector<float> laggedBySox(int lag, double volume = 1.0)
    {
        const fs::path in = dir_ / "speech.f32";
        const fs::path out = dir_ / ("lag" + std::to_string(lag) + ".f32");
        const std::string format = "-t raw -r 44100 -e floating-point -b 32 -c 1";
        std::string effect = lag >= 0 ? "pad " + std::to_string(lag) + "s" : "trim " + std::to_string(-lag) + "s";
        if (volume != 1.0)
            effect += " vol " + std::to_string(volume);
        const std::string command = "sox -V1 " + format + " '" + in.string() + "' " + format + " '" + out.string() +
                                    "' " + effect;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<float> samples = readRawFloats(out);
        samples.resize(speech_.size(), 0.0f);
        return samples;
    }

    // Whether frame 0 of the batch starting at `start` holds speech that both channels hear:
    // the part of the reference window the lagged window shares.
    static bool heardByBoth(int64_t start, int lag)
    {
        const int64_t from = start + std::max(0, lag);
        const int64_t to = start + kWindow + std::min(0, lag);
        return rms(speech_, from, to) > 0.2 * activeRms();
    }
    static double activeRms() { return rms(speech_, 0, static_cast<int64_t>(speech_.size())); }

    struct LagReport {
        int heard = 0;     // speech batches both channels hear
        int hits = 0;      // ... whose estimate is the lag within 2 samples
        int zeroLag = 0;   // ... whose estimate is 0 or +-1 (see the clean-speech test)
        int shiftHits = 0; // ... whose applied shift is the lag within 2 samples
        int32_t finalShift = 0;
        int32_t lowest = 0; // range of all estimates
        int32_t highest = 0;
    };

    // Runs the mixer's batches over the channels (channel 0 the reference, channel c lagging
    // by lags[c - 1]) and reports each lagging channel's estimates over the speech batches.
    static std::vector<LagReport> evaluate(const std::vector<std::vector<float>> &channels, const std::vector<int> &lags,
                                           Alignment *mixAlignment = nullptr)
    {
        DelayHistories histories;
        std::vector<float> mix;
        const auto estimates = runBatches(channels, histories, mix);
        std::vector<LagReport> reports(lags.size());
        for (size_t i = 0; i < lags.size(); ++i) {
            LagReport &report = reports[i];
            const int lag = lags[i];
            report.lowest = report.highest = estimates.front().delays[i + 1];
            for (const BatchEstimate &e : estimates) {
                const int32_t estimate = e.delays[i + 1];
                report.lowest = std::min(report.lowest, estimate);
                report.highest = std::max(report.highest, estimate);
                if (!heardByBoth(e.start, lag))
                    continue;
                ++report.heard;
                report.hits += std::abs(estimate - lag) <= kTolerance;
                report.zeroLag += std::abs(estimate) <= 1;
                report.shiftHits += std::abs(e.shifts[i + 1] - lag) <= kTolerance;
            }
            report.finalShift = estimates.back().shifts[i + 1];
        }
        if (mixAlignment != nullptr)
            *mixAlignment = alignmentOf(speech_, mix, 2500);
        return reports;
    }

    // What clean speech gives at every lag (see CleanSpeechEveryLagShiftsIntoLine).
    static void expectCleanResult(const LagReport &r, int lag, int minHitPercent = 20)
    {
        ASSERT_GT(r.heard, 30);
        EXPECT_GE(r.hits + r.zeroLag, r.heard - r.heard / 10) << "estimates other than the lag or 0";
        EXPECT_GE(r.hits * 100, r.heard * minHitPercent);
        if (std::abs(lag) >= DelayHistories::kMinRecordedDelay)
            EXPECT_NEAR(r.finalShift, lag, kTolerance);
        else
            EXPECT_EQ(r.finalShift, 0) << "delays below 6 samples are not corrected";
        // Whatever the windows hold, estimates stay in the lag window (-2201 .. 2197).
        EXPECT_GE(r.lowest, -2201);
        EXPECT_LE(r.highest, 2197);
    }
    static void expectAligned(const Alignment &mix, int lag, double minCoefficient)
    {
        if (std::abs(lag) >= DelayHistories::kMinRecordedDelay)
            EXPECT_EQ(mix.bestLag, 0);
        else
            EXPECT_LE(std::abs(mix.bestLag), std::abs(lag));
        EXPECT_GE(mix.coefficient, minCoefficient);
    }

    static inline fs::path dir_;
    static inline std::string error_;
    static inline std::vector<float> speech_;
};

} // namespace

// Clean speech at every lag of the table. espeak-ng speaks at 22.05 kHz, so the upper half of
// the 44.1 kHz spectrum is empty; the phase transform weighs those bins like all others, and
// there the leakage of the window ends (the Hamming window stays at 0.08, at the same places
// in both channels) correlates at lag 0. Between a quarter and three quarters of the windows
// therefore report 0 or +-1 instead of the lag (measured: 15 to 32 hits of about 40). The
// histories leave such small delays out, so the applied shift is the lag all the same, and
// the aligned average lines up with the reference.
TEST_F(SpeechAlignmentTest, CleanSpeechEveryLagShiftsIntoLine)
{
    for (int lag : kLagTable) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        Alignment mix{};
        expectCleanResult(evaluate({speech_, laggedBySox(lag)}, {lag}, &mix)[0], lag);
        expectAligned(mix, lag, 0.98);
    }
}

// The phase transform does not see levels: a channel at a fifth of the level gives the
// clean results, alone and with its own noise at 10 dB below it.
TEST_F(SpeechAlignmentTest, QuieterChannelGivesTheSameResults)
{
    for (int lag : {17, -441, 2000}) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        Alignment mix{};
        expectCleanResult(evaluate({speech_, laggedBySox(lag, 0.2)}, {lag}, &mix)[0], lag);
        expectAligned(mix, lag, 0.98);
    }
    const LagReport noisy =
        evaluate({withNoise(speech_, 10.0, 11u), withNoise(laggedBySox(441, 0.2), 10.0, 12u)}, {441})[0];
    EXPECT_GE(noisy.hits, noisy.heard * 3 / 4);
    EXPECT_NEAR(noisy.finalShift, 441, kTolerance);
}

// Both channels with white noise 10 dB below the speech. The noise fills the empty upper
// band, so the zero-lag answers vanish, and up to +-441 samples at least three windows in
// four find the lag and the shift stays on it. Beyond that the two windows share less speech
// while all their noise counts: the Hamming-weighted overlap of the two 4400-sample windows
// is 75 % of a full one at 1000 samples and 30 % at 2000. +-1000 is still found in about two
// thirds of the windows and the aligned average still lines up with the reference, but stray
// estimates reach the history's median for stretches of up to half the speech. At +-2000 the
// true peak (about 0.06) sits at the level of the largest of the 4401 noise values of the
// phase transform (0.05 to 0.08), so no window can tell it apart; only the estimates' range
// is checked there. Delays below 6 samples never enter the history, which then holds only
// the noisy windows' stray estimates, so their shift is not asserted either.
TEST_F(SpeechAlignmentTest, NoisySpeechFindsTheLagUpToTheMiddleOfTheRange)
{
    const std::vector<float> reference = withNoise(speech_, 10.0, 11u);
    for (int lag : kLagTable) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        Alignment mix{};
        const LagReport r =
            evaluate({reference, withNoise(laggedBySox(lag), 10.0, 5000u + static_cast<unsigned>(lag + 3000))}, {lag},
                     &mix)[0];
        ASSERT_GT(r.heard, 30);
        EXPECT_GE(r.lowest, -2201);
        EXPECT_LE(r.highest, 2197);
        if (std::abs(lag) <= 441) {
            EXPECT_GE(r.hits, r.heard * 3 / 4);
            if (std::abs(lag) >= DelayHistories::kMinRecordedDelay) {
                EXPECT_GE(r.shiftHits, r.heard * 3 / 4);
                EXPECT_NEAR(r.finalShift, lag, kTolerance);
                expectAligned(mix, lag, 0.95);
            }
        } else if (std::abs(lag) == 1000) {
            EXPECT_GE(r.hits, r.heard / 2);
            expectAligned(mix, lag, 0.8);
        }
    }
}

// Three channels, each lagging the reference by its own amount: each gets its own shift.
TEST_F(SpeechAlignmentTest, ThreeChannelsAreShiftedIndependently)
{
    Alignment mix{};
    const auto reports = evaluate({speech_, laggedBySox(441), laggedBySox(-1000)}, {441, -1000}, &mix);
    expectCleanResult(reports[0], 441);
    expectCleanResult(reports[1], -1000);
    expectAligned(mix, 441, 0.98);
}

// A silent channel beside speech has no estimate in any batch: the substitute delay -1 (value
// 0.0001), too small to shift, and the average is half the reference.
TEST_F(SpeechAlignmentTest, SilentChannelHasNoEstimate)
{
    DelayHistories histories;
    std::vector<float> mix;
    const auto estimates = runBatches({speech_, std::vector<float>(speech_.size(), 0.0f)}, histories, mix);
    for (const BatchEstimate &e : estimates) {
        EXPECT_EQ(e.delays[1], -1) << "batch at " << e.start;
        EXPECT_EQ(e.shifts[1], 0) << "batch at " << e.start;
    }
    EXPECT_TRUE(histories.history(1).empty());
    for (size_t i = 0; i < mix.size(); i += 101)
        ASSERT_FLOAT_EQ(mix[i], 0.5f * speech_[i]) << "sample " << i;
}
