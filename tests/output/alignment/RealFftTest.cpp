#include "output/alignment/RealFft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

using namespace pravelo::alignment;

using pravelo::alignment::RealFft;

namespace {

// FFTW's real transform of x in double precision, re-ordered to the packed layout:
// real parts at 0 .. N/2, then -Im X_k at N/2 + k.
std::vector<double> referenceSpectrum(const std::vector<float> &x)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> in(x.begin(), x.end());
    std::vector<fftw_complex> out(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> packed(static_cast<size_t>(n));
    if (n == 1) {
        packed[0] = out[0][0];
        return packed;
    }
    for (int k = 0; k <= n / 2; ++k)
        packed[static_cast<size_t>(k)] = out[static_cast<size_t>(k)][0];
    for (int k = 1; k < n / 2; ++k)
        packed[static_cast<size_t>(n / 2 + k)] = -out[static_cast<size_t>(k)][1];
    return packed;
}

// FFTW's unscaled inverse real transform of a packed spectrum, in double precision.
std::vector<double> referenceInverse(const std::vector<float> &packed)
{
    const int n = static_cast<int>(packed.size());
    std::vector<fftw_complex> in(static_cast<size_t>(n / 2 + 1));
    in[0][0] = packed[0];
    in[0][1] = 0.0;
    for (int k = 1; k < n / 2; ++k) {
        in[static_cast<size_t>(k)][0] = packed[static_cast<size_t>(k)];
        in[static_cast<size_t>(k)][1] = -packed[static_cast<size_t>(n / 2 + k)];
    }
    in[static_cast<size_t>(n / 2)][0] = packed[static_cast<size_t>(n / 2)];
    in[static_cast<size_t>(n / 2)][1] = 0.0;
    std::vector<double> out(static_cast<size_t>(n));
    fftw_plan plan = fftw_plan_dft_c2r_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return out;
}

std::vector<float> randomSignal(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float &v : x)
        v = uniform(rng);
    return x;
}

template <class A, class B>
double maxDifference(const A &a, const B &b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i])));
    return worst;
}

template <class A>
double maxMagnitude(const A &a)
{
    double worst = 0.0;
    for (auto v : a)
        worst = std::max(worst, std::fabs(static_cast<double>(v)));
    return worst;
}

// Single-precision rounding over the transform's log2(N) levels of additions.
double floatTolerance(int bits)
{
    return 2.0 * FLT_EPSILON * std::max(bits, 1);
}

} // namespace

// Forward, inverse and round trip against FFTW for every length from 1 to 2^17 (the longest
// the estimator builds); lengths of 2^11 and more run their first passes in tiles, and
// lengths of 2^14 and more run passes whose twiddles are rotated instead of tabled.
TEST(RealFftTest, MatchesFftwToFloatPrecisionForAllLengthsUpTo131072)
{
    for (int bits = 0; bits <= 17; ++bits) {
        SCOPED_TRACE("N = 2^" + std::to_string(bits));
        const size_t n = size_t{1} << bits;
        auto fft = RealFft::create(static_cast<int64_t>(n));
        ASSERT_NE(fft, nullptr);
        const std::vector<float> x = randomSignal(n, 100u + static_cast<unsigned>(bits));
        const std::vector<float> input = x;

        std::vector<float> spectrum(n);
        ASSERT_TRUE(fft->do_fft(spectrum.data(), x.data()));
        EXPECT_EQ(x, input) << "do_fft changed its input";
        const std::vector<double> expected = referenceSpectrum(x);
        const double scale = maxMagnitude(expected);
        EXPECT_LE(maxDifference(spectrum, expected), floatTolerance(bits) * scale);

        // do_ifft alone, against FFTW's inverse of the same spectrum (f is scratch).
        const std::vector<double> expectedInverse = referenceInverse(spectrum);
        std::vector<float> scratch = spectrum;
        std::vector<float> inverse(n);
        ASSERT_TRUE(fft->do_ifft(scratch.data(), inverse.data()));
        EXPECT_LE(maxDifference(inverse, expectedInverse), floatTolerance(bits) * maxMagnitude(expectedInverse));

        // ifft(fft(x)) = N x, unscaled.
        std::vector<double> scaled(n);
        for (size_t i = 0; i < n; ++i)
            scaled[i] = static_cast<double>(n) * x[i];
        EXPECT_LE(maxDifference(inverse, scaled), floatTolerance(bits) * maxMagnitude(scaled));
    }
}

// The same comparison against FFTW's own single-precision transform: the two agree within
// the rounding of both.
TEST(RealFftTest, AgreesWithFftwSinglePrecisionTransform)
{
    for (int bits : {4, 10, 14, 16}) {
        SCOPED_TRACE("N = 2^" + std::to_string(bits));
        const int n = 1 << bits;
        std::vector<float> x = randomSignal(static_cast<size_t>(n), 7u);
        std::vector<float> in = x;
        std::vector<fftwf_complex> out(static_cast<size_t>(n / 2 + 1));
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
        fftwf_execute(plan);
        fftwf_destroy_plan(plan);
        std::vector<float> packed(static_cast<size_t>(n));
        for (int k = 0; k <= n / 2; ++k)
            packed[static_cast<size_t>(k)] = out[static_cast<size_t>(k)][0];
        for (int k = 1; k < n / 2; ++k)
            packed[static_cast<size_t>(n / 2 + k)] = -out[static_cast<size_t>(k)][1];

        auto fft = RealFft::create(n);
        std::vector<float> spectrum(static_cast<size_t>(n));
        ASSERT_TRUE(fft->do_fft(spectrum.data(), x.data()));
        EXPECT_LE(maxDifference(spectrum, packed), 2.0 * floatTolerance(bits) * maxMagnitude(packed));
    }
}

// The packing: an impulse is flat and real; sin(2 pi n / N) puts N/2 into the slot of -Im X_1.
TEST(RealFftTest, PacksRealPartsFirstAndNegatedImaginaryPartsAfter)
{
    const int n = 64;
    auto fft = RealFft::create(n);
    std::vector<float> x(n, 0.0f);
    std::vector<float> f(n);
    x[0] = 1.0f;
    ASSERT_TRUE(fft->do_fft(f.data(), x.data()));
    for (int k = 0; k < n; ++k)
        EXPECT_FLOAT_EQ(f[static_cast<size_t>(k)], k <= n / 2 ? 1.0f : 0.0f) << "index " << k;

    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * i / n));
    ASSERT_TRUE(fft->do_fft(f.data(), x.data()));
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(f[static_cast<size_t>(k)], k == n / 2 + 1 ? n / 2.0 : 0.0, 1e-5) << "index " << k;
}

TEST(RealFftTest, RefusesInvalidLengthsAndBuffers)
{
    for (int64_t n : {int64_t{0}, int64_t{-8}, int64_t{3}, int64_t{12}, (int64_t{1} << 31)})
        EXPECT_EQ(RealFft::create(n), nullptr) << n;

    auto fft = RealFft::create(16);
    ASSERT_NE(fft, nullptr);
    EXPECT_EQ(fft->length(), 16);
    EXPECT_EQ(fft->bits(), 4);
    std::vector<float> a(16, 1.0f);
    std::vector<float> b(16, 7.0f);
    EXPECT_FALSE(fft->do_fft(a.data(), a.data()));
    EXPECT_FALSE(fft->do_fft(nullptr, a.data()));
    EXPECT_FALSE(fft->do_ifft(a.data(), nullptr));
    EXPECT_FALSE(fft->do_ifft(b.data(), b.data()));
    EXPECT_EQ(b, std::vector<float>(16, 7.0f)) << "a refused transform must not write";
}
