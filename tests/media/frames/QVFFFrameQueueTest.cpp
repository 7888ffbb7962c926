/*
 * Tests the queues that carry decoded video and audio frames to playback, and the one that joins
 * small audio frames into larger ones. Frames enter through enQueue, which wraps them in items
 * with times in seconds; items leave through pop, fillBuffers or getMerge, and the last popped
 * item stays available through peekLast. The clock follows the head of the queue and falls back to
 * that last item when the queue is empty. The helpers give each audio frame a traceable byte
 * pattern, so the tests can compare copied ranges with their source. Cancelling freezes a queue:
 * its items stay, and neither push nor pop changes it.
 */
#include "media/frames/QVFFFrameQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

using pravelo::media::AVFramePtr;
using pravelo::media::makeFrame;

namespace {

// An audio frame whose byte i of plane p is (seed + 64 * p + i) mod 256, so that every copied
// run can be traced back to its frame, plane and offset.
AVFramePtr makeAudioFrame(AVSampleFormat format, int channels, int samples, int sampleRate, int64_t pts,
                          uint8_t seed = 0)
{
    AVFramePtr frame = makeFrame();
    frame->format = format;
    av_channel_layout_default(&frame->ch_layout, channels);
    frame->nb_samples = samples;
    frame->sample_rate = sampleRate;
    frame->pts = pts;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
    // Alignment 1 gives the byte count without padding. For planar audio one channel is passed, so
    // the result is the size of one plane: 256 float samples give 1024 bytes in each plane.
    const int planeBytes = av_samples_get_buffer_size(nullptr, av_sample_fmt_is_planar(format) ? 1 : channels,
                                                      samples, format, 1);
    // With seed 1, plane 1 starts at 65, so a copy taken from the wrong plane differs from the
    // first byte on. The cast wraps values above 255.
    for (int p = 0; p < planes; ++p)
        for (int i = 0; i < planeBytes; ++i)
            frame->extended_data[p][i] = static_cast<uint8_t>(seed + 64 * p + i);
    return frame;
}

// The pixels are left unset, since the video test looks only at times and at the presence of a
// frame.
AVFramePtr makeVideoFrame(int64_t pts)
{
    AVFramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    frame->pts = pts;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// The item carries a time but no picture or sound, which is enough to test order and lifetime in
// the base queue.
QVFFFrameQueue::ItemPtr itemWithPts(double pts)
{
    auto item = std::make_shared<QVFFFrameItem>();
    item->setPts(pts);
    return item;
}

// Collects what FFmpeg's logger is given while alive.
class AvLogCapture {
public:
    // FFmpeg has one log callback for the whole process and it takes a plain function pointer, so
    // the callback and its storage are static. The destructor puts the default logger back.
    AvLogCapture() { av_log_set_callback(&AvLogCapture::callback); }
    ~AvLogCapture() { av_log_set_callback(av_log_default_callback); }
    static std::string text()
    {
        // The string is copied while the lock is held, because a log call on another thread could
        // be appending to it.
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::mutex &mutex()
    {
        // A local static is created on first use, in a way that is safe when several threads get
        // here first.
        static std::mutex m;
        return m;
    }
    static std::string &lines()
    {
        static std::string s;
        return s;
    }
    static void callback(void *, int level, const char *format, va_list args)
    {
        // Lower numbers are more severe in FFmpeg, so this drops warnings, info and debug output
        // and keeps errors.
        if (level > AV_LOG_ERROR)
            return;
        char line[512];
        // vsnprintf cuts a message longer than 511 characters and still ends it with a zero byte.
        // Formatting uses only local memory, so the lock is taken afterwards, just for the append.
        std::vsnprintf(line, sizeof line, format, args);
        std::lock_guard lock(mutex());
        lines() += line;
    }
};

} // namespace

// ---- items and the base queue ----

TEST(QVFFFrameItem, HoldsItsOwnReferenceAndSetFrameReleasesTheOldOne)
{
    AVFramePtr source = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 64, 48000, 5, 3);
    // An extra reference of the test's own keeps the buffer alive, so its count can still be read
    // after the other owners have let go.
    AVBufferRef *watch = av_buffer_ref(source->buf[0]);
    {
        QVFFFrameItem item(source.get());
        ASSERT_NE(item.frame(), nullptr);
        EXPECT_NE(item.frame(), source.get());
        EXPECT_EQ(item.frame()->data[0], source->data[0]); // same samples, new reference
        source.reset();                                     // the caller frees its own frame
        // The two references left are the item's and the watching one; the source has already
        // given up its own.
        EXPECT_EQ(av_buffer_get_ref_count(watch), 2);
        // Setting an empty frame releases the item's hold on the old samples, which leaves only
        // the watching reference.
        item.setFrame(makeFrame());
        EXPECT_EQ(av_buffer_get_ref_count(watch), 1);
    }
    av_buffer_unref(&watch);

    // A null source makes an item without a frame whose times are zero, so reading them needs no
    // null check.
    const QVFFFrameItem empty(nullptr);
    EXPECT_EQ(empty.frame(), nullptr);
    EXPECT_EQ(empty.pts(), 0.0);
    EXPECT_EQ(empty.duration(), 0.0);
}

TEST(QVFFFrameQueue, PeeksPopsAndRemembersTheLastPoppedItemAcrossClear)
{
    QVFFFrameQueue queue;
    EXPECT_EQ(queue.peek(), nullptr);
    EXPECT_EQ(queue.peekLast(), nullptr);
    queue.pop(); // empty: nothing happens
    // A null item is dropped at push, so a null result from peek can be taken to mean that the
    // queue is empty.
    queue.push(nullptr);
    EXPECT_EQ(queue.count(), 0);

    for (double pts : {1.0, 2.0, 3.0})
        queue.push(itemWithPts(pts));
    EXPECT_EQ(queue.count(), 3);
    EXPECT_EQ(queue.peek()->pts(), 1.0);
    EXPECT_EQ(queue.peekNext()->pts(), 2.0);

    const auto held = queue.peek();
    queue.pop();
    EXPECT_EQ(held->pts(), 1.0); // a peeked item stays valid after another pop
    // Pointer equality shows that peekLast hands out the very item that was popped, not a copy.
    EXPECT_EQ(queue.peekLast(), held);

    // clear drops the two queued items, 2.0 and 3.0, but not the remembered one, so code that
    // needs the last shown item still has it after a flush.
    queue.clear();
    EXPECT_EQ(queue.count(), 0);
    EXPECT_EQ(queue.peekNext(), nullptr);
    ASSERT_NE(queue.peekLast(), nullptr);
    EXPECT_EQ(queue.peekLast()->pts(), 1.0);
}

TEST(QVFFFrameQueue, CancelledQueuesKeepTheirItemsAndHandOutNoAudio)
{
    QVFFFrameQueue plain;
    QVFFAudioFrameQueue audio;
    QVFFAudioMerge merge;
    AVFramePtr small = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 256, 48000, 0);
    // The casts give all list elements the same pointer type, which the loop needs to deduce its
    // list.
    for (QVFFFrameQueue *queue : {&plain, static_cast<QVFFFrameQueue *>(&audio), static_cast<QVFFFrameQueue *>(&merge)}) {
        queue->push(std::make_shared<QVFFFrameItem>(small.get()));
        queue->push(std::make_shared<QVFFFrameItem>(small.get()));
        // Each queue holds two items before it is cancelled. For the merge queue that would be
        // enough to join, so the null result below comes from the cancellation.
        queue->cancel();
        EXPECT_TRUE(queue->isCanceled());
        queue->pop();
        queue->push(itemWithPts(9.0));
        EXPECT_EQ(queue->count(), 2); // pop left both, push dropped the new one
        EXPECT_EQ(queue->peekLast(), nullptr);
    }
    // A cancelled queue cannot pop, so handing out its head would replay the same samples.
    std::vector<uint8_t> out(8192, 0xee);
    uint8_t *buffers[2] = {out.data(), nullptr};
    EXPECT_EQ(audio.fillBuffers(buffers, 4096), 0);
    EXPECT_EQ(out[0], 0xee);
    EXPECT_EQ(merge.getMerge(), nullptr);
}

