#pragma once
// The mix step of the mixer: builds each track's analysis channel (its slot's history, the
// track, the look-ahead from the next batch), runs the delay estimator over them and cuts the
// aligned average into one float mono frame per reference packet.
//
// Thread contract: one thread (the mixer's mix thread) uses an object; nothing locks. The object
// owns everything that lasts from batch to batch: the slots' histories and the delay histories.

#include "media/ffmpeg/AVPtr.h"
#include "output/alignment/DelayHistories.h"
#include "output/mixer/AudioBatch.h"

#include <array>
#include <vector>

namespace pravelo::output {

class BatchMixer {
public:
    static constexpr int kSlots = 3;
    static constexpr int kSampleRate = 44100;

    // The frames of `current`: AV_SAMPLE_FMT_FLT mono 44 100 Hz, one per reference packet with
    // its sample count and its pts in milliseconds (time base 1/1000). `next` is the following
    // batch (the look-ahead), null when there is none. Every sample is finite and within -1 .. 1.
    // Empty only when a frame cannot be allocated.
    std::vector<media::AVFramePtr> mix(const AudioBatch &current, const AudioBatch *next);

    // Forgets everything learnt about the sources: their histories and their delays. Called when
    // the set of sources changes, so that no source inherits another's past.
    void reset();

    const alignment::DelayHistories &delayHistories() const { return delays_; }
    // True when the last batch went through the estimator, false when it was averaged plainly.
    bool lastBatchEstimated() const { return lastEstimated_; }

private:
    // The aligned average of the analysis channels, channel length t, into mixed (t samples).
    bool estimate(const std::vector<std::vector<float>> &channels, int t, std::vector<float> &mixed);

    std::array<std::vector<float>, kSlots> history_; // per slot: the end of its last track
    alignment::DelayHistories delays_;
    std::vector<int> lastSlots_; // the slots of the last batch, in track order
    bool lastEstimated_ = false;
};

} // namespace pravelo::output
