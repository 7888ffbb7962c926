// The estimator's per-run windows, and the channel statistics of its optional modes:
// reference selection, dynamic reference, channel levels and weights, processing region.

#include "output/alignment/DelayFrameBuffer.h"

#include "output/alignment/DelayEstimationParams.h"
#include "output/alignment/DelayEstimator.h"
#include "output/alignment/MessageSink.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace pravelo::alignment {

namespace {

// ComputeChannelLevels scans blocks of up to ten seconds through a buffer of this size.
constexpr int64_t kLevelChunk = 65536;

} // namespace

// Refuses bad sizes before anything is built: the constructor multiplies these values into vector
// sizes, and the per-channel arrays have kMaxChannels entries, so a larger channel count would
// index past them. The count is compared as 64 bits, before the constructor narrows it to int.
std::unique_ptr<DelayFrameBuffer> DelayFrameBuffer::create(const MultiChannelAudio &store,
                                                           const DelayEstimator &estimator)
{
    const int64_t channels = store.listSize();
    const int64_t scroll = store.samplesPerMs() * estimator.params().scroll_size;
    const int32_t window = estimator.params().window_samples;
    if (channels > kMaxChannels || scroll < 1 || window < 1) {
        PV_LOG_ERROR("DelayFrameBuffer::create: {} channels (at most {}), scroll {} and window {} samples", channels,
                     kMaxChannels, scroll, window);
        return nullptr;
    }
    return std::unique_ptr<DelayFrameBuffer>(new DelayFrameBuffer(store, estimator));
}

// Holds the estimator by reference, so the estimator must outlive this object. Members initialise
// in declaration order, and windows_, samplesRead_ use channels_ and windowSamples_, which
// therefore have to stay declared ahead of them.
DelayFrameBuffer::DelayFrameBuffer(const MultiChannelAudio &store, const DelayEstimator &estimator)
    : ChannelSampleBuffer(store)
    , estimator_(estimator)
    , channels_(static_cast<int>(store.listSize()))
    , scrollSamples_(store.samplesPerMs() * estimator.params().scroll_size)
    , windowSamples_(estimator.params().window_samples)
    , windows_(static_cast<size_t>(channels_) * static_cast<size_t>(windowSamples_), 0.0f)
    , samplesRead_(static_cast<size_t>(channels_), 0)
    , pairCorrelations_(static_cast<size_t>(kMaxChannels) * kMaxChannels, 0.0)
    , totalLength_(store.totalLength())
    , storeLength_(store.totalLength())
    , sampleRate_(store.sampleRate())
    , samplesPerMs_(store.samplesPerMs())
{
    resetFlag();
}

void DelayFrameBuffer::readWindows(int64_t start)
{
    // A negative read result is stored as 0. The statistics below stop at samplesRead_, so old
    // samples left in the window's tail are not counted.
    for (int c = 0; c < channels_; ++c)
        samplesRead_[static_cast<size_t>(c)] = std::max<int64_t>(read(c, window(c).data(), start, windowSamples_), 0);
}

int64_t DelayFrameBuffer::readPadded(int c, std::span<float> destination, int64_t start) const
{
    const int64_t count = static_cast<int64_t>(destination.size());
    // Example: start -30 with 100 samples wanted gives 30 zeros, then 70 samples read from 0. With
    // start -500 the lead is capped at 100 and no samples are requested from the channel.
    const int64_t lead = start < 0 ? std::min(-start, count) : 0;
    std::fill_n(destination.begin(), lead, 0.0f);
    const int64_t read =
        std::max<int64_t>(this->read(c, destination.data() + lead, std::max<int64_t>(start, 0), count - lead), 0);
    std::fill(destination.begin() + lead + read, destination.end(), 0.0f);
    // Leading zeros are counted and trailing ones are not, so a sum over this many samples from
    // the front reaches every real sample.
    return lead + read;
}

// ---- Reference selection -----------------------------------------------------------------