// ---- video ----

TEST(QVFFVideoFrameQueue, EnQueueConvertsPtsToSecondsAndUsesTheAverageDuration)
{
    struct Case {
        int64_t pts;
        double expectedPts;
    };
    // With a time base of 1/90000, a pts of 45000 is 0.5 seconds. AV_NOPTS_VALUE is a huge
    // negative number, so it is mapped to 0.0 instead of being multiplied.
    const Case cases[] = {{AV_NOPTS_VALUE, 0.0}, {90000, 1.0}, {45000, 0.5}, {0, 0.0}};
    QVFFVideoFrameQueue queue;
    queue.setStreamTimeBase(1.0 / 90000);
    // 0.04 seconds is one picture at 25 per second. Each item gets this average as its duration,
    // as the frames made here set none of their own.
    queue.setAverageDuration(0.04);
    EXPECT_EQ(queue.clock(), 0.0);
    for (const Case &c : cases) {
        AVFramePtr frame = makeVideoFrame(c.pts);
        queue.enQueue(frame.get());
    }
    // The count below stays at four, one item for each table row.
    queue.enQueue(nullptr); // ignored
    ASSERT_EQ(queue.count(), 4);
    // The items come out in the order they were queued, so the same table can be walked a second
    // time while popping.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pts);
        const auto item = queue.peek();
        ASSERT_NE(item->frame(), nullptr);
        EXPECT_DOUBLE_EQ(item->pts(), c.expectedPts);
        EXPECT_DOUBLE_EQ(item->duration(), 0.04);
        EXPECT_DOUBLE_EQ(queue.clock(), c.expectedPts); // the head's pts
        queue.pop();
    }
    EXPECT_DOUBLE_EQ(queue.clock(), 0.0); // empty: the last popped item's pts
}

