#include "output/alignment/RealFft.h"

#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace pravelo::alignment {

// The passes are built twice on x86-64, for the baseline and for AVX2, and the loader picks
// the one the processor runs. The AVX2 build adds no fused multiply-add, so both give the
// same values bit for bit. Not under ThreadSanitizer: the loader runs the choosing functions
// before the sanitizer is set up, and their instrumented entry crashes the program at start.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define PRAVELO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PRAVELO_VECTOR_CLONES
#endif

namespace {

constexpr float kSqrtHalf = 0.70710677f;
// Passes up to this one read the cosine table; later passes read the twiddles that
// construction derives by rotation (see RealFft::Rotation).
constexpr int kLastTabledPass = 12;
// Every pass up to 9 works inside blocks of at most 2^10 values. The transforms run all of
// them on one such chunk before the next, so a chunk stays in the first-level cache instead
// of every pass streaming the whole array; each pass still reads one buffer and writes the
// other at the same places, so the result is the same.
constexpr int kChunkBits = 10;

// Four values side by side, one register on every target with 128-bit vectors. Long
// transforms run their first passes on independent rows four at a time with it (see
// RealFft::forwardFirstStage); the arithmetic below is written once for both float and
// Lanes, so every value is computed the same way.
constexpr int64_t kLaneCount = 4;
using Lanes = float __attribute__((vector_size(kLaneCount * sizeof(float))));

// A tile is kTileRows rows of kRowLength values. A row is sixteen groups of eight, which
// pass 6 (blocks of 2 * 64) completes, so the first stage runs passes 1 .. 6 in a tile.
constexpr int kTileBits = 4;
constexpr int64_t kTileRows = int64_t{1} << kTileBits;
constexpr int64_t kRowLength = 8 * kTileRows;
constexpr int kLastTilePass = 6;

// One forward butterfly row of a pass: merges the half spectra a and b (n values each)
// into d (2n values). twiddle(i) gives (cos, sin)(i * pi / n).
template <class T, class Twiddle>
inline void forwardButterflies(T *__restrict d, const T *__restrict a, const T *__restrict b, int64_t n,
                               int64_t h, Twiddle twiddle)
{
    for (int64_t i = 1; i < h; ++i) {
        const auto [cs, sn] = twiddle(i);
        T v = b[i] * cs - b[h + i] * sn;
        d[i] = a[i] + v;
        d[n - i] = a[i] - v;
        v = b[i] * sn + b[h + i] * cs;
        d[n + i] = v + a[h + i];
        d[2 * n - i] = v - a[h + i];
    }
}

// The inverse of forwardButterflies (times 2), from u (2n values) into d.
template <class T, class Twiddle>
inline void inverseButterflies(T *__restrict d, const T *__restrict u, int64_t n, int64_t h, Twiddle twiddle)
{
    for (int64_t i = 1; i < h; ++i) {
        const auto [cs, sn] = twiddle(i);
        d[i] = u[i] + u[n - i];
        d[h + i] = u[n + i] - u[2 * n - i];
        const T vr = u[i] - u[n - i];
        const T vi = u[n + i] + u[2 * n - i];
        d[n + i] = cs * vr + sn * vi;
        d[n + h + i] = cs * vi - sn * vr;
    }
}

// One block of 2n values of a forward pass, from the source halves a and b into d.
template <class T, class Twiddle>
inline void forwardBlock(T *__restrict d, const T *__restrict a, const T *__restrict b, int64_t n, Twiddle twiddle)
{
    const int64_t h = n / 2;
    d[0] = a[0] + b[0];
    d[n] = a[0] - b[0];
    d[h] = a[h];
    d[n + h] = b[h];
    forwardButterflies(d, a, b, n, h, twiddle);
}

// One block of 2n values of an inverse pass, from u into d.
template <class T, class Twiddle>
inline void inverseBlock(T *__restrict d, const T *__restrict u, int64_t n, Twiddle twiddle)
{
    const int64_t h = n / 2;
    d[0] = u[0] + u[n];
    d[n] = u[0] - u[n];
    d[h] = 2.0f * u[h];
    d[n + h] = 2.0f * u[n + h];
    inverseButterflies(d, u, n, h, twiddle);
}

// Passes 1 and 2 for two groups of four and the eight-point pass over them. in[k] is the
// input at r + k * N/8, r being the pair's index with its bits reversed; o gets the eight
// outputs.
template <class T>
inline void forwardFirstEight(T *__restrict o, const T *__restrict in)
{
    // Passes 1 and 2: each group of four reads x at r, r + N/2, r + N/4, r + 3N/4.
    const auto group = [](const T &a, const T &b, const T &c, const T &e, T *q) {
        q[0] = a + b + c + e;
        q[1] = a - b;
        q[2] = a + b - c - e;
        q[3] = c - e;
    };
    T s[8];
    group(in[0], in[4], in[2], in[6], s);
    group(in[1], in[5], in[3], in[7], s + 4);
    // The eight-point pass.
    o[0] = s[0] + s[4];
    o[4] = s[0] - s[4];
    o[2] = s[2];
    o[6] = s[6];
    T v = (s[5] - s[7]) * kSqrtHalf;
    o[1] = s[1] + v;
    o[3] = s[1] - v;
    v = (s[5] + s[7]) * kSqrtHalf;
    o[5] = v + s[3];
    o[7] = v - s[3];
}

// The inverse of forwardFirstEight (times 8): out[k] is the output for r + k * N/8.
template <class T>
inline void inverseLastEight(T *__restrict out, const T *__restrict s)
{
    T q[8];
    q[0] = s[0] + s[4];
    q[4] = s[0] - s[4];
    q[2] = 2.0f * s[2];
    q[6] = 2.0f * s[6];
    q[1] = s[1] + s[3];
    q[3] = s[5] - s[7];
    const T diff = s[1] - s[3];
    q[5] = (diff + s[5] + s[7]) * kSqrtHalf;
    q[7] = ((s[5] + s[7]) - diff) * kSqrtHalf;
    const auto group = [](const T *g, T *a, T *b, T *c, T *e) {
        const T b0 = g[0] + g[2];
        const T b1 = g[0] - g[2];
        *a = b0 + 2.0f * g[1];
        *b = b0 - 2.0f * g[1];
        *c = b1 + 2.0f * g[3];
        *e = b1 - 2.0f * g[3];
    };
    group(q, out, out + 4, out + 2, out + 6);
    group(q + 4, out + 1, out + 5, out + 3, out + 7);
}

// Transposes the 4 x 4 block held by r: lane l of r[k] becomes lane k of r[l].
inline void transpose(Lanes (&r)[kLaneCount])
{
    static_assert(kLaneCount == 4);
    using Index = int32_t __attribute__((vector_size(16)));
    const Lanes t0 = __builtin_shuffle(r[0], r[1], Index{0, 4, 1, 5});
    const Lanes t1 = __builtin_shuffle(r[2], r[3], Index{0, 4, 1, 5});
    const Lanes t2 = __builtin_shuffle(r[0], r[1], Index{2, 6, 3, 7});
    const Lanes t3 = __builtin_shuffle(r[2], r[3], Index{2, 6, 3, 7});
    r[0] = __builtin_shuffle(t0, t1, Index{0, 1, 4, 5});
    r[1] = __builtin_shuffle(t0, t1, Index{2, 3, 6, 7});
    r[2] = __builtin_shuffle(t2, t3, Index{0, 1, 4, 5});
    r[3] = __builtin_shuffle(t2, t3, Index{2, 3, 6, 7});
}

struct TwiddlePair {
    float cs;
    float sn;
};

// A tabled pass whose block size is known at compile time; its rows unroll instead of
// paying a loop set-up per block (passes 3 to 6 have thousands of small blocks).
template <int64_t N, class T>
void forwardPassFixed(T *__restrict dst, const T *__restrict src, int64_t span, const float *table)
{
    for (int64_t block = 0; block < span; block += 2 * N)
        forwardBlock(dst + block, src + block, src + block + N, N,
                     [table](int64_t i) { return TwiddlePair{table[i], table[N / 2 - i]}; });
}

template <int64_t N, class T>
void inversePassFixed(T *__restrict dst, const T *__restrict src, int64_t span, const float *table)
{
    for (int64_t block = 0; block < span; block += 2 * N)
        inverseBlock(dst + block, src + block, N,
                     [table](int64_t i) { return TwiddlePair{table[i], table[N / 2 - i]}; });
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
        if (bits > kLastTabledPass + 1)
            deriveTwiddles();
    }
}

