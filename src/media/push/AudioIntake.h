#pragma once
// The encoder's sound intake: takes sound frames as the mixer delivers them, converts what is not
// already 16-bit interleaved stereo at 44100 Hz, cuts the sound into AAC-sized chunks of 1024
// samples through a FIFO and keeps at most kMaxQueuedChunks of them for the encoder's worker
// (the oldest goes first when full).
//
// Each chunk carries the camera's time of its first sample, followed through the FIFO from the
// time stamps of the frames that filled it (a frame whose time does not continue the one before,
// a gap or an overlap in the camera's sound, marks a new start).
//
// A frame that cannot be used (a format, rate or channel count out of range, a buffer smaller than
// its samples, a conversion that fails) is dropped; push tells the reason once per run of such
// frames, so the owner reports a run once.
//
// Threads: push from the thread that delivers sound (one at a time, under inputMutex_); pop,
// clear and queued from the worker and the owner's thread.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVAudioFrameFifo.h"
#include "media/picture/QVStreamVideoScale.h"
#include "media/push/QVPcmChunk.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

class AudioIntake {
public:
    static constexpr int kFrameSize = 1024; // samples per AAC frame
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    // About 1.5 s: the sound waits here while the pictures of its moment are still on their way
    // (waiting in the encoder's picture queue, or in its compositor on a busy machine), so the room
    // must cover that span, or sound is let go while its pictures are still coming.
    static constexpr int kMaxQueuedChunks = 65;

    AudioIntake() = default;
    AudioIntake(const AudioIntake &) = delete;
    AudioIntake &operator=(const AudioIntake &) = delete;

    // Takes the frame's samples (the caller keeps the frame). Empty, or the reason when this frame
    // begins a run of dropped frames.
    std::string push(const AVFrame *frame);
    // The oldest chunk; null when none is waiting.
    std::unique_ptr<QVPcmChunk> pop();
    // The camera's time of the oldest chunk; none when none waits or it has no time.
    std::optional<double> headSourceSeconds() const;
    void clear();
    // Lets go of up to `chunks` of the oldest waiting chunks; returns how many went.
    int letGo(int chunks);
    int queued() const;
    // Samples that arrived and wait: the chunks and what is not a whole chunk yet.
    int64_t waitingSamples() const;
    // Chunks let go since the last clear because the worker did not take them in time.
    int64_t overflowed() const;

private:
    // The frame as 16-bit interleaved stereo at 44100 Hz (frame itself, or a converted frame held in
    // converted); null when it cannot be used (why says so, or is empty when the converter only
    // keeps the samples for later). Caller holds inputMutex_.
    const AVFrame *usable(const AVFrame *frame, AVFramePtr &converted, std::string &why);
    // Cuts whole chunks out of the FIFO. Caller holds inputMutex_.
    void cutChunks();
    // Notes the camera's time of the frame whose samples go into the FIFO next. Caller holds
    // inputMutex_.
    void markTime(const AVFrame *frame);
    // The camera's time of the FIFO's sample `index` (counted since the intake began); none before
    // the first frame with a time. Caller holds inputMutex_.
    std::optional<double> timeOfSample(int64_t index) const;

    struct TimeMark {
        int64_t sample = 0;  // index of the first sample of a frame with a time
        double seconds = 0.0; // its time
    };

    std::mutex inputMutex_;
    SwrContextPtr converter_;      // guarded by inputMutex_
    int converterFormat_ = -1;                 // guarded by inputMutex_; the converter's source
    int converterRate_ = 0;                    // guarded by inputMutex_
    int converterChannels_ = 0;                // guarded by inputMutex_
    bool dropReported_ = false;                // guarded by inputMutex_; one report per run of drops
    FrameWithBufferPtr fifoFrame_; // guarded by inputMutex_; staging frame for FIFO reads
    QVAudioFrameFifo fifo_;                    // its own lock; fed under inputMutex_
    int64_t samplesIn_ = 0;                    // guarded by inputMutex_: samples put into the FIFO
    int64_t samplesOut_ = 0;                   // guarded by inputMutex_: samples cut into chunks
    std::deque<TimeMark> timeMarks_;           // guarded by inputMutex_: oldest first, at most a few

    mutable std::mutex queueMutex_;
    std::deque<std::unique_ptr<QVPcmChunk>> queue_; // guarded by queueMutex_
    int64_t overflowed_ = 0;                         // guarded by queueMutex_
};

} // namespace pravelo::media