// ---- audio ----

TEST(QVFFAudioFrameQueue, EnQueueSetsPtsAndDurationInSeconds)
{
    struct Case {
        int samples;
        int sampleRate;
        double expectedDuration;
    };
    // A frame that claims no sample rate gets no duration instead of a division by zero.
    const Case cases[] = {{1024, 48000, 1024.0 / 48000}, {441, 44100, 0.01}, {1024, 0, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sampleRate);
        QVFFAudioFrameQueue queue;
        // A millisecond time base turns pts 2500 into 2.5 seconds. The duration does not use it:
        // it is samples divided by sample rate, so 441 / 44100 is 0.01 seconds.
        queue.setStreamTimeBase(1.0 / 1000);
        AVFramePtr frame = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, c.samples, c.sampleRate, 2500);
        queue.enQueue(frame.get());
        ASSERT_EQ(queue.count(), 1);
        EXPECT_DOUBLE_EQ(queue.peek()->pts(), 2.5);
        EXPECT_DOUBLE_EQ(queue.peek()->duration(), c.expectedDuration);
        EXPECT_DOUBLE_EQ(queue.clock(), 2.5);
    }
}

TEST(QVFFAudioFrameQueue, ClockIsTheTimeOfTheNextSampleToRead)
{
    // 1024 samples of stereo S16 = 4096 bytes at 48 kHz, pts 2.0 s.
    QVFFAudioFrameQueue queue;
    queue.setStreamTimeBase(1.0 / 48000);
    // The pts of 96000 at a time base of 1/48000 puts the first sample at 2.0 seconds.
    AVFramePtr frame = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 1024, 48000, 96000);
    queue.enQueue(frame.get());
    std::vector<uint8_t> out(4096);
    uint8_t *buffers[2] = {out.data(), nullptr};

    EXPECT_DOUBLE_EQ(queue.clock(), 2.0);
    // Half of the 4096 bytes is read, so the clock moves by half of the frame's duration: 0.5 *
    // 1024 / 48000 is about 0.01067 seconds.
    ASSERT_EQ(queue.fillBuffers(buffers, 2048), 2048);
    EXPECT_NEAR(queue.clock(), 2.0 + 0.5 * 1024 / 48000, 1e-6); // about 2.01067
    EXPECT_NEAR(queue.clock(), 2.01067, 1e-5);
    // This read uses up the frame, which is popped at once. The clock then returns to the start
    // time of that frame, 2.0, and not to its end.
    ASSERT_EQ(queue.fillBuffers(buffers, 2048), 2048);
    EXPECT_EQ(queue.count(), 0);
    EXPECT_DOUBLE_EQ(queue.clock(), 2.0); // empty: the pts of the frame used up last
}

