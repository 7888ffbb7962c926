/*
 * Estimates by GCC-PHAT how many samples each channel lags a reference channel, then sums the
 * channels shifted into line. run() drives it: prepare() checks the sizes, fills the derived
 * parameters and sizes the buffers; each analysis window then gets candidate delays, which
 * optional threshold and smoothing passes rework before one is chosen per channel and window. The
 * candidate tables carry the data between these steps, so their order matters. The sum that run()
 * writes back into the store uses the delays of frame 0. The pairwise methods do the same
 * correlation with buffers of their own.
 */
#include "output/alignment/DelayEstimator.h"

#include "output/alignment/DelayFrameBuffer.h"
#include "output/alignment/DelayPathSmoothing.h"
#include "output/alignment/RealFft.h"
#include "platform/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pravelo::alignment {

namespace {

// The Hamming window's constant, as written (not 2 pi to full precision).
constexpr double kTwoPi = 6.283185307;
// Peaks closer than this (in lags) to a candidate already kept are skipped.
constexpr int kMinPeakDistance = 4;

// Ties the window option's limit to the buffer limit: raising either the longest window or the
// highest rate without the buffer stops the build.
static_assert(DelayEstimator::kMaxSampleRate / 1000 * kMaxWindowSizeMs <= DelayEstimator::kMaxWindowSamples);

// Weight of sample n: 0.08 at both ends, close to 1 in the middle. The length must be at least 2,
// because length - 1 is the divisor; checkParams() and CorrelatePair() both refuse shorter
// windows.
float hammingWeight(int n, int length)
{
    return static_cast<float>(0.54 - 0.46 * std::cos(static_cast<double>(n) * kTwoPi / static_cast<double>(length - 1)));
}

} // namespace

// ---- DelayEstimator: set-up --------------------------------------------------------------

int64_t DelayEstimator::halfLengthFor(int64_t windowSamples)
{
    // Finds the smallest power of two not below the window: 4800 samples give 8192, 4096 stay
    // 4096. The transforms are twice this long, so a window is followed by at least its own length
    // of zeros.
    int64_t h = 1;
    while (h < windowSamples)
        h <<= 1;
    return h;
}

DelayEstimator::DelayEstimator(const DelayEstimationParams &params)
    : params_(params)
    , sink_(1)
{
}

DelayEstimator::~DelayEstimator() = default;

bool DelayEstimator::checkParams(int64_t sampleRate) const
{
    if (!sizeOptionsInRange(params_))
        return false;
    // Below 1000 Hz the whole number of samples per millisecond would be 0, and every size derived
    // from it too.
    if (sampleRate < 1000 || sampleRate > kMaxSampleRate) {
        PV_LOG_ERROR("DelayEstimator::prepare: rate {} Hz with a {} ms window cannot be analysed", sampleRate,
                     params_.window_size);
        return false;
    }
    // Within the ranges above none of these products can overflow.
    const int64_t samplesPerMs = sampleRate / 1000;
    // The division above drops the remainder, so 44100 Hz counts as 44 samples per ms and a 100 ms
    // window has 4400 samples, not 4410. At 48000 Hz the default window, scroll and margin come to
    // 4800, 2400 and 2400 samples.
    const int64_t window = samplesPerMs * params_.window_size;
    const int64_t scroll = samplesPerMs * params_.scroll_size;
    const int64_t margin = samplesPerMs * params_.delays_margin;
    // A one-sample window, such as 1 ms at 1000 Hz, would make the Hamming weight divide by zero.
    if (window < 2 || window > kMaxWindowSamples || scroll < 1) {
        PV_LOG_ERROR("DelayEstimator: window of {} and scroll of {} samples cannot be analysed", window, scroll);
        return false;
    }
    // Copying the negative lags reads margin + 1 values from the end of a correlation of 2 x half
    // length values. A 4800-sample window has 16384 of them, so its margin may be 16383 at most.
    if (margin > 2 * halfLengthFor(window) - 1) {
        PV_LOG_ERROR("DelayEstimator: lag margin of {} samples outside the correlation", margin);
        return false;
    }
    return true;
}

