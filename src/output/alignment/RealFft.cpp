#include "RealFft.h"

#include "Log.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::alignment {

namespace {

constexpr float kSqrtHalf = 0.70710677f;
// Passes up to this one read the cosine table; later passes rotate a (cos, sin) pair.
constexpr int kLastTabledPass = 12;
// Every pass up to 9 works inside blocks of at most 2^10 values. The transforms run all of
// them on one such chunk before the next, so a chunk stays in the first-level cache instead
// of every pass streaming the whole array; each pass still reads one buffer and writes the
// other at the same places, so the result is the same.
constexpr int kChunkBits = 10;

// One forward butterfly row of a pass: merges the half spectra a and b (n values each)
// into d (2n values). twiddle(i) gives (cos, sin)(i * pi / n).
template <class Twiddle>
inline void forwardButterflies(float *__restrict d, const float *__restrict a, const float *__restrict b,
                               int64_t n, int64_t h, Twiddle twiddle)
{
    for (int64_t i = 1; i < h; ++i) {
        const auto [cs, sn] = twiddle(i);
        float v = b[i] * cs - b[h + i] * sn;
        d[i] = a[i] + v;
        d[n - i] = a[i] - v;
        v = b[i] * sn + b[h + i] * cs;
        d[n + i] = v + a[h + i];
        d[2 * n - i] = v - a[h + i];
    }
}

// The inverse of forwardButterflies (times 2), from u (2n values) into d.
template <class Twiddle>
inline void inverseButterflies(float *__restrict d, const float *__restrict u, int64_t n, int64_t h,
                               Twiddle twiddle)
{
    for (int64_t i = 1; i < h; ++i) {
        const auto [cs, sn] = twiddle(i);
        d[i] = u[i] + u[n - i];
        d[h + i] = u[n + i] - u[2 * n - i];
        const float vr = u[i] - u[n - i];
        const float vi = u[n + i] + u[2 * n - i];
        d[n + i] = cs * vr + sn * vi;
        d[n + h + i] = cs * vi - sn * vr;
    }
}

// The eight-point pass, over span values.
void forwardEightPoint(float *__restrict o, const float *__restrict s, int64_t span)
{
    for (int64_t i = 0; i < span; i += 8) {
        const float *s8 = s + i;
        float *o8 = o + i;
        o8[0] = s8[0] + s8[4];
        o8[4] = s8[0] - s8[4];
        o8[2] = s8[2];
        o8[6] = s8[6];
        float v = (s8[5] - s8[7]) * kSqrtHalf;
        o8[1] = s8[1] + v;
        o8[3] = s8[1] - v;
        v = (s8[5] + s8[7]) * kSqrtHalf;
        o8[5] = v + s8[3];
        o8[7] = v - s8[3];
    }
}

// The inverse of the eight-point pass (times 2), over span values.
void inverseEightPoint(float *__restrict o, const float *__restrict s, int64_t span)
{
    for (int64_t i = 0; i < span; i += 8) {
        const float *s8 = s + i;
        float *o8 = o + i;
        o8[0] = s8[0] + s8[4];
        o8[4] = s8[0] - s8[4];
        o8[2] = 2.0f * s8[2];
        o8[6] = 2.0f * s8[6];
        o8[1] = s8[1] + s8[3];
        o8[3] = s8[5] - s8[7];
        const float diff = s8[1] - s8[3];
        o8[5] = (diff + s8[5] + s8[7]) * kSqrtHalf;
        o8[7] = ((s8[5] + s8[7]) - diff) * kSqrtHalf;
    }
}

struct TwiddlePair {
    float cs;
    float sn;
};

// Passes 3 to 5 have thousands of blocks of a few butterflies each; with the block size
// known at compile time their rows unroll instead of paying a loop set-up per block.
template <int64_t N>
void forwardPassFixed(float *__restrict dst, const float *__restrict src, int64_t span, const float *table)
{
    constexpr int64_t H = N / 2;
    for (int64_t block = 0; block < span; block += 2 * N) {
        const float *a = src + block;
        const float *b = a + N;
        float *d = dst + block;
        d[0] = a[0] + b[0];
        d[N] = a[0] - b[0];
        d[H] = a[H];
        d[N + H] = b[H];
        forwardButterflies(d, a, b, N, H, [table](int64_t i) { return TwiddlePair{table[i], table[H - i]}; });
    }
}

template <int64_t N>
void inversePassFixed(float *__restrict dst, const float *__restrict src, int64_t span, const float *table)
{
    constexpr int64_t H = N / 2;
    for (int64_t block = 0; block < span; block += 2 * N) {
        const float *u = src + block;
        float *d = dst + block;
        d[0] = u[0] + u[N];
        d[N] = u[0] - u[N];
        d[H] = 2.0f * u[H];
        d[N + H] = 2.0f * u[N + H];
        inverseButterflies(d, u, N, H, [table](int64_t i) { return TwiddlePair{table[i], table[H - i]}; });
    }
}

} // namespace