TEST(QVFFAudioFrameQueue, ClockOfAFrameWithoutSampleRateIsItsPts)
{
    QVFFAudioFrameQueue queue;
    queue.setStreamTimeBase(1.0);
    AVFramePtr frame = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 1024, 48000, 3);
    // The rate is removed after the buffer exists. Reading 100 bytes then leaves an offset inside
    // the frame that cannot be turned into seconds, so the clock stays at the pts.
    frame->sample_rate = 0;
    queue.enQueue(frame.get());
    std::vector<uint8_t> out(4096);
    uint8_t *buffers[2] = {out.data(), nullptr};
    ASSERT_EQ(queue.fillBuffers(buffers, 100), 100);
    EXPECT_DOUBLE_EQ(queue.clock(), 3.0);
}

TEST(QVFFAudioFrameQueue, FillBuffersRunsAcrossFramesAndStopsWhenAudioRunsShort)
{
    // Two frames of 750 stereo S16 samples = 3000 bytes each.
    QVFFAudioFrameQueue queue;
    queue.setStreamTimeBase(1.0 / 48000);
    AVFramePtr first = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 750, 48000, 0, 10);
    AVFramePtr second = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 750, 48000, 750, 20);
    queue.enQueue(first.get());
    queue.enQueue(second.get());

    std::vector<uint8_t> out(8192, 0xee);
    uint8_t *buffers[2] = {out.data(), nullptr};
    // 4096 bytes take all 3000 of the first frame and 1096 of the second. The different seeds, 10
    // and 20, make a wrong joint visible.
    ASSERT_EQ(queue.fillBuffers(buffers, 4096), 4096);
    EXPECT_EQ(buffers[0], out.data()); // the caller's pointers stay where they were
    EXPECT_EQ(std::memcmp(out.data(), first->data[0], 3000), 0);
    EXPECT_EQ(std::memcmp(out.data() + 3000, second->data[0], 1096), 0);
    // The first byte after the requested range still holds the marker, so the copy did not run
    // over.
    EXPECT_EQ(out[4096], 0xee);
    ASSERT_EQ(queue.count(), 1); // the first frame was popped
    EXPECT_EQ(queue.peekLast()->pts(), 0.0);
    // 1096 of 3000 bytes read from the second frame.
    EXPECT_NEAR(queue.clock(), 750.0 / 48000 + (1096.0 / 3000) * 750 / 48000, 1e-6);

    // Asking for more than is left gets what is left; then the queue is empty.
    std::fill(out.begin(), out.end(), 0xee);
    // 1904 bytes are left in the second frame. The return value is the number of bytes really
    // copied, so a caller must not assume that the rest of its buffer was written.
    EXPECT_EQ(queue.fillBuffers(buffers, 4096), 3000 - 1096);
    EXPECT_EQ(std::memcmp(out.data(), second->data[0] + 1096, 3000 - 1096), 0);
    EXPECT_EQ(out[3000 - 1096], 0xee);
    EXPECT_EQ(queue.fillBuffers(buffers, 4096), 0);
    EXPECT_EQ(out[3000 - 1096], 0xee);
    // Asking for zero bytes or passing no buffer array also returns 0.
    EXPECT_EQ(queue.fillBuffers(buffers, 0), 0);
    EXPECT_EQ(queue.fillBuffers(nullptr, 16), 0);
}