int DelayFrameBuffer::SelectReferenceByXcorr()
{
    // Scores each pair once and mirrors the value, so row i holds channel i against every other
    // one. The channel with the highest row mean wins.
    const int c = channels_;
    std::vector<float> table(static_cast<size_t>(c) * static_cast<size_t>(c), 0.0f);
    for (int i = 0; i < c; ++i) {
        for (int j = i + 1; j < c; ++j) {
            // Uses one-second windows and the two best peaks, over storeLength_, so a lowered
            // processing region does not change the choice.
            const float value = AverageXcorr(i, j, storeLength_, static_cast<int>(sampleRate_), 2);
            table[static_cast<size_t>(i * c + j)] = value;
            table[static_cast<size_t>(j * c + i)] = value;
        }
    }
    int best = 0;
    float bestMean = 0.0f;
    for (int i = 0; i < c; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < c; ++j)
            sum += table[static_cast<size_t>(i * c + j)];
        // The zero diagonal is part of the mean; the divisor is equal for every row, so the
        // ranking is not affected.
        const float mean = sum / static_cast<float>(c);
        // The strict comparison gives ties to the lower index, and channel 0 is returned when no
        // mean is above zero.
        if (mean > bestMean) {
            bestMean = mean;
            best = i;
        }
    }
    return best;
}

// Averages the GCC-PHAT peak values of two channels over up to 200 windows spread evenly across
// the recording.
float DelayFrameBuffer::AverageXcorr(int a, int b, int64_t length, int windowLength, int nbest)
{
    // The upper limit of two candidates is the size of delayStore and valueStore; the window limit
    // bounds the buffers and the transform.
    if (nbest < 1 || nbest > 2 || windowLength < 2 || windowLength > DelayEstimator::kMaxWindowSamples || a < 0 ||
        b < 0 || a >= channels_ || b >= channels_) {
        PV_LOG_ERROR("DelayFrameBuffer::AverageXcorr: channels {} and {}, window {}, {} candidates", a, b, windowLength,
                     nbest);
        return 0.0f;
    }
    // Dividing by 202 leaves room at both ends. A length of 2020000 gives step 10000 and starts
    // from 10000 to 2000000.
    const int64_t step = length / 202;
    // The power of two is never below windowLength, so the window always fits at the front of a
    // buffer of this size.
    const int64_t half = DelayEstimator::halfLengthFor(windowLength);
    // The division by 1000 turns milliseconds into lags for a window of one second: 50 ms with
    // 16000 samples gives 800 lags. For another window length the margin scales with the window.
    const int margin = static_cast<int>(static_cast<int64_t>(estimator_.params().delays_margin) * windowLength / 1000);
    std::vector<float> bufferA(static_cast<size_t>(half), 0.0f);
    std::vector<float> bufferB(static_cast<size_t>(half), 0.0f);
    const size_t windowSize = static_cast<size_t>(windowLength);
    const std::span<float> windowA = std::span<float>(bufferA).first(windowSize);
    const std::span<float> windowB = std::span<float>(bufferB).first(windowSize);
    std::array<int32_t, 2> delayStore{};
    std::array<float, 2> valueStore{};
    const std::span<int32_t> delays = std::span<int32_t>(delayStore).first(static_cast<size_t>(nbest));
    const std::span<float> values = std::span<float>(valueStore).first(static_cast<size_t>(nbest));
    float sum = 0.0f;
    for (int n = 1; n <= 200; ++n) {
        const int64_t start = n * step;
        // Skips windows too near the end. With length 2020000 and a window of 48000, half is 65536
        // and the starts from n = 196 on are dropped.
        if (start + half >= length)
            continue;
        readPadded(a, windowA, start);
        readPadded(b, windowB, start);
        if (!estimator_.CorrelatePair(delays, values, windowA, windowB, margin, half))
            continue;
        for (float value : values)
            sum += value;
    }
    // The divisor is fixed, so skipped or failed windows count as zero and pull the average down.
    return sum / static_cast<float>(nbest * 200);
}