bool DelayEstimator::allocateTables(int channels, int frames)
{
    // The tables are refused, not allocated, beyond DelayCandidates::kMaxEntries entries.
    if (params_.nbest_amount < 1 || params_.nbest_amount > kMaxCandidates ||
        !candidates_.allocate(channels, frames, static_cast<int>(params_.nbest_amount))) {
        PV_LOG_ERROR("DelayEstimator::allocateTables: {} channels, {} frames, {} candidates", channels, frames,
                     params_.nbest_amount);
        return false;
    }
    // Filled per channel by WriteAlignedSum(): the shift it applied and the number of samples it
    // read.
    appliedShift_.assign(static_cast<size_t>(channels), 0);
    summedSamples_.assign(static_cast<size_t>(channels), 0);
    return true;
}

bool DelayEstimator::prepare(MultiChannelAudio &store)
{
    // The store now points into this object. A false return from here on leaves that pointer set,
    // and run() clears it.
    store.setConfig(&params_);
    store.updateFrameInfo();

    const int64_t channels = store.channelCount();
    if (channels < 1 || channels > kMaxRunChannels) {
        PV_LOG_ERROR("DelayEstimator::prepare: {} channels (1 to {} allowed)", channels, kMaxRunChannels);
        return false;
    }
    // Every size that reaches an allocation below is checked first.
    if (!checkParams(store.sampleRate()))
        return false;
    samplesPerMs_ = store.samplesPerMs();
    const int64_t margin = static_cast<int64_t>(params_.delays_margin) * samplesPerMs_;
    const int64_t window = samplesPerMs_ * params_.window_size;
    params_.margin_samples = static_cast<int32_t>(margin);
    params_.window_samples = static_cast<int32_t>(window);

    frameBuffer_ = DelayFrameBuffer::create(store, *this);
    if (!frameBuffer_)
        return false;
    totalLength_ = frameBuffer_->totalLength();
    // Counts how many whole scrolls fit behind the first window. With a window of 4800 and a
    // scroll of 2400, 9600 samples give 2 frames and 7000 give 0. Zero frames is not a failure:
    // the tables stay empty and the channels are summed without an estimate.
    const float frames = static_cast<float>(totalLength_ - window) / static_cast<float>(frameBuffer_->scrollSamples());
    if (!allocateTables(static_cast<int>(channels), frames >= 1.0f ? static_cast<int>(frames) : 0))
        return false;
    halfLength_ = halfLengthFor(window);
    // The run measures against channel 0, whatever reference the caller's options named.
    params_.reference_channel = 0;

    const size_t fftLength = static_cast<size_t>(2 * halfLength_);
    hamming_.resize(static_cast<size_t>(window));
    for (int n = 0; n < window; ++n)
        hamming_[static_cast<size_t>(n)] = hammingWeight(n, static_cast<int>(window));
    // One block for the spectra of the whole frame: channel c owns the fftLength values that start
    // at c x fftLength.
    spectra_.assign(static_cast<size_t>(channels) * fftLength, 0.0f);
    windowed_.assign(fftLength, 0.0f);
    cross_.assign(fftLength, 0.0f);
    correlation_.assign(fftLength, 0.0f);
    lagValues_.assign(static_cast<size_t>(2 * margin + 1), 0.0f);
    return true;
}

// ---- DelayEstimator: the run ---------------------------------------------------------------

bool DelayEstimator::run(MultiChannelAudio &store, DelayHistories &histories)
{
    if (!prepare(store)) {
        // prepare() may have handed the store its pointer before it failed.
        store.setConfig(nullptr);
        return false;
    }
    const int frames = candidates_.frames();
    if (frames == 0)
        PV_LOG_DEBUG("DelayEstimator::run: {} samples give no analysis window; channels are summed unshifted",
                     totalLength_);

    bool ok = true;
    for (int f = 0; f < frames; ++f) {
        const auto start = static_cast<int64_t>(static_cast<float>(params_.scroll_size * f * samplesPerMs_));
        frameBuffer_->readWindows(start);
        // The call stands left of && so that a failed frame does not keep the later ones from
        // being analysed; the failure still reaches the result.
        ok = AnalyseFrame(f, *frameBuffer_) && ok;
    }

    // The threshold comes first because it rewrites the candidates that the smoothing then chooses
    // among. With this option off, the first-path positions keep the 0 from allocate(), and
    // SelectFinalDelays() takes each window's strongest candidate.
    if (params_.do_optimum_delays != 0) {
        if (params_.do_noise_threshold == 1)
            ApplyNoiseThreshold();
        DelayPathSmoothing smoothing(candidates_, params_, sink_);
        if (params_.do_acoustic_modelling == 1)
            smoothing.ComputeOptimumDelays();
        else if (params_.do_acoustic_modelling == 2)
            smoothing.ApplySimpleFilter();
    }
    SelectFinalDelays();
    if (params_.do_write_sph_files != 0)
        ok = WriteAlignedSum(0, store, histories) && ok;

    // The block lives with this estimator; the store must not keep pointing at it.
    store.setConfig(nullptr);
    return ok;
}