std::unique_ptr<RealFft> RealFft::create(int64_t n)
{
    if (n < 1 || (n & (n - 1)) != 0 || n > (int64_t{1} << kMaxBits)) {
        PV_LOG_ERROR("RealFft::create: length {} is not a power of two between 1 and 2^{}", n, kMaxBits);
        return nullptr;
    }
    int bits = 0;
    while ((int64_t{1} << bits) < n)
        ++bits;
    return std::unique_ptr<RealFft>(new RealFft(n, bits));
}

RealFft::RealFft(int64_t n, int bits)
    : length_(n)
    , bits_(bits)
    , bitReversal_(static_cast<size_t>(n))
    , work_(static_cast<size_t>(n))
{
    // rev(i) = rev(i / 2) / 2, with i's lowest bit moved to the top.
    for (int64_t i = 1; i < n; ++i)
        bitReversal_[static_cast<size_t>(i)] =
            (bitReversal_[static_cast<size_t>(i >> 1)] >> 1) | ((i & 1) << (bits - 1));

    if (bits >= 4) {
        cosines_.resize(static_cast<size_t>(n / 2 - 4));
        for (int p = 3; p < bits; ++p) {
            const int64_t count = int64_t{1} << (p - 1);
            float *level = cosines_.data() + (count - 4);
            const double angle = M_PI / static_cast<double>(int64_t{1} << p);
            for (int64_t i = 0; i < count; ++i) {
                // An even entry repeats the level below: (2j) * (angle / 2) is exactly j * angle.
                level[i] = (p > 3 && (i & 1) == 0) ? level[i / 2 - count / 2]
                                                   : static_cast<float>(std::cos(static_cast<double>(i) * angle));
            }
        }
    }

    if (bits > kLastTabledPass) {
        rotations_.resize(static_cast<size_t>(bits - kLastTabledPass));
        for (size_t j = 0; j < rotations_.size(); ++j) {
            // theta = (pi / 2) / (4096 * 2^j) = pi / 2^(13 + j)
            const double theta = (M_PI / 2.0) / (4096.0 * static_cast<double>(int64_t{1} << j));
            rotations_[j].stepCos = std::cos(theta);
            rotations_[j].stepSin = std::sin(theta);
        }
        twiddleCos_.resize(static_cast<size_t>(n / 4));
        twiddleSin_.resize(static_cast<size_t>(n / 4));
    }
}

RealFft::~RealFft() = default;

bool RealFft::checkArguments(const char *operation, const float *f, const float *x) const
{
    if (f == nullptr || x == nullptr || f == x || f == work_.data() || x == work_.data()) {
        PV_LOG_ERROR("RealFft::{}: invalid buffers (f {}, x {})", operation, static_cast<const void *>(f),
                     static_cast<const void *>(x));
        return false;
    }
    return true;
}

const float *RealFft::cosineLevel(int pass) const
{
    return cosines_.data() + ((size_t{1} << (pass - 1)) - 4);
}