RealFft::~RealFft() = default;

void RealFft::deriveTwiddles()
{
    twiddleCos_.resize(static_cast<size_t>(length_ / 4));
    twiddleSin_.resize(static_cast<size_t>(length_ / 4));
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
    for (int p = kLastTabledPass + 1; p < bits_; ++p) {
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

bool RealFft::tiled() const
{
    return bits_ - 3 >= 2 * kTileBits;
}

// The first stage reads the input at bit-reversed places, which scatters neighbours across
// the whole array; read or written in that order, the accesses fall on a few cache sets
// and evict each other. Long transforms therefore work in tiles: a group pair
// g = (high, middle, low), with kTileBits bits each for high and low, and a tile for each
// middle. In a tile, row j is the pair run with high = rev(j): its inputs for a given low
// sit side by side at rev(low) + rev(middle) + j, so the rows load together, kLaneCount to
// a Lanes, and its 128 outputs are one contiguous run of the destination. Passes 3 to 6 stay inside a
// row, so they run on the tile too before the rows are written out.
PRAVELO_VECTOR_CLONES int RealFft::forwardFirstStage(float *dst, const float *x) const
{
    const int64_t eighth = length_ / 8;
    if (!tiled()) {
        for (int64_t g = 0; g < eighth; ++g) {
            const float *p = x + reversedGroup(g);
            const float in[8] = {p[0],          p[eighth],     p[2 * eighth], p[3 * eighth],
                                 p[4 * eighth], p[5 * eighth], p[6 * eighth], p[7 * eighth]};
            forwardFirstEight(dst + 8 * g, in);
        }
        return 3;
    }

    const int64_t highStride = eighth / kTileRows;
    // kRowLength values of each group of kLaneCount rows, for the pass under way and the
    // one before; all rows are loaded together so that each input run is read at once.
    constexpr int64_t kGroups = kTileRows / kLaneCount;
    Lanes tile[2][kGroups][kRowLength];
    for (int64_t middle = 0; middle < highStride; middle += kTileRows) {
        const int64_t middleReversed = reversedGroup(middle);
        for (int64_t low = 0; low < kTileRows; ++low) {
            const float *p = x + reversedGroup(low) + middleReversed;
            Lanes in[kGroups][8];
            for (int k = 0; k < 8; ++k)
                for (int64_t group = 0; group < kGroups; ++group)
                    std::memcpy(&in[group][k], p + k * eighth + group * kLaneCount, sizeof(Lanes));
            for (int64_t group = 0; group < kGroups; ++group)
                forwardFirstEight(&tile[0][group][8 * low], in[group]);
        }
        for (int64_t group = 0; group < kGroups; ++group) {
            forwardPassFixed<8>(tile[1][group], tile[0][group], kRowLength, cosineLevel(3));
            forwardPassFixed<16>(tile[0][group], tile[1][group], kRowLength, cosineLevel(4));
            forwardPassFixed<32>(tile[1][group], tile[0][group], kRowLength, cosineLevel(5));
            forwardPassFixed<64>(tile[0][group], tile[1][group], kRowLength, cosineLevel(6));
            float *rows[kLaneCount];
            for (int64_t lane = 0; lane < kLaneCount; ++lane) {
                const int64_t high = reversedGroup((group * kLaneCount + lane) * highStride);
                rows[lane] = dst + 8 * (high * highStride + middle);
            }
            for (int64_t i = 0; i < kRowLength; i += kLaneCount) {
                Lanes block[kLaneCount];
                std::copy_n(&tile[0][group][i], kLaneCount, block);
                transpose(block);
                for (int64_t lane = 0; lane < kLaneCount; ++lane)
                    std::memcpy(rows[lane] + i, &block[lane], sizeof(Lanes));
            }
        }
    }
    return kLastTilePass + 1;
}

PRAVELO_VECTOR_CLONES void RealFft::inverseLastStage(float *x, const float *src) const
{
    const int64_t eighth = length_ / 8;
    if (!tiled()) {
        for (int64_t g = 0; g < eighth; ++g) {
            float out[8];
            inverseLastEight(out, src + 8 * g);
            float *p = x + reversedGroup(g);
            for (int k = 0; k < 8; ++k)
                p[k * eighth] = out[k];
        }
        return;
    }

    const int64_t highStride = eighth / kTileRows;
    constexpr int64_t kGroups = kTileRows / kLaneCount;
    Lanes tile[2][kGroups][kRowLength];
    for (int64_t middle = 0; middle < highStride; middle += kTileRows) {
        for (int64_t group = 0; group < kGroups; ++group) {
            const float *rows[kLaneCount];
            for (int64_t lane = 0; lane < kLaneCount; ++lane) {
                const int64_t high = reversedGroup((group * kLaneCount + lane) * highStride);
                rows[lane] = src + 8 * (high * highStride + middle);
            }
            for (int64_t i = 0; i < kRowLength; i += kLaneCount) {
                Lanes block[kLaneCount];
                for (int64_t lane = 0; lane < kLaneCount; ++lane)
                    std::memcpy(&block[lane], rows[lane] + i, sizeof(Lanes));
                transpose(block);
                std::copy_n(block, kLaneCount, &tile[0][group][i]);
            }
            inversePassFixed<64>(tile[1][group], tile[0][group], kRowLength, cosineLevel(6));
            inversePassFixed<32>(tile[0][group], tile[1][group], kRowLength, cosineLevel(5));
            inversePassFixed<16>(tile[1][group], tile[0][group], kRowLength, cosineLevel(4));
            inversePassFixed<8>(tile[0][group], tile[1][group], kRowLength, cosineLevel(3));
        }
        const int64_t middleReversed = reversedGroup(middle);
        for (int64_t low = 0; low < kTileRows; ++low) {
            float *p = x + reversedGroup(low) + middleReversed;
            Lanes out[kGroups][8];
            for (int64_t group = 0; group < kGroups; ++group)
                inverseLastEight(out[group], &tile[0][group][8 * low]);
            for (int k = 0; k < 8; ++k)
                for (int64_t group = 0; group < kGroups; ++group)
                    std::memcpy(p + k * eighth + group * kLaneCount, &out[group][k], sizeof(Lanes));
        }
    }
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
    // The first stage and the passes after it alternate between f and the work buffer;
    // start so that the last lands in f. Counting the first stage as passes 1 .. 6 or as
    // passes 1, 2 and the eight-point pass, an odd B always starts in f.
    int current = (bits_ & 1) ? 0 : 1;
    const int64_t n = length_;
    const int firstPass = forwardFirstStage(buffers[current], x);

    // Passes up to 9, chunk by chunk.
    const int lastChunkedPass = std::min(bits_ - 1, kChunkBits - 1);
    if (lastChunkedPass >= firstPass) {
        const int64_t chunk = std::min(n, int64_t{1} << kChunkBits);
        for (int64_t offset = 0; offset < n; offset += chunk) {
            int c = current;
            for (int p = firstPass; p <= lastChunkedPass; ++p) {
                forwardPass(p, buffers[c ^ 1] + offset, buffers[c] + offset, chunk);
                c ^= 1;
            }
        }
        current ^= (lastChunkedPass - firstPass + 1) & 1;
    }

    for (int p = std::max(firstPass, lastChunkedPass + 1); p < bits_; ++p) {
        forwardPass(p, buffers[current ^ 1], buffers[current], n);
        current ^= 1;
    }
    return true;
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

    // f is scratch: the passes alternate between f and the work buffer, the last stage
    // writes x.
    float *src = f;
    float *other = work_.data();
    const int64_t n = length_;
    const int lastStagePass = tiled() ? kLastTilePass : 2;

    const int lastChunkedPass = std::min(bits_ - 1, kChunkBits - 1);
    for (int p = bits_ - 1; p > std::max(lastChunkedPass, lastStagePass); --p) {
        inversePass(p, other, src, n);
        std::swap(src, other);
    }

    // Passes 9 and below, chunk by chunk.
    if (lastChunkedPass > lastStagePass) {
        const int64_t chunk = std::min(n, int64_t{1} << kChunkBits);
        for (int64_t offset = 0; offset < n; offset += chunk) {
            float *s = src;
            float *t = other;
            for (int p = lastChunkedPass; p > lastStagePass; --p) {
                inversePass(p, t + offset, s + offset, chunk);
                std::swap(s, t);
            }
        }
        if ((lastChunkedPass - lastStagePass) % 2 == 1)
            std::swap(src, other);
    }

    inverseLastStage(x, src);
    return true;
}

RealFft::PassTwiddles RealFft::passTwiddles(int pass) const
{
    if (pass <= kLastTabledPass)
        return {cosineLevel(pass), nullptr, nullptr, 0};
    return {nullptr, twiddleCos_.data(), twiddleSin_.data(), int64_t{1} << (bits_ - 1 - pass)};
}

namespace {

// Calls block(offset, twiddle) for every block of 2n values in span, twiddle(i) giving
// (cos, sin)(i * pi / n) from the source the pass reads. Always inlined, so that each build
// of the passes gets its own copy of the blocks.
template <class Block>
[[gnu::always_inline]] inline void forEachBlock(int64_t n, int64_t span, const RealFft::PassTwiddles &t, Block block)
{
    const int64_t h = n / 2;
    for (int64_t offset = 0; offset < span; offset += 2 * n) {
        if (t.table != nullptr) {
            block(offset, [table = t.table, h](int64_t i) { return TwiddlePair{table[i], table[h - i]}; });
        } else if (t.stride == 1) {
            block(offset, [cosines = t.cosines, sines = t.sines](int64_t i) { return TwiddlePair{cosines[i], sines[i]}; });
        } else {
            block(offset, [cosines = t.cosines, sines = t.sines, stride = t.stride](int64_t i) {
                return TwiddlePair{cosines[i * stride], sines[i * stride]};
            });
        }
    }
}

} // namespace

PRAVELO_VECTOR_CLONES void RealFft::forwardPass(int pass, float *dst, const float *src, int64_t span) const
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
    forEachBlock(n, span, passTwiddles(pass), [&](int64_t offset, auto twiddle) {
        forwardBlock(dst + offset, src + offset, src + offset + n, n, twiddle);
    });
}

PRAVELO_VECTOR_CLONES void RealFft::inversePass(int pass, float *dst, const float *src, int64_t span) const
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
    forEachBlock(n, span, passTwiddles(pass),
                 [&](int64_t offset, auto twiddle) { inverseBlock(dst + offset, src + offset, n, twiddle); });
}

} // namespace pravelo::alignment

#undef PRAVELO_VECTOR_CLONES