// Runs the same scoring on the first window, with no channel shifted.
int DelayFrameBuffer::ComputeDynamicReference()
{
    const std::vector<int32_t> delays(static_cast<size_t>(channels_), 0);
    return UpdateDynamicReference(0, delays);
}

// Reads each channel at its own delay, so the compared windows cover the same moment of sound, and
// returns the channel with the best smoothed score. It overwrites windows_ and samplesRead_.
// ComputeChannelLevels has to run earlier: while all levels are 0, every energy term is 0 and the
// scores only decay.
int DelayFrameBuffer::UpdateDynamicReference(int64_t start, std::span<const int32_t> delays)
{
    if (static_cast<int64_t>(delays.size()) < channels_) {
        PV_LOG_ERROR("DelayFrameBuffer::UpdateDynamicReference: {} delays for {} channels", delays.size(), channels_);
        return 0;
    }
    // A window that starts before the channel's first sample is led by zeros.
    for (int c = 0; c < channels_; ++c)
        samplesRead_[static_cast<size_t>(c)] =
            readPadded(c, window(c), start + delays[static_cast<size_t>(c)]);
    ComputeChannelEnergy();

    // The ratio is the weight of the newest window. With 0.05, a score of 0.4 and an energy of 2
    // become 0.05 * 2 + 0.95 * 0.4 = 0.48.
    const float ratio = estimator_.params().ref_adapt_ratio;
    int best = 0;
    // Starting below zero lets a channel with score 0 be chosen; equal scores keep the lower
    // index.
    float bestScore = -1.0f;
    for (int c = 0; c < channels_; ++c) {
        const size_t i = static_cast<size_t>(c);
        // A channel without a level (silent throughout) has no energy to weigh: dividing by
        // its zero level would make it the loudest channel of all.
        const float energy =
            channelLevels_[i] > 0.0f ? static_cast<float>(channelEnergies_[i] / channelLevels_[i]) : 0.0f;
        channelScores_[i] = ratio * energy + (1.0f - ratio) * channelScores_[i];
        if (channelScores_[i] > bestScore) {
            bestScore = channelScores_[i];
            best = c;
        }
    }
    return best;
}

// ---- Channel statistics ----------------------------------------------------------------------

void DelayFrameBuffer::ComputeChannelEnergy()
{
    for (int c = 0; c < channels_; ++c) {
        const int64_t count = std::min<int64_t>(samplesRead_[static_cast<size_t>(c)], windowSamples_);
        const std::span<const float> samples = std::as_const(*this).window(c);
        double energy = 0.0;
        for (size_t i = 0; i < static_cast<size_t>(std::max<int64_t>(count, 0)); ++i)
            energy += samples[i] * samples[i];
        // Silent or unread channels get 1.0 because ComputeWindowXcorr divides by these energies.
        channelEnergies_[static_cast<size_t>(c)] = (count < 1 || energy == 0.0) ? 1.0 : energy;
    }
}

