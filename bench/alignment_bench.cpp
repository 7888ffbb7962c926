// Speed of the audio alignment engine: one delay-estimator run for a mixer batch of five
// 1024-sample packets over three channels, and the 16384-point real FFT it uses, beside
// FFTW's single-precision real transform (FFTW_MEASURE plan) in the same process.
//
// Each figure is the best of several rounds of the mean time per call.

#include "output/alignment/DelayEstimator.h"
#include "output/alignment/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace pravelo::alignment;
using Clock = std::chrono::steady_clock;

namespace {

// Also turns the batch's sample count into its playing time when the share of a core is worked out
// in main.
constexpr int kRate = 44100;
constexpr int kBatchSamples = 5 * 1024;        // what one batch adds to the mix
constexpr int kAnalysis = kBatchSamples + 4096; // with history and look-ahead: 9216
constexpr int kFftLength = 16384;
constexpr int kRounds = 7;

// Times `calls` runs of `work` as one block and divides, so the clock's own cost is spread over
// the block. The lowest round is kept because other load on the machine can only make a round
// longer. `calls` must be above zero.
template <class Work>
double bestMicroseconds(int calls, Work work)
{
    // Larger than any real timing, so the first round replaces it.
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            work();
        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
        best = std::min(best, elapsed.count() / calls);
    }
    return best;
}

// A fixed seed gives the same samples on every run, so the figures of two runs come from the same
// input.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 0.3f);
    std::vector<float> x(n);
    for (float &v : x)
        v = normal(rng);
    return x;
}

} // namespace

int main()
{
    // Three channels of one source: the reference, one lagging 441 samples, one leading 1000.
    const std::vector<float> source = noise(kAnalysis + 4000, 1);
    std::vector<std::vector<float>> samples;
    for (int lag : {0, 441, -1000}) {
        std::vector<float> channel(kAnalysis);
        // The offset of 2000 keeps the index inside the source's 13216 samples for lags from -2000
        // to 2000. With lag 441, sample 0 is source[1559], which the reference reached 441 samples
        // earlier; with lag -1000 the last index is 9215 + 3000 = 12215.
        for (int n = 0; n < kAnalysis; ++n)
            channel[static_cast<size_t>(n)] = source[static_cast<size_t>(n + 2000 - lag)];
        samples.push_back(std::move(channel));
    }
    // These entries point into the vectors in `samples`, which must stay alive and unchanged while
    // the estimator runs.
    std::vector<ChannelSamples> channels;
    for (const auto &channel : samples)
        channels.push_back({channel.data(), kAnalysis});

    // Kept outside the timed work, so one set of histories goes through all 7 x 200 runs. The
    // sample store and the estimator are built anew in each call, and their construction is part
    // of the time.
    DelayHistories histories;
    int32_t delays[2] = {0, 0};
    const double runUs = bestMicroseconds(200, [&] {
        auto store = MultiChannelAudio::create(channels, kRate, kAnalysis);
        DelayEstimator estimator;
        estimator.run(*store, histories);
        delays[0] = estimator.chosenDelay(1, 0);
        delays[1] = estimator.chosenDelay(2, 0);
    });
    // 5120 samples at 44100 Hz last about 116100 us, so the 2 % target allows about 2322 us per
    // run.
    const double batchUs = 1e6 * kBatchSamples / kRate;

    // The transforms.
    auto fft = RealFft::create(kFftLength);
    std::vector<float> x = noise(kFftLength, 2);
    std::vector<float> spectrum(kFftLength);
    std::vector<float> scratch(kFftLength);
    std::vector<float> back(kFftLength);
    float *fftwIn = fftwf_alloc_real(kFftLength);
    float *fftwBack = fftwf_alloc_real(kFftLength);
    // A real transform of n points gives n / 2 + 1 complex values, here 8193.
    fftwf_complex *fftwOut = fftwf_alloc_complex(kFftLength / 2 + 1);
    fftwf_complex *fftwScratch = fftwf_alloc_complex(kFftLength / 2 + 1);
    // Planning with FFTW_MEASURE overwrites the arrays, so the input is copied in only after both
    // plans exist.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(kFftLength, fftwIn, fftwOut, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(kFftLength, fftwScratch, fftwBack, FFTW_MEASURE);
    std::memcpy(fftwIn, x.data(), sizeof(float) * kFftLength);
    fftwf_execute(forward);

    // Leaves its result in `spectrum`, which the inverse below copies from, so this has to run
    // first.
    const double oursForwardUs = bestMicroseconds(3000, [&] { fft->do_fft(spectrum.data(), x.data()); });
    const double fftwForwardUs = bestMicroseconds(3000, [&] { fftwf_execute(forward); });
    const double oursInverseUs = bestMicroseconds(3000, [&] {
        std::memcpy(scratch.data(), spectrum.data(), sizeof(float) * kFftLength);
        fft->do_ifft(scratch.data(), back.data());
    });
    const double fftwInverseUs = bestMicroseconds(3000, [&] {
        // c2r destroys its input, like do_ifft; both copy the spectrum first.
        std::memcpy(fftwScratch, fftwOut, sizeof(fftwf_complex) * (kFftLength / 2 + 1));
        fftwf_execute(inverse);
    });
    // Each result is dropped at once, so the figure includes freeing the tables.
    const double createUs = bestMicroseconds(200, [&] { RealFft::create(kFftLength); });

    std::printf("Delay estimator, one batch (5 x 1024 samples + 2 x 2048 context, 3 channels, 44.1 kHz)\n");
    std::printf("  run                      %9.1f us   (estimates %d and %d for 441 and -1000)\n", runUs, delays[0],
                delays[1]);
    std::printf("  batch duration           %9.1f us\n", batchUs);
    std::printf("  share of one core        %9.2f %%   (target < 2 %%)\n", 100.0 * runUs / batchUs);
    std::printf("Real FFT, %d points          ours       FFTW     ratio   (target ratio <= 2)\n", kFftLength);
    std::printf("  forward                  %7.2f us %7.2f us %7.2f\n", oursForwardUs, fftwForwardUs,
                oursForwardUs / fftwForwardUs);
    std::printf("  inverse                  %7.2f us %7.2f us %7.2f\n", oursInverseUs, fftwInverseUs,
                oursInverseUs / fftwInverseUs);
    std::printf("  construction (tables)    %7.2f us\n", createUs);

    // The plans refer to the arrays, so they go first. Memory from fftwf_alloc must be returned
    // with fftwf_free.
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(fftwIn);
    fftwf_free(fftwBack);
    fftwf_free(fftwOut);
    fftwf_free(fftwScratch);
    return 0;
}