TEST(QVFFAudioFrameQueue, FillBuffersCopiesTwoPlanesOfPlanarAudio)
{
    // 256 stereo float samples: 1024 bytes per plane.
    struct Case {
        bool secondBuffer;
    };
    // The case without a second buffer stands for a mono output: the right plane is skipped.
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.secondBuffer);
        QVFFAudioFrameQueue queue;
        AVFramePtr frame = makeAudioFrame(AV_SAMPLE_FMT_FLTP, 2, 256, 48000, 0, 1);
        queue.enQueue(frame.get());
        std::vector<uint8_t> left(1024, 0xee), right(1024, 0xee);
        uint8_t *buffers[2] = {left.data(), c.secondBuffer ? right.data() : nullptr};
        // The size counts bytes per plane, not their sum, so 1024 covers all 256 float samples in
        // both planes.
        ASSERT_EQ(queue.fillBuffers(buffers, 1024), 1024);
        EXPECT_EQ(std::memcmp(left.data(), frame->data[0], 1024), 0);
        if (c.secondBuffer)
            EXPECT_EQ(std::memcmp(right.data(), frame->data[1], 1024), 0);
        else
            EXPECT_EQ(right[0], 0xee);
        // The frame is used up in both cases; a skipped plane does not hold it in the queue.
        EXPECT_EQ(queue.count(), 0);
    }
}

TEST(QVFFAudioFrameQueue, ClearRestartsReadingAtTheNextFramesStart)
{
    QVFFAudioFrameQueue queue;
    AVFramePtr old = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 750, 48000, 0, 10);
    AVFramePtr fresh = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 750, 48000, 0, 90);
    queue.enQueue(old.get());
    std::vector<uint8_t> out(3000);
    uint8_t *buffers[2] = {out.data(), nullptr};
    // This leaves a read offset of 1000 in the old frame, which clear has to set back along with
    // dropping the frame.
    ASSERT_EQ(queue.fillBuffers(buffers, 1000), 1000);
    queue.clear();
    queue.enQueue(fresh.get());
    // Without the reset the first 1000 bytes of the fresh frame would be skipped.
    ASSERT_EQ(queue.fillBuffers(buffers, 3000), 3000);
    // The seeds 10 and 90 keep the two frames 80 apart at equal offsets, so leftover old data
    // cannot pass as the fresh frame.
    EXPECT_EQ(std::memcmp(out.data(), fresh->data[0], 3000), 0);
}