bool RealFft::do_fft(float *f, const float *x)
{
    if (!checkArguments("do_fft", f, x))
        return false;

    switch (bits_) {
    case 0:
        f[0] = x[0];
        return true;
    case 1:
        f[0] = x[0] + x[1];
        f[1] = x[0] - x[1];
        return true;
    case 2: {
        const float s02 = x[0] + x[2];
        const float s13 = x[1] + x[3];
        f[0] = s02 + s13;
        f[1] = x[0] - x[2];
        f[2] = s02 - s13;
        f[3] = x[1] - x[3];
        return true;
    }
    default:
        break;
    }

    float *buffers[2] = {f, work_.data()};
    // The steps alternate between f and the work buffer; start so that the last lands in f.
    int current = (bits_ & 1) ? 1 : 0;
    const int64_t n = length_;

    // Passes 1 and 2 together, reading the input in bit-reversed order. The group of four
    // outputs at 4g reads x at r, r + N/2, r + N/4 and r + 3N/4, where r is g with its
    // B - 2 bits reversed (g = rev(4r)). r is walked as (high part, low part) with the
    // high part in bit-reversed order: the reads stay sequential and consecutive high parts
    // fill neighbouring output groups, so neither side jumps across the whole array (plain
    // bit-reversed order puts neighbours N/4 floats apart, and they evict each other).
    float *d = buffers[current];
    forEachBitReversedGroup([&](int64_t r, int64_t g, int64_t quarter) {
        const float a = x[r];
        const float b = x[r + 2 * quarter];
        const float c = x[r + quarter];
        const float e = x[r + 3 * quarter];
        float *o = d + 4 * g;
        o[0] = a + b + c + e;
        o[1] = a - b;
        o[2] = a + b - c - e;
        o[3] = c - e;
    });

    // The eight-point pass and passes 3 .. 9, chunk by chunk.
    const int64_t chunk = std::min(n, int64_t{1} << kChunkBits);
    const int lastChunkedPass = std::min(bits_ - 1, kChunkBits - 1);
    int afterChunks = current;
    for (int64_t offset = 0; offset < n; offset += chunk) {
        int c = current;
        forwardEightPoint(buffers[c ^ 1] + offset, buffers[c] + offset, chunk);
        c ^= 1;
        for (int p = 3; p <= lastChunkedPass; ++p) {
            forwardPass(p, buffers[c ^ 1] + offset, buffers[c] + offset, chunk);
            c ^= 1;
        }
        afterChunks = c;
    }
    current = afterChunks;

    for (int p = lastChunkedPass + 1; p < bits_; ++p) {
        forwardPass(p, buffers[current ^ 1], buffers[current], n);
        current ^= 1;
    }
    return true;
}

void RealFft::deriveTwiddles(int pass)
{
    float *cosines = twiddleCos_.data();
    float *sines = twiddleSin_.data();
    const float *table = cosineLevel(kLastTabledPass);
    const int64_t tabledCount = int64_t{1} << (kLastTabledPass - 1);
    cosines[0] = 1.0f;
    sines[0] = 0.0f;
    for (int64_t i = 1; i < tabledCount; ++i) {
        cosines[i] = table[i];
        sines[i] = table[tabledCount - i];
    }
    for (int p = kLastTabledPass + 1; p <= pass; ++p) {
        const Rotation &step = rotations_[static_cast<size_t>(p - kLastTabledPass - 1)];
        // Spread level p - 1 to the even entries of level p, from the top so that nothing
        // unread is overwritten, and rotate each into the odd entry above it.
        for (int64_t j = (int64_t{1} << (p - 2)) - 1; j >= 0; --j) {
            const double c = cosines[j];
            const double s = sines[j];
            cosines[2 * j] = static_cast<float>(c);
            sines[2 * j] = static_cast<float>(s);
            cosines[2 * j + 1] = static_cast<float>(c * step.stepCos - s * step.stepSin);
            sines[2 * j + 1] = static_cast<float>(s * step.stepCos + step.stepSin * c);
        }
    }
}

void RealFft::forwardPass(int pass, float *dst, const float *src, int64_t span)
{
    switch (pass) {
    case 3:
        return forwardPassFixed<8>(dst, src, span, cosineLevel(3));
    case 4:
        return forwardPassFixed<16>(dst, src, span, cosineLevel(4));
    case 5:
        return forwardPassFixed<32>(dst, src, span, cosineLevel(5));
    default:
        break;
    }
    const int64_t n = int64_t{1} << pass;
    const int64_t h = n / 2;
    const bool tabled = pass <= kLastTabledPass;
    const float *cosines = twiddleCos_.data();
    const float *sines = twiddleSin_.data();
    if (!tabled)
        deriveTwiddles(pass);

    for (int64_t block = 0; block < span; block += 2 * n) {
        const float *a = src + block;
        const float *b = a + n;
        float *d = dst + block;
        d[0] = a[0] + b[0];
        d[n] = a[0] - b[0];
        d[h] = a[h];
        d[n + h] = b[h];
        if (tabled) {
            const float *table = cosineLevel(pass);
            forwardButterflies(d, a, b, n, h, [table, h](int64_t i) { return TwiddlePair{table[i], table[h - i]}; });
        } else {
            forwardButterflies(d, a, b, n, h, [cosines, sines](int64_t i) { return TwiddlePair{cosines[i], sines[i]}; });
        }
    }
}