// ---- GCC-PHAT ------------------------------------------------------------------------------

void DelayEstimator::setReferenceCandidates(int c, int f)
{
    // A channel matches itself at delay 0 with correlation 1. ApplyNoiseThreshold() recognises the
    // reference by exactly this 1.0f and leaves it out of its sums, so the value must stay exact.
    const std::span<int32_t> delays = candidates_.delays(c, f);
    const std::span<float> values = candidates_.values(c, f);
    for (size_t k = 0; k < delays.size(); ++k) {
        delays[k] = 0;
        values[k] = k == 0 ? 1.0f : 0.0f;
    }
}

bool DelayEstimator::correlateSpectra(std::span<int32_t> delays, std::span<float> values, std::span<const float> x,
                                      std::span<const float> ref, int margin, int64_t h, RealFft &fft,
                                      std::span<float> cross, std::span<float> correlation,
                                      std::span<float> lagValues) const
{
    const size_t length = static_cast<size_t>(2 * h);
    const size_t m = static_cast<size_t>(margin);
    // The buffers may be longer than needed but not shorter. The last test keeps the copy of the
    // negative lags from starting before the correlation does.
    if (margin < 0 || x.size() < length || ref.size() < length || cross.size() < length ||
        correlation.size() < length || lagValues.size() < 2 * m + 1 || m + 1 > length) {
        PV_LOG_ERROR("DelayEstimator::correlateSpectra: spectra of {} values, margin {}, half length {} do not fit",
                     x.size(), margin, h);
        return false;
    }
    const size_t half = static_cast<size_t>(h);
    const float twoH = 2.0f * static_cast<float>(h);
    for (size_t k = 0; k <= half; ++k) {
        // The first and the middle bin are purely real and have no imaginary slot: index half + 0
        // is already the real value of bin half. The general branch would overwrite it.
        if (k == 0 || k == half) {
            const float re = x[k] * ref[k];
            const float magnitude = std::fabs(re);
            // A silent bin has re = 0. Dividing it by 2h yields 0, where its own magnitude would
            // give 0 / 0 and spread NaN through the correlation.
            const float den = magnitude == 0.0f ? twoH : 2.0f * magnitude * static_cast<float>(h);
            cross[k] = re / den;
            continue;
        }
        const float a = x[k];
        const float b = x[half + k];
        const float p = ref[k];
        const float q = ref[half + k];
        // The product of x and the conjugate of ref: (a + bi)(p - qi) = (ap + bq) + (bp - aq)i.
        // Its phase holds the delay between the two channels.
        const float re = a * p + b * q;
        const float im = b * p - a * q;
        const float magnitude = std::sqrt(re * re + im * im);
        // Dividing by the bin's own magnitude removes loudness and keeps only phase, so strong
        // frequencies do not outweigh weak ones. The factor 2h leaves each bin with magnitude 1 /
        // 2h.
        const float den = magnitude == 0.0f ? twoH : 2.0f * magnitude * static_cast<float>(h);
        cross[k] = re / den;
        cross[half + k] = im / den;
    }
    if (!fft.do_ifft(cross.data(), correlation.data()))
        return false;

    // Entry j holds lag j - m - 1: lags -m-1 .. -1 from the end of the correlation, then
    // lags 0 .. m-1 from its start.
    for (size_t j = 0; j <= m; ++j)
        lagValues[j] = correlation[length - m - 1 + j];
    // With a margin of 2 and a length of 8, lagValues takes correlation entries 5, 6, 7, 0, 1,
    // which are lags -3 to 1.
    for (size_t j = 0; j < m; ++j)
        lagValues[m + 1 + j] = correlation[j];
    return PickCandidates(delays, values, lagValues.first(2 * m + 1), margin);
}