TEST(QVFFAudioFrameQueue, ProducerAndPlaybackThreadsShareTheQueue)
{
    // The camera side queues 200 frames while the playback side drains them; every byte
    // arrives once and in order.
    constexpr int kFrames = 200;
    constexpr int kFrameBytes = 256 * 4; // 256 stereo S16 samples
    QVFFAudioFrameQueue queue;
    queue.setStreamTimeBase(1.0 / 48000);
    std::atomic<bool> producerDone{false};
    std::thread producer([&] {
        for (int i = 0; i < kFrames; ++i) {
            // The frame number serves as the seed. All 200 seeds fit in one byte, so a lost or
            // swapped frame shifts the values the final check expects.
            AVFramePtr frame = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 256, 48000, i * 256, static_cast<uint8_t>(i));
            queue.enQueue(frame.get());
        }
        producerDone.store(true);
    });
    std::vector<uint8_t> received;
    received.reserve(kFrames * kFrameBytes);
    std::thread playback([&] {
        // 700 does not divide the 1024 bytes of a frame, so reads start at changing offsets and
        // often span two frames.
        std::vector<uint8_t> chunk(700);
        for (;;) {
            // The flag must be read before fillBuffers. Read afterwards, it could turn true just
            // after an empty read, with frames queued in between, and an exit based on it would
            // depend on the count check alone.
            const bool done = producerDone.load();
            uint8_t *buffers[2] = {chunk.data(), nullptr};
            const int copied = queue.fillBuffers(buffers, static_cast<int>(chunk.size()));
            // Only the copied bytes are kept, because the tail of the chunk still holds data from
            // an earlier read.
            received.insert(received.end(), chunk.begin(), chunk.begin() + copied);
            EXPECT_GE(queue.clock(), 0.0);
            if (copied == 0 && done && queue.count() == 0)
                return;
            if (copied == 0)
                std::this_thread::yield();
        }
    });
    // Both threads are joined before received is examined, so the checks below need no lock.
    producer.join();
    playback.join();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kFrames * kFrameBytes));
    // Every 97th byte is compared, which keeps the check short. Byte b of frame i must be i + b
    // modulo 256, for example 41 for byte 97 of frame 200 - 56 = 144 wraps no earlier than 256:
    // 144 + 97 = 241.
    for (int i = 0; i < kFrames; ++i)
        for (int b = 0; b < kFrameBytes; b += 97)
            ASSERT_EQ(received[i * kFrameBytes + b], static_cast<uint8_t>(i + b)) << "frame " << i << " byte " << b;
}

// ---- merge ----

TEST(QVFFAudioMerge, QueuesOnlySmallFramesAndNeedsTwoToMerge)
{
    QVFFAudioMerge merge;
    // 512 samples is the largest size that is queued; a frame of 513 is left out without an error.
    AVFramePtr large = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 513, 48000, 0);
    AVFramePtr small = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 512, 48000, 0);
    merge.enQueue(large.get());
    EXPECT_EQ(merge.count(), 0);
    merge.enQueue(small.get());
    EXPECT_EQ(merge.count(), 1);
    // A single frame stays in the queue, waiting for a partner.
    EXPECT_EQ(merge.getMerge(), nullptr);
    EXPECT_EQ(merge.count(), 1);
}

TEST(QVFFAudioMerge, MismatchedFramesAreLoggedAndBothDropped)
{
    struct Case {
        const char *name;
        AVSampleFormat format;
        int channels;
        int sampleRate;
    };
    const Case cases[] = {
        {"sample rate", AV_SAMPLE_FMT_S16, 2, 44100},
        {"channels", AV_SAMPLE_FMT_S16, 1, 48000},
        // S16 then FLTP: copying a's byte count from b would read past b's smaller plane.
        {"format", AV_SAMPLE_FMT_FLTP, 2, 48000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The capture has to exist before getMerge runs, since the message goes to whichever
        // callback is set at that time.
        const AvLogCapture capture;
        QVFFAudioMerge merge;
        AVFramePtr a = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 256, 48000, 0);
        // This frame differs from a in the one property named by the case. With one channel, for
        // instance, it holds 512 bytes where a holds 1024.
        AVFramePtr b = makeAudioFrame(c.format, c.channels, 256, c.sampleRate, 256);
        merge.enQueue(a.get());
        merge.enQueue(b.get());
        EXPECT_EQ(merge.getMerge(), nullptr);
        // Both frames are gone after the failure, so a pair that cannot be joined does not block
        // the frames behind it.
        EXPECT_EQ(merge.count(), 0);
        EXPECT_NE(AvLogCapture::text().find("Frame parameters do not match."), std::string::npos);
    }
}

