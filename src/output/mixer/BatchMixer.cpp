/*
 * Mixes one batch into float mono frames that keep the reference packets' sizes and times. Each
 * track is laid out as history, batch and look-ahead in a channel of common length; the channels
 * are then delay-aligned and averaged, or plainly averaged if that is not possible, and the middle
 * part is cut into frames. Batches must come in playing order, because a call leaves sample
 * histories and delays behind for the following one.
 */
#include "output/mixer/BatchMixer.h"

#include "output/alignment/DelayEstimator.h"
#include "output/alignment/MultiChannelAudio.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::output {

namespace {

// The estimator analyses at least one window of 100 ms plus a scroll of 50 ms at 44 100 Hz.
constexpr int kMinEstimatedSamples = 6600;

media::AVFramePtr makeFloatFrame(int samples, int64_t ptsMs)
{
    media::AVFramePtr frame = media::makeFrame();
    if (!frame)
        return nullptr;
    // Format, sample count and layout must be set before av_frame_get_buffer, which sizes the
    // buffer from them.
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = BatchMixer::kSampleRate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, 1);
    frame->pts = ptsMs;
    frame->time_base = AVRational{1, 1000};
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

float clean(float x)
{
    // Tested before the clamp, which would let a NaN through; an infinity becomes silence too, not
    // full scale.
    if (!std::isfinite(x))
        return 0.0f;
    return std::clamp(x, -1.0f, 1.0f);
}

} // namespace

void BatchMixer::reset()
{
    for (auto &history : history_)
        history.clear();
    // Delays and slot list go together: the next mix starts with silent history and no learnt
    // delays, even if the same slots return.
    delays_.clear();
    lastSlots_.clear();
}

std::vector<media::AVFramePtr> BatchMixer::mix(const AudioBatch &current, const AudioBatch *next)
{
    const int n = current.samples();
    // M: the history and look-ahead length, 0.4 of the batch.
    const int m = 2 * n / 5;
    // Five packets of 1024 samples give n = 5120, m = 2048 and t = 9216.
    const int t = n + 2 * m;

    std::vector<int> slots;
    for (const AlignedTrack &track : current.tracks)
        slots.push_back(track.slot);
    // The delay histories belong to track positions: when the sources behind them change,
    // their delays mean nothing any more.
    if (slots != lastSlots_) {
        // The comparison includes order, so going from slots 0, 1 to 1, 0 also clears the delays.
        // The sample histories stay, since they are indexed by slot and not by position.
        delays_.clear();
        lastSlots_ = slots;
    }

    std::vector<std::vector<float>> channels;
    channels.reserve(current.tracks.size());
    for (const AlignedTrack &track : current.tracks) {
        // Starts as silence, so a source with no history or no look-ahead still has a channel of
        // full length t.
        std::vector<float> channel(static_cast<size_t>(t), 0.0f);
        std::vector<float> &history = history_[static_cast<size_t>(track.slot)];
        // The history's last m samples, right-aligned before the track.
        const int fromHistory = std::min<int>(m, static_cast<int>(history.size()));
        // After a shorter batch the history may hold 1228 samples where m is 2048; they then start
        // at index 820, directly against the track, and the silence lies before them.
        std::copy(history.end() - fromHistory, history.end(), channel.begin() + (m - fromHistory));
        for (int i = 0; i < n; ++i)
            channel[static_cast<size_t>(m + i)] = static_cast<float>(track.samples[static_cast<size_t>(i)]) / 32768.0f;
        if (const AlignedTrack *ahead = next ? next->track(track.slot) : nullptr) {
            const int count = std::min<int>(m, static_cast<int>(ahead->samples.size()));
            for (int i = 0; i < count; ++i)
                channel[static_cast<size_t>(m + n + i)] = static_cast<float>(ahead->samples[static_cast<size_t>(i)]) / 32768.0f;
        }
        // The track occupies m to m + n, so its last m samples start at n. Look-ahead is left out,
        // as it comes round again as the next batch's own track.
        history.assign(channel.begin() + n, channel.begin() + (n + m)); // the track's last m samples
        channels.push_back(std::move(channel));
    }

    std::vector<float> mixed(static_cast<size_t>(t), 0.0f);
    // Three packets of 1024 samples give t = 5528 and are averaged plainly; four give 7372 and go
    // to the estimator.
    lastEstimated_ = t >= kMinEstimatedSamples && estimate(channels, t, mixed);
    if (!lastEstimated_) {
        // Too short to measure (or the run failed): the plain average, with the same weights.
        std::fill(mixed.begin(), mixed.end(), 0.0f);
        const float weight = 1.0f / static_cast<float>(channels.size());
        for (const std::vector<float> &channel : channels)
            for (int i = 0; i < t; ++i)
                mixed[static_cast<size_t>(i)] += channel[static_cast<size_t>(i)] * weight;
    }

    std::vector<media::AVFramePtr> frames;
    // Output begins after the history, which belongs to sound already handed out; the look-ahead
    // past m + n is not emitted either.
    int offset = m;
    for (size_t p = 0; p < current.packetSamples.size(); ++p) {
        const int count = current.packetSamples[p];
        media::AVFramePtr frame = makeFloatFrame(count, current.packetPtsMs[p]);
        if (!frame) {
            PV_LOG_ERROR("BatchMixer::mix: no frame of {} samples", count);
            return {};
        }
        auto *out = reinterpret_cast<float *>(frame->data[0]);
        for (int i = 0; i < count; ++i)
            out[i] = clean(mixed[static_cast<size_t>(offset + i)]);
        offset += count;
        frames.push_back(std::move(frame));
    }
    return frames;
}

bool BatchMixer::estimate(const std::vector<std::vector<float>> &channels, int t, std::vector<float> &mixed)
{
    // These entries point into the caller's channels, which outlive this call.
    std::vector<alignment::ChannelSamples> list;
    for (const std::vector<float> &channel : channels)
        list.push_back({channel.data(), static_cast<int64_t>(channel.size())});
    std::unique_ptr<alignment::MultiChannelAudio> store = alignment::MultiChannelAudio::create(list, kSampleRate, t);
    if (!store)
        return false;
    alignment::DelayEstimator estimator;
    // The delay histories are passed in from the member, so what one batch leaves there is
    // available to the next.
    if (!estimator.run(*store, delays_))
        return false;
    // The aligned average is read from the start of the store after a successful run; on failure
    // mixed is left untouched for the caller's fallback.
    std::copy_n(store->data(), t, mixed.begin());
    return true;
}

} // namespace pravelo::output