// Expects the buffer to hold this frame's windows already, so readWindows() has to come first. The
// transforms work in the member buffers, which each call overwrites.
bool DelayEstimator::AnalyseFrame(int frame, const DelayFrameBuffer &frames)
{
    const int channels = candidates_.channels();
    const int reference = params_.reference_channel;
    if (frame < 0 || frame >= candidates_.frames() || reference < 0 || reference >= channels ||
        frames.channelCount() != channels || frames.windowSamples() != static_cast<int>(hamming_.size())) {
        PV_LOG_ERROR("DelayEstimator::AnalyseFrame: frame {} or reference {} outside the run", frame, reference);
        return false;
    }
    auto fft = RealFft::create(2 * halfLength_);
    if (!fft)
        return false;

    const size_t fftLength = static_cast<size_t>(2 * halfLength_);
    const std::span<float> spectra(spectra_);
    auto spectrum = [&](int c) { return spectra.subspan(static_cast<size_t>(c) * fftLength, fftLength); };
    bool ok = true;
    // The spectra are finished before the first correlation, because each channel is paired with
    // the reference's spectrum, whatever its index.
    for (int c = 0; c < channels; ++c) {
        const std::span<const float> samples = frames.window(c);
        for (size_t n = 0; n < samples.size(); ++n)
            windowed_[n] = samples[n] * hamming_[n];
        // The buffer still has to end in zeros after the window: they keep a large lag of one end
        // of the window from wrapping round onto the other.
        std::fill(windowed_.begin() + static_cast<ptrdiff_t>(samples.size()), windowed_.end(), 0.0f);
        ok = fft->do_fft(spectrum(c).data(), windowed_.data()) && ok;
    }

    for (int c = 0; c < channels; ++c) {
        if (c == reference) {
            setReferenceCandidates(c, frame);
            continue;
        }
        ok = correlateSpectra(candidates_.delays(c, frame), candidates_.values(c, frame), spectrum(c),
                              spectrum(reference), params_.margin_samples, halfLength_, *fft, cross_, correlation_,
                              lagValues_) &&
             ok;
    }

    // The shift is taken by value because the loop also rewrites channel 0's own first delay, to
    // 0. First delays of 12 and 30 become 0 and 18.
    if (params_.do_compute_reference == 2) {
        // Re-express every delay of the frame against channel 0's first candidate.
        const int32_t shift = candidates_.delays(0, frame)[0];
        PV_LOG_DEBUG("reference {} Delay {}", params_.reference_channel, shift);
        for (int c = 0; c < channels; ++c)
            for (int32_t &delay : candidates_.delays(c, frame))
                delay -= shift;
    }

    for (int c = 0; c < channels; ++c)
        sink_.message(0, " %d (%.3f)\t", candidates_.delays(c, frame)[0],
                      static_cast<double>(candidates_.values(c, frame)[0]));
    return ok;
}