// Sets each channel's level to the middle value of its block peaks, so a single loud click does
// not decide it, and derives the output scale from the levels. ReportProcessingRegion must come
// first when a region applies, since it sets regionStart_ and totalLength_.
void DelayFrameBuffer::ComputeChannelLevels()
{
    const int64_t start = static_cast<int64_t>(regionStart_);
    const int64_t span = totalLength_ - start;
    if (span <= 0 || channels_ < 1) {
        PV_LOG_WARN("DelayFrameBuffer::ComputeChannelLevels: no samples between {} and {}", start, totalLength_);
        std::fill(channelLevels_.begin(), channelLevels_.end(), 0.0f);
        outputScale_ = 0.0f;
        return;
    }
    int64_t block = 10 * sampleRate_;
    const int64_t fullBlocks = span / block;
    // A region shorter than ten seconds is scanned as one block.
    if (fullBlocks < 1)
        block = span;
    const int64_t count = fullBlocks < 10 ? std::max<int64_t>(fullBlocks, 1) : 10;
    // Spreads at most ten blocks over the region. At 16000 Hz, 250 seconds give 25 full blocks, a
    // count of 10 and a step of 400000 samples, so every 25 seconds a ten-second block is scanned.
    const int64_t step = span / count;

    std::vector<float> chunk(static_cast<size_t>(std::min(block, kLevelChunk)));
    std::vector<float> maxima;
    float levelSum = 0.0f;
    for (int c = 0; c < channels_; ++c) {
        maxima.clear();
        for (int64_t q = start; q < totalLength_; q += step) {
            float peak = 0.0f;
            for (int64_t done = 0; done < block;) {
                // A block of 160000 samples is read as 65536, 65536 and 28928. A short or failed
                // read ends the block with the peak found so far.
                const int64_t wanted = std::min<int64_t>(block - done, static_cast<int64_t>(chunk.size()));
                const int64_t got = read(c, chunk.data(), q + done, wanted);
                if (got <= 0)
                    break;
                for (int64_t i = 0; i < got; ++i)
                    peak = std::max(peak, std::fabs(chunk[static_cast<size_t>(i)]));
                done += got;
                if (got < wanted)
                    break;
            }
            maxima.push_back(peak);
        }
        std::sort(maxima.begin(), maxima.end());
        // The index is always in range, as the loop makes at least count peaks. A remainder in the
        // step adds one more: 65 seconds at 16000 Hz give 7 peaks for a count of 6, and index 3 is
        // taken.
        channelLevels_[static_cast<size_t>(c)] = maxima[static_cast<size_t>(count / 2)];
        levelSum += channelLevels_[static_cast<size_t>(c)];
    }
    // This is 0.3 divided by the mean level: levels 0.2 and 0.4 give 2 * 0.3 / 0.6 = 1. Silence
    // throughout gives 0 instead of a division by zero.
    outputScale_ = levelSum > 0.0f ? static_cast<float>(channels_ * 0.3 / static_cast<double>(levelSum)) : 0.0f;
}

void DelayFrameBuffer::ReportProcessingRegion()
{
    const MessageSink &sink = estimator_.sink();
    regionStart_ = 0.0f;
    if (!estimator_.params().uem_file.empty()) {
        sink.message(1, "UEM Start time %f , end time %f\n", 0.0, static_cast<double>(regionEndTime_));
        const float end = regionEndTime_ * static_cast<float>(sampleRate_);
        // The limits are tested before the cast, because converting a float outside the 64-bit
        // range is undefined.
        const int64_t endSample = end <= 0.0f ? 0 : end >= 9.2e18f ? INT64_MAX : static_cast<int64_t>(end);
        if (totalLength_ < endSample)
            sink.message(5, "WARNING: number of frames in raw file are fewer than claimed in UEM file, proceeding with "
                            "real #\n");
        else
            totalLength_ = endSample;
        regionStart_ *= static_cast<float>(sampleRate_);
    }
    sink.message(1, "Processing frames from %.0f to %ld\n", static_cast<double>(regionStart_),
                 static_cast<long>(totalLength_));
}

// Gives equal scores that sum to 1, such as 0.25 for four channels. Both UpdateDynamicReference
// and AdaptChannelWeights smooth onward from these values.
void DelayFrameBuffer::ResetChannelScores()
{
    for (int c = 0; c < channels_; ++c)
        channelScores_[static_cast<size_t>(c)] = 1.0f / static_cast<float>(channels_);
}