TEST(QVFFAudioMerge, JoinsTheSamplesOfEveryPlane)
{
    struct Case {
        AVSampleFormat format;
        int channels;
        int planes;
        int aSamples;
        int bSamples;
    };
    const Case cases[] = {
        {AV_SAMPLE_FMT_S16, 2, 1, 256, 128},
        {AV_SAMPLE_FMT_FLTP, 2, 2, 256, 256},
        {AV_SAMPLE_FMT_S16P, 3, 3, 1, 1}, // tiny frames: padded line sizes exceed the samples
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(av_get_sample_fmt_name(c.format));
        QVFFAudioMerge merge;
        merge.setStreamTimeBase(1.0 / 48000);
        AVFramePtr a = makeAudioFrame(c.format, c.channels, c.aSamples, 48000, 4800, 3);
        // The second frame starts where the first ends, and its seed of 150 keeps its bytes apart
        // from those of the first.
        AVFramePtr b = makeAudioFrame(c.format, c.channels, c.bSamples, 48000, 4800 + c.aSamples, 150);
        merge.enQueue(a.get());
        merge.enQueue(b.get());
        const auto item = merge.getMerge();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(merge.count(), 0);
        // The second frame was popped last, so peekLast reports its time, not the time of the
        // merged item, which starts at 4800 / 48000 = 0.1 seconds.
        EXPECT_DOUBLE_EQ(merge.peekLast()->pts(), 0.1 + c.aSamples / 48000.0);
        const AVFrame *out = item->frame();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->nb_samples, c.aSamples + c.bSamples);
        EXPECT_EQ(out->sample_rate, 48000);
        EXPECT_EQ(out->ch_layout.nb_channels, c.channels);
        EXPECT_DOUBLE_EQ(item->pts(), 0.1);
        EXPECT_DOUBLE_EQ(item->duration(), (c.aSamples + c.bSamples) / 48000.0);
        // The frame's line size never claims more bytes than its buffer holds.
        EXPECT_LE(static_cast<std::size_t>(out->linesize[0]), out->buf[0]->size);

        // Interleaved audio keeps all channels in one plane, so a stereo S16 sample takes 4 bytes
        // there; a planar sample counts for one channel only. The first case thus joins 1024 and
        // 512 bytes.
        const int bytesPerSample = av_get_bytes_per_sample(c.format) * (c.planes == 1 ? c.channels : 1);
        const int aBytes = c.aSamples * bytesPerSample;
        const int bBytes = c.bSamples * bytesPerSample;
        for (int p = 0; p < c.planes; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(std::memcmp(out->extended_data[p], a->extended_data[p], aBytes), 0);
            // The second frame's bytes must follow directly after the first frame's samples.
            // Placing them at the padded line size would leave a gap, which the one-sample case
            // shows.
            EXPECT_EQ(std::memcmp(out->extended_data[p] + aBytes, b->extended_data[p], bBytes), 0);
        }
    }
}

TEST(QVFFAudioMerge, MergedItemOutlivesTheNextMerge)
{
    QVFFAudioMerge merge;
    AVFramePtr a = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 64, 48000, 0, 1);
    AVFramePtr b = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 64, 48000, 64, 2);
    AVFramePtr c = makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 64, 48000, 128, 3);
    // Four entries form the pairs a, b and c, a. The list holds pointers to the owners, so the
    // frames stay with the test and a can be queued twice.
    for (const AVFramePtr *frame : {&a, &b, &c, &a})
        merge.enQueue(frame->get());
    const auto first = merge.getMerge();
    const auto second = merge.getMerge();
    ASSERT_TRUE(first && second);
    // The first result is compared only after the second merge. If both shared one output buffer,
    // it would now hold the bytes of c; 256 is the size of 64 stereo S16 samples.
    EXPECT_EQ(std::memcmp(first->frame()->data[0], a->data[0], 256), 0);
    EXPECT_EQ(std::memcmp(first->frame()->data[0] + 256, b->data[0], 256), 0);
    EXPECT_EQ(std::memcmp(second->frame()->data[0], c->data[0], 256), 0);
    // A missing input gives a null result instead of a copy of the other frame.
    EXPECT_EQ(merge.mergeFrame(nullptr, a.get()), nullptr);
}
