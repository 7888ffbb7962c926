#include "output/alignment/DelayEstimator.h"

#include "platform/Log.h"
#include "output/alignment/RealFft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv::alignment {

namespace {

// The Hamming window's constant, as written (not 2 pi to full precision).
constexpr double kTwoPi = 6.283185307;
// Peaks closer than this (in lags) to a candidate already kept are skipped.
constexpr int kMinPeakDistance = 4;
// Longest analysis window accepted (its FFT is 4x longer and must stay within 2^30).
constexpr int64_t kMaxWindowSamples = int64_t{1} << 28;

float hammingWeight(int n, int length)
{
    return static_cast<float>(0.54 - 0.46 * std::cos(static_cast<double>(n) * kTwoPi / static_cast<double>(length - 1)));
}

} // namespace

// ---- DelayHistories --------------------------------------------------------------------

DelayHistories &DelayHistories::shared()
{
    static DelayHistories histories;
    return histories;
}

int32_t DelayHistories::apply(int position, int32_t delay)
{
    if (position != 1 && position != 2)
        return delay;
    std::lock_guard lock(mutex_);
    std::deque<int32_t> &history = histories_[static_cast<size_t>(position - 1)];
    if (std::abs(static_cast<int64_t>(delay)) >= kMinRecordedDelay) {
        if (history.size() >= kCapacity)
            history.pop_front();
        history.push_back(delay);
    }
    if (history.empty())
        return 0;
    std::vector<int32_t> sorted(history.begin(), history.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

std::vector<int32_t> DelayHistories::history(int position) const
{
    if (position != 1 && position != 2)
        return {};
    std::lock_guard lock(mutex_);
    const std::deque<int32_t> &history = histories_[static_cast<size_t>(position - 1)];
    return {history.begin(), history.end()};
}

void DelayHistories::clear()
{
    std::lock_guard lock(mutex_);
    for (auto &history : histories_)
        history.clear();
}

// ---- DelayEstimator: set-up --------------------------------------------------------------

int64_t DelayEstimator::halfLengthFor(int64_t windowSamples)
{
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

bool DelayEstimator::checkParams() const
{
    const int64_t window = params_.window_samples;
    const int64_t scroll = samplesPerMs_ * params_.scroll_size;
    const int64_t margin = params_.margin_samples;
    if (window < 2 || window > kMaxWindowSamples || scroll < 1) {
        PV_LOG_ERROR("DelayEstimator: window of {} and scroll of {} samples cannot be analysed", window, scroll);
        return false;
    }
    if (params_.nbest_amount < 1 || params_.nbest_amount > kMaxCandidates) {
        PV_LOG_ERROR("DelayEstimator: {} candidates per window (1 to {} allowed)", params_.nbest_amount, kMaxCandidates);
        return false;
    }
    if (margin < 0 || margin > 2 * halfLengthFor(window) - 1) {
        PV_LOG_ERROR("DelayEstimator: lag margin of {} samples outside the correlation", margin);
        return false;
    }
    return true;
}

bool DelayEstimator::allocateTables(int channels, int frames)
{
    if (channels < 1 || frames < 0 || params_.nbest_amount < 1 || params_.nbest_amount > kMaxCandidates) {
        PV_LOG_ERROR("DelayEstimator::allocateTables: {} channels, {} frames, {} candidates", channels, frames,
                     params_.nbest_amount);
        return false;
    }
    channels_ = channels;
    frames_ = frames;
    nbest_ = static_cast<int>(params_.nbest_amount);
    const size_t cells = static_cast<size_t>(channels) * static_cast<size_t>(frames);
    delays_.assign(cells * static_cast<size_t>(nbest_), 0);
    values_.assign(cells * static_cast<size_t>(nbest_), 0.0f);
    firstPath_.assign(cells, 0);
    secondPath_.assign(cells, 0);
    chosen_.assign(cells, 0);
    marks_.assign(cells, 0);
    appliedShift_.assign(static_cast<size_t>(channels), 0);
    summedSamples_.assign(static_cast<size_t>(channels), 0);
    return true;
}

bool DelayEstimator::prepare(MultiChannelAudio &store)
{
    store.setConfig(&params_);
    store.updateFrameInfo();

    const int64_t channels = store.channelCount();
    if (channels < 1 || channels > kMaxRunChannels) {
        PV_LOG_ERROR("DelayEstimator::prepare: {} channels (1 to {} allowed)", channels, kMaxRunChannels);
        return false;
    }
    samplesPerMs_ = store.samplesPerMs();
    const int64_t margin = static_cast<int64_t>(params_.delays_margin) * samplesPerMs_;
    const int64_t window = samplesPerMs_ * params_.window_size;
    if (samplesPerMs_ < 1 || window < 2 || window > kMaxWindowSamples || std::llabs(margin) > kMaxWindowSamples) {
        PV_LOG_ERROR("DelayEstimator::prepare: rate {} Hz with a {} ms window cannot be analysed", store.sampleRate(),
                     params_.window_size);
        return false;
    }
    params_.margin_samples = static_cast<int32_t>(margin);
    params_.window_samples = static_cast<int32_t>(window);
    if (!checkParams())
        return false;

    frameBuffer_ = DelayFrameBuffer::create(store, *this);
    if (!frameBuffer_)
        return false;
    totalLength_ = frameBuffer_->totalLength();
    const float frames = static_cast<float>(totalLength_ - window) / static_cast<float>(frameBuffer_->scrollSamples());
    if (!allocateTables(static_cast<int>(channels), frames >= 1.0f ? static_cast<int>(frames) : 0))
        return false;
    halfLength_ = halfLengthFor(window);
    params_.reference_channel = 0;

    const size_t fftLength = static_cast<size_t>(2 * halfLength_);
    hamming_.resize(static_cast<size_t>(window));
    for (int n = 0; n < window; ++n)
        hamming_[static_cast<size_t>(n)] = hammingWeight(n, static_cast<int>(window));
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
        store.setConfig(nullptr);
        return false;
    }
    if (frames_ == 0)
        PV_LOG_DEBUG("DelayEstimator::run: {} samples give no analysis window; channels are summed unshifted",
                     totalLength_);

    bool ok = true;
    for (int f = 0; f < frames_; ++f) {
        const auto start = static_cast<int64_t>(static_cast<float>(params_.scroll_size * f * samplesPerMs_));
        frameBuffer_->readWindows(start);
        ok = AnalyseFrame(f, *frameBuffer_) && ok;
    }

    if (params_.do_optimum_delays != 0) {
        if (params_.do_noise_threshold == 1)
            ApplyNoiseThreshold();
        if (params_.do_acoustic_modelling == 1)
            ComputeOptimumDelays();
        else if (params_.do_acoustic_modelling == 2)
            ApplySimpleFilter();
    }
    SelectFinalDelays();
    if (params_.do_write_sph_files != 0)
        ok = WriteAlignedSum(0, store, histories) && ok;

    // The block lives with this estimator; the store must not keep pointing at it.
    store.setConfig(nullptr);
    return ok;
}

bool EstimateDelays(MultiChannelAudio &store)
{
    DelayEstimator estimator;
    return estimator.run(store, DelayHistories::shared());
}

// ---- GCC-PHAT ------------------------------------------------------------------------------

void DelayEstimator::setReferenceCandidates(int c, int f)
{
    int32_t *delays = candidateDelays(c, f);
    float *values = candidateValues(c, f);
    for (int k = 0; k < nbest_; ++k) {
        delays[k] = 0;
        values[k] = k == 0 ? 1.0f : 0.0f;
    }
}

bool DelayEstimator::correlateSpectra(int32_t *delays, float *values, int nbest, const float *x, const float *ref,
                                      int margin, int64_t h, RealFft &fft, float *cross, float *correlation,
                                      float *lagValues) const
{
    const float twoH = 2.0f * static_cast<float>(h);
    for (int64_t k = 0; k <= h; ++k) {
        if (k == 0 || k == h) {
            const float re = x[k] * ref[k];
            const float magnitude = std::fabs(re);
            const float den = magnitude == 0.0f ? twoH : 2.0f * magnitude * static_cast<float>(h);
            cross[k] = re / den;
            continue;
        }
        const float a = x[k];
        const float b = x[h + k];
        const float p = ref[k];
        const float q = ref[h + k];
        const float re = a * p + b * q;
        const float im = b * p - a * q;
        const float magnitude = std::sqrt(re * re + im * im);
        const float den = magnitude == 0.0f ? twoH : 2.0f * magnitude * static_cast<float>(h);
        cross[k] = re / den;
        cross[h + k] = im / den;
    }
    if (!fft.do_ifft(cross, correlation))
        return false;

    // Entry j holds lag j - m - 1: lags -m-1 .. -1 from the end of the correlation, then
    // lags 0 .. m-1 from its start.
    const int64_t length = 2 * h;
    for (int j = 0; j <= margin; ++j)
        lagValues[j] = correlation[length - margin - 1 + j];
    for (int j = 0; j < margin; ++j)
        lagValues[margin + 1 + j] = correlation[j];
    return PickCandidates(delays, values, nbest, lagValues, margin);
}

bool DelayEstimator::AnalyseFrame(int frame, const DelayFrameBuffer &frames)
{
    const int reference = params_.reference_channel;
    if (frame < 0 || frame >= frames_ || reference < 0 || reference >= channels_ ||
        frames.channelCount() != channels_ || frames.windowSamples() != static_cast<int>(hamming_.size())) {
        PV_LOG_ERROR("DelayEstimator::AnalyseFrame: frame {} or reference {} outside the run", frame, reference);
        return false;
    }
    auto fft = RealFft::create(2 * halfLength_);
    if (!fft)
        return false;

    const int window = frames.windowSamples();
    const size_t fftLength = static_cast<size_t>(2 * halfLength_);
    bool ok = true;
    for (int c = 0; c < channels_; ++c) {
        const float *samples = frames.window(c);
        for (int n = 0; n < window; ++n)
            windowed_[static_cast<size_t>(n)] = samples[n] * hamming_[static_cast<size_t>(n)];
        std::fill(windowed_.begin() + window, windowed_.end(), 0.0f);
        ok = fft->do_fft(spectra_.data() + static_cast<size_t>(c) * fftLength, windowed_.data()) && ok;
    }

    const float *referenceSpectrum = spectra_.data() + static_cast<size_t>(reference) * fftLength;
    for (int c = 0; c < channels_; ++c) {
        if (c == reference) {
            setReferenceCandidates(c, frame);
            continue;
        }
        ok = correlateSpectra(candidateDelays(c, frame), candidateValues(c, frame), nbest_,
                              spectra_.data() + static_cast<size_t>(c) * fftLength, referenceSpectrum,
                              params_.margin_samples, halfLength_, *fft, cross_.data(), correlation_.data(),
                              lagValues_.data()) &&
             ok;
    }

    if (params_.do_compute_reference == 2) {
        // Re-express every delay of the frame against channel 0's first candidate.
        const int32_t shift = candidateDelays(0, frame)[0];
        std::printf("reference %d Delay %d\n", params_.reference_channel, shift);
        for (int c = 0; c < channels_; ++c) {
            int32_t *delays = candidateDelays(c, frame);
            for (int k = 0; k < nbest_; ++k)
                delays[k] -= shift;
        }
    }

    for (int c = 0; c < channels_; ++c)
        sink_.message(0, " %d (%.3f)\t", candidateDelays(c, frame)[0],
                      static_cast<double>(candidateValues(c, frame)[0]));
    return ok;
}

bool DelayEstimator::PickCandidates(int32_t *delays, float *values, int nbest, const float *v, int margin) const
{
    struct Peak {
        int index;
        float value;
        bool used;
    };
    std::vector<Peak> peaks;
    if (margin >= 2) {
        peaks.reserve(static_cast<size_t>(margin));
        for (int j = 1; j <= 2 * margin - 2; ++j) {
            if (v[j] > v[j - 1] && v[j] > v[j + 1])
                peaks.push_back({j, v[j], false});
        }
    }
    if (peaks.empty())
        peaks.push_back({margin, kSubstitutePeakValue, false});

    bool placedAny = false;
    for (int n = 0; n < nbest; ++n) {
        for (;;) {
            Peak *best = nullptr;
            float bestValue = -1.0f;
            for (Peak &peak : peaks) {
                if (!peak.used && peak.value > bestValue) {
                    best = &peak;
                    bestValue = peak.value;
                }
            }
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
            for (int k = 0; k < n && n > 0; ++k) {
                if (std::abs(best->index - (delays[k] + margin + 1)) <= kMinPeakDistance)
                    nearKept = true;
            }
            best->used = true;
            if (nearKept)
                continue;
            delays[n] = best->index - margin - 1;
            values[n] = best->value;
            placedAny = true;
            break;
        }
    }
    return placedAny;
}

// ---- After the frames ------------------------------------------------------------------------

void DelayEstimator::ApplyNoiseThreshold()
{
    // The threshold is a share of the other channels' correlation; with the reference alone
    // there is nothing to compare.
    if (frames_ == 0 || channels_ < 2)
        return;
    std::vector<float> sums(static_cast<size_t>(frames_), 0.0f);
    for (int f = 0; f < frames_; ++f) {
        for (int c = 0; c < channels_; ++c) {
            const float value = candidateValues(c, f)[firstPath(c, f)];
            if (value != 1.0f)
                sums[static_cast<size_t>(f)] += value;
        }
    }
    std::sort(sums.begin(), sums.end());
    const float position = params_.noise_percent * static_cast<float>(frames_) / 100.0f;
    const int index = std::clamp(position >= 0.0f ? static_cast<int>(std::min(position, 1e9f)) : 0, 0, frames_ - 1);
    // `index` frames lie below the threshold: the noisy share. When it is less than one frame
    // (the mixer's batches have two), no frame is noisy. Taking the lowest frame's mean as the
    // threshold then would put the weaker of two channels below it in nearly every batch,
    // and that channel would never keep a delay of its own.
    if (index < 1)
        return;
    const float threshold = sums[static_cast<size_t>(index)] / static_cast<float>(channels_ - 1);

    for (int c = 0; c < channels_; ++c) {
        for (int f = 0; f < frames_; ++f) {
            if (!(candidateValues(c, f)[0] < threshold))
                continue;
            int32_t *delays = candidateDelays(c, f);
            if (f > 0) {
                std::copy_n(candidateDelays(c, f - 1), nbest_, delays);
            } else {
                float *values = candidateValues(c, f);
                for (int k = 0; k < nbest_; ++k) {
                    delays[k] = k == 0 ? 0 : params_.margin_samples;
                    values[k] = k == 0 ? 1.0f : 0.0f;
                }
            }
            frameMark(c, f) += 1;
        }
    }
}

void DelayEstimator::SelectFinalDelays()
{
    for (int c = 0; c < channels_; ++c) {
        for (int f = 0; f < frames_; ++f) {
            const int position = std::min(firstPath(c, f) == 0 ? 0 : 1, nbest_ - 1);
            chosenDelay(c, f) = candidateDelays(c, f)[position];
        }
    }
}

bool DelayEstimator::WriteAlignedSum(int frame, MultiChannelAudio &store, DelayHistories &histories)
{
    if (!frameBuffer_ || channels_ < 1 || (frames_ > 0 && (frame < 0 || frame >= frames_))) {
        PV_LOG_ERROR("DelayEstimator::WriteAlignedSum: frame {} outside the run", frame);
        return false;
    }
    // Each channel's shifted copy holds the lead of zeros and the samples from its shift on.
    const int64_t capacity = 2 * (frameBuffer_->windowSamples() + frameBuffer_->scrollSamples());
    std::vector<float> shifted(static_cast<size_t>(capacity));
    std::vector<float> sum(static_cast<size_t>(capacity), 0.0f);
    const float weight = 1.0f / static_cast<float>(channels_);

    for (int c = 0; c < channels_; ++c) {
        int32_t delay = frames_ > 0 ? chosenDelay(c, frame) : 0;
        delay = histories.apply(c, delay);
        appliedShift_[static_cast<size_t>(c)] = delay;

        int64_t start = delay;
        int64_t lead = 0;
        if (start < 0) {
            lead = -start;
            start = 0;
        }
        int64_t wanted = std::max<int64_t>(totalLength_ - start, 0);
        if (lead + wanted > capacity) {
            static std::atomic<bool> warned{false};
            if (!warned.exchange(true))
                PV_LOG_WARN("DelayEstimator::WriteAlignedSum: {} samples after a lead of {} exceed the {}-sample shift "
                            "buffer; the sum is cut there",
                            wanted, lead, capacity);
            else
                PV_LOG_DEBUG("DelayEstimator::WriteAlignedSum: sum cut to {} samples", capacity);
            lead = std::min(lead, capacity);
            wanted = capacity - lead;
        }
        std::fill_n(shifted.begin(), lead, 0.0f);
        const int64_t read = std::max<int64_t>(frameBuffer_->read(c, shifted.data() + lead, start, wanted), 0);
        summedSamples_[static_cast<size_t>(c)] = read;
        for (int64_t k = 0; k < lead + read; ++k)
            sum[static_cast<size_t>(k)] += shifted[static_cast<size_t>(k)] * weight;
    }

    const int reference = std::clamp(params_.reference_channel, 0, channels_ - 1);
    const int64_t count = summedSamples_[static_cast<size_t>(reference)];
    if (store.writeSamples(0, sum.data(), static_cast<int>(count)) < 0) {
        PV_LOG_ERROR("DelayEstimator::WriteAlignedSum: {} samples do not fit the store", count);
        return false;
    }
    return true;
}

// ---- Pairwise analysis -------------------------------------------------------------------------

bool DelayEstimator::CorrelatePair(int32_t *delays, float *values, int nbest, const float *a, const float *b,
                                   int margin, int windowLength, int64_t halfLength) const
{
    if (delays == nullptr || values == nullptr || a == nullptr || b == nullptr || nbest < 1 ||
        nbest > static_cast<int>(kMaxCandidates) || windowLength < 2 || halfLength < 1 ||
        halfLength > (int64_t{1} << (RealFft::kMaxBits - 1)) || windowLength > 2 * halfLength || margin < 0 ||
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
    for (int n = 0; n < windowLength; ++n) {
        const float w = hammingWeight(n, windowLength);
        windowedA[static_cast<size_t>(n)] = a[n] * w;
        windowedB[static_cast<size_t>(n)] = b[n] * w;
    }
    if (!fft->do_fft(spectrumA.data(), windowedA.data()) || !fft->do_fft(spectrumB.data(), windowedB.data()))
        return false;
    std::vector<float> lagValues(static_cast<size_t>(2 * margin + 1));
    return correlateSpectra(delays, values, nbest, spectrumA.data(), spectrumB.data(), margin, halfLength, *fft,
                            cross.data(), correlation.data(), lagValues.data());
}

bool DelayEstimator::AnalyseFramePairwise(int frame, const DelayFrameBuffer &frames)
{
    const int reference = params_.reference_channel;
    if (frame < 0 || frame >= frames_ || reference < 0 || reference >= channels_ ||
        frames.channelCount() != channels_) {
        PV_LOG_ERROR("DelayEstimator::AnalyseFramePairwise: frame {} or reference {} outside the run", frame, reference);
        return false;
    }
    bool ok = true;
    for (int c = 0; c < channels_; ++c) {
        if (c == reference)
            setReferenceCandidates(c, frame);
        else
            ok = CorrelatePair(candidateDelays(c, frame), candidateValues(c, frame), nbest_, frames.window(c),
                               frames.window(reference), params_.margin_samples, frames.windowSamples(),
                               halfLength_) &&
                 ok;
        sink_.message(0, " %d (%.3f)\t", candidateDelays(c, frame)[0],
                      static_cast<double>(candidateValues(c, frame)[0]));
    }
    return ok;
}

} // namespace qv::alignment