bool DelayEstimator::PickCandidates(std::span<int32_t> delays, std::span<float> values, std::span<const float> v,
                                    int margin) const
{
    if (delays.empty() || values.size() != delays.size() || margin < 0 ||
        v.size() < 2 * static_cast<size_t>(margin) + 1) {
        PV_LOG_ERROR("DelayEstimator::PickCandidates: {} delays, {} values, {} lag values for a margin of {}",
                     delays.size(), values.size(), v.size(), margin);
        return false;
    }
    // A local maximum of the lag values; used marks one already taken or rejected for the slots
    // being filled.
    struct Peak {
        int index;
        float value;
        bool used;
    };
    std::vector<Peak> peaks;
    // Below 2 there is no inner lag to test, and for a margin of 0 the unsigned loop bound would
    // wrap round to a huge number.
    if (margin >= 2) {
        // Enough without regrowth: two strict maxima cannot be neighbours, so the 2 x margin - 2
        // positions hold at most margin - 1 peaks.
        peaks.reserve(static_cast<size_t>(margin));
        for (size_t j = 1; j <= 2 * static_cast<size_t>(margin) - 2; ++j) {
            // Both comparisons are strict, so a flat top or a constant stretch, as silence gives,
            // yields no peak.
            if (v[j] > v[j - 1] && v[j] > v[j + 1])
                peaks.push_back({static_cast<int>(j), v[j], false});
        }
    }
    // Index margin stands for delay margin - margin - 1 = -1, so a window without a peak gets -1
    // as its first delay.
    if (peaks.empty())
        peaks.push_back({margin, kSubstitutePeakValue, false});

    bool placedAny = false;
    // Fills the slots from the strongest peak down. A peak once used is out for the later slots as
    // well.
    for (size_t n = 0; n < delays.size(); ++n) {
        for (;;) {
            Peak *best = nullptr;
            float bestValue = -1.0f;
            for (Peak &peak : peaks) {
                if (!peak.used && peak.value > bestValue) {
                    best = &peak;
                    bestValue = peak.value;
                }
            }
            // The peaks have run out. The remaining slots repeat the first candidate, so later
            // steps can read any position without meeting a stale delay.
            if (best == nullptr) {
                if (n == 0) {
                    sink_.message(10, "ERROR: Maximum index not found\n");
                    delays[0] = -1;
                    values[0] = kSubstitutePeakValue;
                } else {
                    delays[n] = delays[0];
                    values[n] = values[0];
                }
                break;
            }
            bool nearKept = false;
            for (size_t k = 0; k < n; ++k) {
                // Turns the kept delay back into an index. With a margin of 2400, delay 10 is
                // index 2411: a peak at 2415 is rejected, since a distance of exactly 4 still
                // counts as near, and one at 2416 is kept.
                if (std::abs(best->index - (delays[k] + margin + 1)) <= kMinPeakDistance)
                    nearKept = true;
            }
            // Must precede the rejection below; otherwise the search would find the same near peak
            // again and never end.
            best->used = true;
            if (nearKept)
                continue;
            delays[n] = best->index - margin - 1;
            values[n] = best->value;
            placedAny = true;
            break;
        }
    }
    // False only if no slot received a peak; repeated candidates alone do not count as success.
    return placedAny;
}

// ---- After the frames ------------------------------------------------------------------------

void DelayEstimator::ApplyNoiseThreshold()
{
    const int channels = candidates_.channels();
    const int frames = candidates_.frames();
    // The threshold is a share of the other channels' correlation; with the reference alone
    // there is nothing to compare.
    if (frames == 0 || channels < 2)
        return;
    std::vector<float> sums(static_cast<size_t>(frames), 0.0f);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // The smoothing has not run yet in run(), so the first-path position is still 0 and
            // this is the window's strongest candidate.
            const float value = candidates_.values(c, f)[static_cast<size_t>(candidates_.firstPath(c, f))];
            if (value != 1.0f)
                sums[static_cast<size_t>(f)] += value;
        }
    }
    std::sort(sums.begin(), sums.end());
    const float position = params_.noise_percent * static_cast<float>(frames) / 100.0f;
    // The share of noisy frames as a position in the sorted sums: 10 percent of 250 frames is
    // index 25. The cap keeps the conversion to int in range, a negative or NaN share becomes 0,
    // and the clamp stops 100 percent at the last frame.
    const int index = std::clamp(position >= 0.0f ? static_cast<int>(std::min(position, 1e9f)) : 0, 0, frames - 1);
    // `index` frames lie below the threshold: the noisy share. When it is less than one frame
    // (the mixer's batches have two), no frame is noisy. Taking the lowest frame's mean as the
    // threshold then would put the weaker of two channels below it in nearly every batch,
    // and that channel would never keep a delay of its own.
    if (index < 1)
        return;
    // Each sum covers the channels other than the reference, so this turns it into a mean per
    // channel: with 3 channels, a sum of 0.5 sets the threshold at 0.25.
    const float threshold = sums[static_cast<size_t>(index)] / static_cast<float>(channels - 1);

    for (int c = 0; c < channels; ++c) {
        for (int f = 0; f < frames; ++f) {
            if (!(candidates_.values(c, f)[0] < threshold))
                continue;
            const std::span<int32_t> delays = candidates_.delays(c, f);
            // Frames go in ascending order, so through a run of noisy windows the delays of the
            // last good one are carried forward. Only the delays are copied; the window keeps its
            // own low correlation values.
            if (f > 0) {
                const std::span<const int32_t> previous = std::as_const(candidates_).delays(c, f - 1);
                std::copy(previous.begin(), previous.end(), delays.begin());
            } else {
                const std::span<float> values = candidates_.values(c, f);
                // The first window has no predecessor. It gets delay 0 at full correlation, and
                // the other candidates go to the edge of the lag range with correlation 0.
                for (size_t k = 0; k < delays.size(); ++k) {
                    delays[k] = k == 0 ? 0 : params_.margin_samples;
                    values[k] = k == 0 ? 1.0f : 0.0f;
                }
            }
            candidates_.mark(c, f) += 1;
        }
    }
}