// Correlates the current windows pair by pair without any lag, so the windows must be filled
// beforehand.
void DelayFrameBuffer::ComputeWindowXcorr()
{
    ComputeChannelEnergy();
    for (int i = 0; i < channels_; ++i) {
        for (int j = i + 1; j < channels_; ++j) {
            // Limits the sum to samples both channels received in the latest read.
            const int64_t count = std::min({samplesRead_[static_cast<size_t>(i)], samplesRead_[static_cast<size_t>(j)],
                                            static_cast<int64_t>(windowSamples_)});
            const std::span<const float> a = std::as_const(*this).window(i);
            const std::span<const float> b = std::as_const(*this).window(j);
            double sum = 0.0;
            for (size_t k = 0; k < static_cast<size_t>(std::max<int64_t>(count, 0)); ++k)
                sum += a[k] * b[k];
            sum /= channelEnergies_[static_cast<size_t>(i)] * channelEnergies_[static_cast<size_t>(j)];
            // Negative correlation counts as none, so it cannot cancel the positive pairs in the
            // sums of AdaptChannelWeights.
            if (sum < 0.0)
                sum = 0.0;
            setPairCorrelation(i, j, sum);
            setPairCorrelation(j, i, sum);
        }
    }
}

// Turns the pair correlations into channel weights that sum to 1, or are all 0. ComputeWindowXcorr
// must have run for the same window; frame only selects the marks.
void DelayFrameBuffer::AdaptChannelWeights(int frame)
{
    if (frame < 0 || frame >= estimator_.frameCount() || estimator_.channelCount() != channels_) {
        PV_LOG_ERROR("DelayFrameBuffer::AdaptChannelWeights: frame {} outside the run", frame);
        return;
    }
    const DelayEstimationParams &params = estimator_.params();
    const int reference = params.reference_channel;
    const int c = channels_;
    std::vector<double> sums(static_cast<size_t>(c), 0.0);
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < c; ++j)
            if (j != i)
                sums[static_cast<size_t>(i)] += pairCorrelation(i, j);

    double total = 0.0;
    double others = 0.0;
    for (int i = 0; i < c; ++i) {
        const double a = sums[static_cast<size_t>(i)];
        if (a > 0.0) {
            total += a;
            if (i != reference)
                others += a;
        }
    }
    // Without any correlation all channels share equally. others is still 0 here, which also
    // switches off the bad-frame bound below.
    if (total == 0.0) {
        std::fill(sums.begin(), sums.end(), 1.0 / c);
        total = 1.0;
    }

    // With a ratio of 10 and four channels this is 30, so a channel is muted when its sum is below
    // 1/30 of the non-reference total. For a single channel it is 0 and the bound is skipped.
    const int64_t ratioProduct = static_cast<int64_t>(params.bad_frames_ratio) * (c - 1);
    std::vector<float> weights(static_cast<size_t>(c));
    for (int i = 0; i < c; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double share = sums[k] / total;
        // An odd mark means the noise threshold replaced this window's candidates, so the score
        // stays as it was. Otherwise a share of 0.5 moves a score of 0.25 to 0.2625.
        if (estimator_.frameMark(i, frame) % 2 == 0)
            channelScores_[k] = static_cast<float>(0.05 * share + 0.95 * channelScores_[k]);
        weights[k] = params.do_adapt_weights != 0 ? channelScores_[k] : 1.0f / static_cast<float>(c);
        // The bad-frame bound needs other channels with some correlation to compare with.
        if (params.do_avoid_bad_frames != 0 && ratioProduct > 0 && others > 0.0 &&
            sums[k] / others < 1.0 / static_cast<double>(ratioProduct))
            weights[k] = 0.0f;
    }
    float weightSum = 0.0f;
    for (float w : weights)
        weightSum += w;
    // If every channel was muted, dividing by 1 keeps the weights at 0 instead of NaN.
    if (weightSum == 0.0f)
        weightSum = 1.0f;
    for (int i = 0; i < c; ++i)
        channelWeights_[static_cast<size_t>(i)] = static_cast<float>(weights[static_cast<size_t>(i)] / weightSum);
}

} // namespace pravelo::alignment
