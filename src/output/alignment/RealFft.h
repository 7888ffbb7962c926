#pragma once
// Single-precision FFT of real sequences whose length is a power of two.
//
// The packed spectrum of x (length N >= 2, X_k = sum x_n e^(-2 pi i k n / N)) is:
//   f[0]         X_0 (real)
//   f[k]         Re X_k          for 1 <= k < N/2
//   f[N/2]       X_{N/2} (real)
//   f[N/2 + k]   -Im X_k         for 1 <= k < N/2
// The inverse is unscaled: do_ifft(do_fft(x)) gives N * x.
//
// All tables and the work buffer are built at construction, so a transform allocates
// nothing. One object serves one length and is not safe to share between threads
// (transforms use its work buffer).

#include <cstdint>
#include <memory>
#include <vector>

namespace pravelo::alignment {

class RealFft {
public:
    static constexpr int kMaxBits = 30;

    // nullptr (logged) when n is not a power of two between 1 and 2^30.
    static std::unique_ptr<RealFft> create(int64_t n);
    virtual ~RealFft();

    RealFft(const RealFft &) = delete;
    RealFft &operator=(const RealFft &) = delete;

    int64_t length() const { return length_; }
    int bits() const { return bits_; }

    // Writes the packed spectrum of x (length() floats) into f; x is left unchanged.
    // False (logged, nothing transformed) when f or x is missing, f == x, or either is
    // the object's own work buffer.
    bool do_fft(float *f, const float *x);
    // Writes into x the real sequence whose packed spectrum is f, times length().
    // f serves as scratch and is overwritten. Same preconditions as do_fft.
    bool do_ifft(float *f, float *x);

    // Where a pass p >= 3 reads its twiddles: the cosine table's level p, or every stride-th
    // of the derived twiddles. Internal to the transforms.
    struct PassTwiddles {
        const float *table;
        const float *cosines;
        const float *sines;
        int64_t stride;
    };

private:
    explicit RealFft(int64_t n, int bits);

    // The fixed rotation step (cos, sin)(pi / 2^p) of a pass p above 12, whose twiddles are
    // not in the cosine table. Construction derives them from the last tabled level: the
    // even twiddles of pass p are those of pass p - 1, and every odd one is its even
    // neighbour rotated once by the step. Rotating one pair through thousands of steps
    // instead would serialise the pass, and in single precision it drifts by up to 1e-4
    // (a float cannot hold 1 - cos(pi / 8192)); this way each level adds one rounding.
    struct Rotation {
        double stepCos = 1.0;
        double stepSin = 0.0;
    };
    // Fills twiddleCos_/twiddleSin_ with the twiddles of the last pass, bits_ - 1; pass p
    // reads every 2^(bits_ - 1 - p)-th of them.
    void deriveTwiddles();

    bool checkArguments(const char *operation, const float *f, const float *x) const;
    PassTwiddles passTwiddles(int pass) const;
    // Long lengths run the first passes in tiles that stay in the first-level cache.
    bool tiled() const;
    // Passes 1 and 2, the eight-point pass and, when tiled, passes 3 .. 6 in one sweep that
    // reads x in bit-reversed order. Returns the next pass to run.
    int forwardFirstStage(float *dst, const float *x) const;
    // The inverse of what forwardFirstStage did, writing x in bit-reversed order.
    void inverseLastStage(float *x, const float *src) const;
    // Pass p >= 3 of the forward or inverse transform over span values, from src into dst.
    void forwardPass(int pass, float *dst, const float *src, int64_t span) const;
    void inversePass(int pass, float *dst, const float *src, int64_t span) const;
    const float *cosineLevel(int pass) const;
    // g with its bits_ - 3 bits reversed, for g < length_ / 8.
    int64_t reversedGroup(int64_t g) const { return bitReversal_[static_cast<size_t>(g)] >> 3; }

    int64_t length_;
    int bits_;
    std::vector<int64_t> bitReversal_; // length_ entries
    std::vector<float> cosines_;       // levels 3 .. bits_-1, level p at 2^(p-1) - 4
    std::vector<float> work_;          // length_ floats
    std::vector<Rotation> rotations_;  // bits_ - 12 entries when bits_ >= 13; entry j serves pass 13 + j
    std::vector<float> twiddleCos_;    // twiddles of pass bits_ - 1 when it is rotated (2^(bits_-2) floats each)
    std::vector<float> twiddleSin_;
};

} // namespace pravelo::alignment
