#pragma once
// Playout queues of decoded frames. The output hub keeps a video and an audio queue, fills
// them as camera frames arrive, reads their clocks on its media thread and feeds the audio
// renderer from the audio queue. No queue bounds its own length: producers check count().
//
// Items are shared: peek() hands out an item another thread may pop at the same time; the
// holder's reference keeps it valid. Timestamps in these queues are in seconds.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVFFFrameItem.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace pravelo::media {

class QVFFFrameQueue {
public:
    using ItemPtr = std::shared_ptr<QVFFFrameItem>;

    QVFFFrameQueue() = default;
    virtual ~QVFFFrameQueue() = default;

    QVFFFrameQueue(const QVFFFrameQueue &) = delete;
    QVFFFrameQueue &operator=(const QVFFFrameQueue &) = delete;

    // Appends the item unless the queue is cancelled (or the item is null).
    void push(ItemPtr item);
    // Removes the oldest item and remembers it as the last frame; nothing when cancelled or empty.
    void pop();
    int count() const;
    ItemPtr peek() const;
    // The second-oldest item, null with fewer than two.
    ItemPtr peekNext() const;
    // The item most recently removed by pop; clear() keeps it.
    ItemPtr peekLast() const;
    // The item most recently queued, null when empty.
    ItemPtr peekNewest() const;
    virtual void clear();

    // A cancelled queue ignores push and pop for good.
    void cancel() { canceled_.store(true); }
    bool isCanceled() const { return canceled_.load(); }

    // Seconds per tick of the frames' pts.
    double streamTimeBase() const { return streamTimeBaseSeconds_.load(); }
    void setStreamTimeBase(double secondsPerTick) { streamTimeBaseSeconds_.store(secondsPerTick); }

    // Not used by the queue itself.
    bool eof() const { return eof_.load(); }
    void setEof(bool eof) { eof_.store(eof); }

protected:
    // A new item holding a reference to `frame`, its pts converted to seconds when the frame
    // has one (0.0 otherwise). Null, logged, when the frame cannot be held.
    ItemPtr makeItem(const AVFrame *frame) const;
    // The pts of the oldest item, else of the last popped one, else 0.0. Caller holds mutex_.
    double headOrLastPtsLocked() const;
    // Caller holds mutex_.
    void popLocked();

    mutable std::mutex mutex_;
    std::deque<ItemPtr> queue_; // guarded by mutex_, oldest first
    ItemPtr lastFrame_;         // guarded by mutex_

private:
    std::atomic<bool> eof_{false};
    std::atomic<bool> canceled_{false};
    std::atomic<double> streamTimeBaseSeconds_{0.0};
};

class QVFFVideoFrameQueue : public QVFFFrameQueue {
public:
    // Queues a reference to `frame` with pts in seconds and averageDuration as duration.
    void enQueue(const AVFrame *frame);
    // The pts of the oldest item, or of the last popped one when empty (0.0 when none).
    double clock() const;

    double averageDuration() const { return averageDurationSeconds_.load(); }
    void setAverageDuration(double seconds) { averageDurationSeconds_.store(seconds); }

private:
    std::atomic<double> averageDurationSeconds_{0.0};
};

class QVFFAudioFrameQueue : public QVFFFrameQueue {
public:
    // Queues a reference to `frame` with pts in seconds and duration nb_samples / sample_rate.
    void enQueue(const AVFrame *frame);
    // The time of the next sample to be read, in seconds.
    double clock() const;

    // One copy step from the oldest frame: at most byteSize bytes per plane into buffers[0]
    // and, for planar audio, buffers[1] (a null second buffer means one plane). Pops the frame
    // once it is used up. Returns the bytes copied per plane.
    int doFillAudioBuffers(uint8_t *buffers[2], int byteSize);
    // Copies up to byteSize bytes per plane across as many frames as needed and returns the
    // count; a shortage returns fewer bytes, and the caller fills the rest with silence.
    // A cancelled queue hands out nothing. The caller's pointers are not moved.
    int fillBuffers(uint8_t *buffers[2], int byteSize);
    // Drops the oldest frames (a partly read one included) until at most `keep` remain; returns
    // how many went.
    int dropOldest(int keep);

    void clear() override;

private:
    int32_t audioFrameReadBytes_ = 0; // guarded by mutex_: bytes already copied from the oldest frame
};

// A frame queue that joins pairs of small audio frames (at most kMaxMergeSamples each) into
// one. getMerge and mergeFrame share the output frame: call them from one thread at a time.
class QVFFAudioMerge : public QVFFFrameQueue {
public:
    static constexpr int kMaxMergeSamples = 512;

    QVFFAudioMerge();

    // Queues frames of at most kMaxMergeSamples samples; larger ones are ignored.
    void enQueue(const AVFrame *frame);
    // A new item holding a reference to `frame`, pts in seconds, duration nb_samples / sample_rate.
    ItemPtr createFrameItem(const AVFrame *frame) const;
    // Takes the two oldest items and returns their merge; null with fewer than two items,
    // when cancelled, or when the merge fails (both items are removed all the same).
    ItemPtr getMerge();
    // Joins b's samples after a's into the output frame, every plane for planar audio.
    // Returns the output frame (owned here, valid until the next merge) or null when the
    // frames differ in sample rate, channel count or format, or allocation fails.
    AVFrame *mergeFrame(const AVFrame *a, const AVFrame *b);

    AVFrame *frame() const { return frame_.get(); }

private:
    AVFramePtr frame_; // the reusable output frame; used by the merging thread only
};

} // namespace pravelo::media