bool RealFft::do_ifft(float *f, float *x)
{
    if (!checkArguments("do_ifft", f, x))
        return false;

    switch (bits_) {
    case 0:
        x[0] = f[0];
        return true;
    case 1:
        x[0] = f[0] + f[1];
        x[1] = f[0] - f[1];
        return true;
    case 2:
        x[0] = f[0] + f[2] + 2.0f * f[1];
        x[1] = f[0] - f[2] + 2.0f * f[3];
        x[2] = f[0] + f[2] - 2.0f * f[1];
        x[3] = f[0] - f[2] - 2.0f * f[3];
        return true;
    default:
        break;
    }

    // f is scratch: the steps alternate between f and the work buffer and end in x.
    float *src = f;
    float *other = work_.data();
    const int64_t n = length_;

    const int lastChunkedPass = std::min(bits_ - 1, kChunkBits - 1);
    for (int p = bits_ - 1; p > lastChunkedPass; --p) {
        inversePass(p, other, src, n);
        std::swap(src, other);
    }

    // Passes 9 .. 3 and the inverse of the eight-point pass, chunk by chunk.
    const int64_t chunk = std::min(n, int64_t{1} << kChunkBits);
    for (int64_t offset = 0; offset < n; offset += chunk) {
        float *s = src;
        float *t = other;
        for (int p = lastChunkedPass; p >= 3; --p) {
            inversePass(p, t + offset, s + offset, chunk);
            std::swap(s, t);
        }
        inverseEightPoint(t + offset, s + offset, chunk);
    }
    // lastChunkedPass - 2 steps per chunk, ending in the array the last step wrote.
    if ((lastChunkedPass - 2) % 2 == 0)
        std::swap(src, other);

    // Inverse of passes 1 and 2, writing x in bit-reversed order (walked as in do_fft).
    forEachBitReversedGroup([&](int64_t r, int64_t g, int64_t quarter) {
        const float *s = src + 4 * g;
        const float b0 = s[0] + s[2];
        const float b1 = s[0] - s[2];
        x[r] = b0 + 2.0f * s[1];
        x[r + 2 * quarter] = b0 - 2.0f * s[1];
        x[r + quarter] = b1 + 2.0f * s[3];
        x[r + 3 * quarter] = b1 - 2.0f * s[3];
    });
    return true;
}

void RealFft::inversePass(int pass, float *dst, const float *src, int64_t span)
{
    switch (pass) {
    case 3:
        return inversePassFixed<8>(dst, src, span, cosineLevel(3));
    case 4:
        return inversePassFixed<16>(dst, src, span, cosineLevel(4));
    case 5:
        return inversePassFixed<32>(dst, src, span, cosineLevel(5));
    default:
        break;
    }
    const int64_t n = int64_t{1} << pass;
    const int64_t h = n / 2;
    const bool tabled = pass <= kLastTabledPass;
    const float *cosines = twiddleCos_.data();
    const float *sines = twiddleSin_.data();
    if (!tabled)
        deriveTwiddles(pass);

    for (int64_t block = 0; block < span; block += 2 * n) {
        const float *u = src + block;
        float *d = dst + block;
        d[0] = u[0] + u[n];
        d[n] = u[0] - u[n];
        d[h] = 2.0f * u[h];
        d[n + h] = 2.0f * u[n + h];
        if (tabled) {
            const float *table = cosineLevel(pass);
            inverseButterflies(d, u, n, h, [table, h](int64_t i) { return TwiddlePair{table[i], table[h - i]}; });
        } else {
            inverseButterflies(d, u, n, h, [cosines, sines](int64_t i) { return TwiddlePair{cosines[i], sines[i]}; });
        }
    }
}

} // namespace qv::alignment