void DelayEstimator::SelectFinalDelays()
{
    const int nbest = candidates_.nbest();
    for (int c = 0; c < candidates_.channels(); ++c) {
        for (int f = 0; f < candidates_.frames(); ++f) {
            // The outer limit matters when there is one candidate per window: position 1 would lie
            // past the end of its delays.
            const int position = std::min(candidates_.firstPath(c, f) == 0 ? 0 : 1, nbest - 1);
            candidates_.chosen(c, f) = candidates_.delays(c, f)[static_cast<size_t>(position)];
        }
    }
}

bool DelayEstimator::WriteAlignedSum(int frame, MultiChannelAudio &store, DelayHistories &histories)
{
    const int channels = candidates_.channels();
    const int frames = candidates_.frames();
    // Without frames the frame number is not checked, since no delay is looked up and each channel
    // starts from an estimate of 0.
    if (!frameBuffer_ || channels < 1 || (frames > 0 && (frame < 0 || frame >= frames))) {
        PV_LOG_ERROR("DelayEstimator::WriteAlignedSum: frame {} outside the run", frame);
        return false;
    }
    // Each channel's shifted copy holds the lead of zeros and the samples from its shift on.
    const int64_t capacity = 2 * (frameBuffer_->windowSamples() + frameBuffer_->scrollSamples());
    // A window of 4800 and a scroll of 2400 samples make room for 14400.
    std::vector<float> shifted(static_cast<size_t>(capacity));
    std::vector<float> sum(static_cast<size_t>(capacity), 0.0f);
    // Equal shares that add up to 1, so the sum does not grow with the number of channels.
    const float weight = 1.0f / static_cast<float>(channels);

    for (int c = 0; c < channels; ++c) {
        int32_t delay = frames > 0 ? candidates_.chosen(c, frame) : 0;
        // The shift comes from what the history returns, not from the raw estimate, and that is
        // also the value recorded for the channel.
        delay = histories.apply(c, delay);
        appliedShift_[static_cast<size_t>(c)] = delay;

        // A delay of 30 drops the channel's first 30 samples; a delay of -30 puts 30 zeros in
        // front and reads from sample 0. Either way, matching sounds land on the same position of
        // the sum.
        int64_t start = delay;
        int64_t lead = 0;
        if (start < 0) {
            lead = -start;
            start = 0;
        }
        int64_t wanted = std::max<int64_t>(totalLength_ - start, 0);
        if (lead + wanted > capacity) {
            // One flag for the whole process: exchange() lets a single caller see false and warn,
            // even if several estimators run at once. Later cuts are logged at debug level only.
            static std::atomic<bool> warned{false};
            if (!warned.exchange(true))
                PV_LOG_WARN("DelayEstimator::WriteAlignedSum: {} samples after a lead of {} exceed the {}-sample shift "
                            "buffer; the sum is cut there",
                            wanted, lead, capacity);
            else
                PV_LOG_DEBUG("DelayEstimator::WriteAlignedSum: sum cut to {} samples", capacity);
            // The lead is limited first, so that the count derived from it cannot become negative.
            lead = std::min(lead, capacity);
            wanted = capacity - lead;
        }
        std::fill_n(shifted.begin(), lead, 0.0f);
        // A negative result is treated as nothing read, which keeps the count usable as a loop
        // bound and as a length. The channel then adds only its lead of zeros.
        const int64_t read = std::max<int64_t>(frameBuffer_->read(c, shifted.data() + lead, start, wanted), 0);
        summedSamples_[static_cast<size_t>(c)] = read;
        for (int64_t k = 0; k < lead + read; ++k)
            sum[static_cast<size_t>(k)] += shifted[static_cast<size_t>(k)] * weight;
    }

    const int reference = std::clamp(params_.reference_channel, 0, channels - 1);
    // The output is as long as what was read of the reference channel. Samples of other channels
    // beyond that are summed but not written.
    const int64_t count = summedSamples_[static_cast<size_t>(reference)];
    if (store.writeSamples(0, sum.data(), static_cast<int>(count)) < 0) {
        PV_LOG_ERROR("DelayEstimator::WriteAlignedSum: {} samples do not fit the store", count);
        return false;
    }
    return true;
}

