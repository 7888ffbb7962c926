#pragma once
// The encoder's buffer of incoming audio frames, from which it takes exactly one codec frame's
// worth of samples at a time. Frames are queued as new references (av_frame_clone) and owned by the
// FIFO; samples are copied out of the first data plane, so queued frames and the destination share
// one interleaved sample format and channel count.
//
// Threads: push and read run on the thread that delivers audio to the encoder; the mutex
// serialises any concurrent use.

#include "media/ffmpeg/AVPtr.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace pravelo::media {

class QVAudioFrameFifo {
public:
    QVAudioFrameFifo() = default;
    ~QVAudioFrameFifo(); // frees the frames still queued

    QVAudioFrameFifo(const QVAudioFrameFifo &) = delete;
    QVAudioFrameFifo &operator=(const QVAudioFrameFifo &) = delete;

    // Queues a new reference to frame; the caller keeps its own. 0 on success (a frame without
    // samples is skipped), a negative FFmpeg error when frame is null or cannot be referenced.
    int push(const AVFrame *frame);
    // Samples that a read can take.
    int available() const;
    // Copies count samples into dst's first plane. 0 on success (count < 1 copies nothing);
    // -1 when fewer than count samples are queued, or when dst cannot take them (no buffer, room
    // for fewer than count samples, planar multi-channel layout, or a sample format or channel
    // count other than the queued frames'). Nothing is copied or consumed on -1.
    int read(int count, AVFrame *dst);

    int readOffset() const;   // samples already taken from the front frame
    int totalSamples() const; // samples of all queued frames, the front frame's taken ones included
    int frameCount() const;

private:
    bool acceptsLocked(int count, const AVFrame *dst) const;

    mutable std::mutex mutex_;
    std::deque<AVFramePtr> frames_; // guarded by mutex_; arrival order
    int32_t readOffset_ = 0;                    // guarded by mutex_; < front's nb_samples
    int32_t totalSamples_ = 0;                  // guarded by mutex_
};

} // namespace pravelo::media