// ---- Pairwise analysis -------------------------------------------------------------------------

bool DelayEstimator::CorrelatePair(std::span<int32_t> delays, std::span<float> values, std::span<const float> a,
                                   std::span<const float> b, int margin, int64_t halfLength) const
{
    // Works on a single pair of windows without a prepared run: the transform and the buffers are
    // local, so no member is changed. The price is a fresh set of allocations per call.
    const int64_t windowLength = static_cast<int64_t>(a.size());
    // The limit on the half length bounds the allocations below, and a window must fit the
    // transform because it is copied in from the start. The margin obeys the same bound as in
    // checkParams().
    if (delays.empty() || values.size() != delays.size() || delays.size() > kMaxCandidates ||
        b.size() != a.size() || windowLength < 2 || halfLength < 1 ||
        halfLength > halfLengthFor(kMaxWindowSamples) || windowLength > 2 * halfLength || margin < 0 ||
        margin > 2 * halfLength - 1) {
        PV_LOG_ERROR("DelayEstimator::CorrelatePair: window {}, margin {}, half length {} do not fit", windowLength,
                     margin, halfLength);
        return false;
    }
    auto fft = RealFft::create(2 * halfLength);
    if (!fft)
        return false;
    const size_t length = static_cast<size_t>(2 * halfLength);
    std::vector<float> windowedA(length, 0.0f);
    std::vector<float> windowedB(length, 0.0f);
    std::vector<float> spectrumA(length);
    std::vector<float> spectrumB(length);
    std::vector<float> cross(length);
    std::vector<float> correlation(length);
    for (size_t n = 0; n < a.size(); ++n) {
        // Computed from the pair's own length, which need not be the window length that prepare()
        // made its weight table for.
        const float w = hammingWeight(static_cast<int>(n), static_cast<int>(windowLength));
        windowedA[n] = a[n] * w;
        windowedB[n] = b[n] * w;
    }
    if (!fft->do_fft(spectrumA.data(), windowedA.data()) || !fft->do_fft(spectrumB.data(), windowedB.data()))
        return false;
    std::vector<float> lagValues(static_cast<size_t>(2 * margin + 1));
    return correlateSpectra(delays, values, spectrumA, spectrumB, margin, halfLength, *fft, cross, correlation,
                            lagValues);
}

// Fills the same candidate slots as AnalyseFrame(), but one pair at a time. The reference is
// transformed again for each other channel: with 4 channels that is 6 forward transforms instead
// of 4. The delays stay relative to the reference, as do_compute_reference is not consulted here.
bool DelayEstimator::AnalyseFramePairwise(int frame, const DelayFrameBuffer &frames)
{
    const int channels = candidates_.channels();
    const int reference = params_.reference_channel;
    if (frame < 0 || frame >= candidates_.frames() || reference < 0 || reference >= channels ||
        frames.channelCount() != channels) {
        PV_LOG_ERROR("DelayEstimator::AnalyseFramePairwise: frame {} or reference {} outside the run", frame, reference);
        return false;
    }
    bool ok = true;
    for (int c = 0; c < channels; ++c) {
        if (c == reference)
            setReferenceCandidates(c, frame);
        else
            ok = CorrelatePair(candidates_.delays(c, frame), candidates_.values(c, frame), frames.window(c),
                               frames.window(reference), params_.margin_samples, halfLength_) &&
                 ok;
        sink_.message(0, " %d (%.3f)\t", candidates_.delays(c, frame)[0],
                      static_cast<double>(candidates_.values(c, frame)[0]));
    }
    return ok;
}

} // namespace pravelo::alignment
