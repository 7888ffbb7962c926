/*
 * Tests a FIFO that takes audio frames of varying size and hands out runs of samples of the length
 * asked for. Samples are numbered by their place in the stream, so firstMismatch can tell from a
 * copy whether anything was lost, repeated or moved. Reads are all or nothing: a refused read
 * returns -1 and leaves the queued samples and the read offset as they were. The queue keeps its
 * own references to pushed frames, and one thread may push while another reads.
 */
#include "media/frames/QVAudioFrameFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

using pravelo::media::AVFramePtr;

namespace {

// Interleaved stereo S16 where sample i of the stream carries (i, -i) (modulo 2^15), so a copy
// shows which samples it took.
AVFramePtr makeNumberedAudioFrame(int samples, int firstIndex, AVSampleFormat format = AV_SAMPLE_FMT_S16, int channels = 2)
{
    AVFramePtr frame = pravelo::media::makeFrame();
    frame->format = format;
    frame->nb_samples = samples;
    frame->sample_rate = 44100;
    av_channel_layout_default(&frame->ch_layout, channels);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    // Other formats and channel counts keep their buffers unnumbered; the tests use them to
    // provoke a refusal and do not check their samples.
    if (format == AV_SAMPLE_FMT_S16 && channels == 2) {
        auto *data = reinterpret_cast<int16_t *>(frame->data[0]);
        for (int i = 0; i < samples; ++i) {
            // The mask keeps the number between 0 and 32767, so its negative also fits in 16 bits.
            // Index 32768 starts again at 0.
            data[2 * i] = static_cast<int16_t>((firstIndex + i) & 0x7fff);
            data[2 * i + 1] = static_cast<int16_t>(-((firstIndex + i) & 0x7fff));
        }
    }
    return frame;
}

// Index of the first sample in dst that does not carry stream index first + i, or -1.
int firstMismatch(const AVFrame *dst, int count, int first)
{
    const auto *data = reinterpret_cast<const int16_t *>(dst->data[0]);
    for (int i = 0; i < count; ++i) {
        const auto expected = static_cast<int16_t>((first + i) & 0x7fff);
        // Checking both channels also catches a copy that starts on the wrong channel: the right
        // value must be the negative of the left.
        if (data[2 * i] != expected || data[2 * i + 1] != -expected)
            return i;
    }
    return -1;
}

TEST(QVAudioFrameFifo, ReadSpansFramesAndKeepsTheRest)
{
    QVAudioFrameFifo fifo;
    // The temporary frame is destroyed at the end of this statement, so the samples survive only
    // through the reference that push takes.
    EXPECT_EQ(fifo.push(makeNumberedAudioFrame(1024, 0).get()), 0);
    EXPECT_EQ(fifo.push(makeNumberedAudioFrame(1024, 1024).get()), 0);
    EXPECT_EQ(fifo.available(), 2048);

    AVFramePtr dst = makeNumberedAudioFrame(1536, 0);
    // The destination was created with the very numbers the read should deliver. Without clearing
    // it, a read that copied nothing would pass.
    std::fill_n(dst->data[0], dst->linesize[0], 0);
    // 1536 samples use up the first frame and 512 samples of the second. totalSamples still counts
    // that second frame in full, 1024, while available subtracts the read offset: 1024 - 512 =
    // 512.
    ASSERT_EQ(fifo.read(1536, dst.get()), 0);
    EXPECT_EQ(firstMismatch(dst.get(), 1536, 0), -1);
    EXPECT_EQ(fifo.available(), 512);
    EXPECT_EQ(fifo.readOffset(), 512);
    EXPECT_EQ(fifo.totalSamples(), 1024);
    EXPECT_EQ(fifo.frameCount(), 1);

    // The exact remainder of the front frame frees it and leaves no offset.
    ASSERT_EQ(fifo.read(512, dst.get()), 0);
    EXPECT_EQ(firstMismatch(dst.get(), 512, 1536), -1);
    EXPECT_EQ(fifo.frameCount(), 0);
    EXPECT_EQ(fifo.readOffset(), 0);
    EXPECT_EQ(fifo.available(), 0);

    // An empty FIFO satisfies a read of zero samples but refuses a read of one.
    EXPECT_EQ(fifo.read(0, dst.get()), 0);
    EXPECT_EQ(fifo.read(1, dst.get()), -1);
}

TEST(QVAudioFrameFifo, ShortFifoRefusesAndStaysAsItWas)
{
    QVAudioFrameFifo fifo;
    fifo.push(makeNumberedAudioFrame(600, 0).get());
    fifo.push(makeNumberedAudioFrame(400, 600).get());
    AVFramePtr dst = makeNumberedAudioFrame(1024, 0);
    ASSERT_EQ(fifo.read(100, dst.get()), 0);

    // Only 900 samples are left, 500 in the front frame and 400 in the next. The read is refused
    // as a whole instead of delivering a part.
    EXPECT_EQ(fifo.read(1024, dst.get()), -1);
    EXPECT_EQ(fifo.available(), 900);
    EXPECT_EQ(fifo.readOffset(), 100);

    // 124 more samples make exactly 1024, so the same read now succeeds across three frames: 500 +
    // 400 + 124, beginning at stream index 100.
    fifo.push(makeNumberedAudioFrame(124, 1000).get());
    ASSERT_EQ(fifo.read(1024, dst.get()), 0);
    EXPECT_EQ(firstMismatch(dst.get(), 1024, 100), -1);
    EXPECT_EQ(fifo.available(), 0);
}

TEST(QVAudioFrameFifo, RefusesADestinationThatCannotTakeTheRead)
{
    struct Case {
        const char *name;
        AVFramePtr dst;
    };
    Case cases[] = {
        {"holds fewer samples than asked", makeNumberedAudioFrame(512, 0)},
        {"other sample format", makeNumberedAudioFrame(1024, 0, AV_SAMPLE_FMT_FLT)},
        {"other channel count", makeNumberedAudioFrame(1024, 0, AV_SAMPLE_FMT_S16, 1)},
        {"no destination", nullptr},
        {"no buffer", pravelo::media::makeFrame()},
    };
    // Format, sample count and layout are made to match the request, which leaves the missing
    // buffer as the reason for the refusal.
    cases[4].dst->format = AV_SAMPLE_FMT_S16;
    cases[4].dst->nb_samples = 1024;
    av_channel_layout_default(&cases[4].dst->ch_layout, 2);

    QVAudioFrameFifo fifo;
    fifo.push(makeNumberedAudioFrame(2048, 0).get());
    for (auto &c : cases) {
        EXPECT_EQ(fifo.read(1024, c.dst.get()), -1) << c.name;
        EXPECT_EQ(fifo.available(), 2048) << c.name;
        EXPECT_EQ(fifo.readOffset(), 0) << c.name;
    }

    // A buffer whose plane is smaller than its sample count says is refused as well.
    AVFramePtr lying = makeNumberedAudioFrame(256, 0);
    // The frame now claims 1024 samples while its buffer was allocated for 256. Trusting the count
    // would write past the end of the plane.
    lying->nb_samples = 1024;
    EXPECT_EQ(fifo.read(1024, lying.get()), -1);

    // A queued frame of another format further along the read is refused before anything is copied.
    QVAudioFrameFifo mixed;
    mixed.push(makeNumberedAudioFrame(512, 0).get());
    mixed.push(makeNumberedAudioFrame(512, 0, AV_SAMPLE_FMT_S16, 1).get());
    AVFramePtr dst = makeNumberedAudioFrame(1024, 0);
    // The first frame matches and the second is mono. All frames that the read touches must be
    // checked before copying, otherwise 512 samples would be consumed before the failure.
    EXPECT_EQ(mixed.read(1024, dst.get()), -1);
    EXPECT_EQ(mixed.available(), 1024);
    // A shorter read that ends inside the matching frame still works.
    EXPECT_EQ(mixed.read(512, dst.get()), 0);

    // Planar stereo would copy past the first plane.
    QVAudioFrameFifo planar;
    planar.push(makeNumberedAudioFrame(1024, 0, AV_SAMPLE_FMT_S16P).get());
    AVFramePtr planarDst = makeNumberedAudioFrame(1024, 0, AV_SAMPLE_FMT_S16P);
    EXPECT_EQ(planar.read(1024, planarDst.get()), -1);
}

TEST(QVAudioFrameFifo, PushTakesItsOwnReferenceAndTheDestructorDropsIt)
{
    AVFramePtr frame = makeNumberedAudioFrame(1024, 0);
    {
        QVAudioFrameFifo fifo;
        ASSERT_EQ(fifo.push(frame.get()), 0);
        // One reference belongs to the test's frame and one to the FIFO. The samples are shared,
        // not copied, and the count falls back to 1 when the FIFO is destroyed.
        EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 2);
        fifo.push(makeNumberedAudioFrame(1024, 1024).get()); // only the FIFO holds this one: LSan sees a leak if kept
    }
    EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 1);

    QVAudioFrameFifo fifo;
    EXPECT_LT(fifo.push(nullptr), 0);
    AVFramePtr empty = pravelo::media::makeFrame();
    empty->format = AV_SAMPLE_FMT_S16;
    // A frame without samples is accepted as a success but not queued, unlike a null frame, which
    // gives an error.
    EXPECT_EQ(fifo.push(empty.get()), 0);
    EXPECT_EQ(fifo.frameCount(), 0);
}

// Producer and consumer on two threads: every sample arrives once and in order.
TEST(QVAudioFrameFifo, ConcurrentPushAndReadKeepTheStream)
{
    constexpr int kFrames = 400;
    constexpr int kFrameSamples = 441;
    constexpr int kChunk = 1024;
    // 400 frames of 441 samples are 176,400 samples, or 172 full chunks with 272 samples left
    // over. As 1024 is not a multiple of 441, the reads keep crossing frame borders at changing
    // offsets.
    constexpr int kChunks = kFrames * kFrameSamples / kChunk;
    QVAudioFrameFifo fifo;
    std::thread producer([&fifo] {
        for (int i = 0; i < kFrames; ++i)
            fifo.push(makeNumberedAudioFrame(kFrameSamples, i * kFrameSamples).get());
    });
    AVFramePtr dst = makeNumberedAudioFrame(kChunk, 0);
    int chunks = 0;
    int mismatches = 0;
    while (chunks < kChunks) {
        // This is the only thread that reads, so the available count can only grow between this
        // check and the read, and the read cannot come up short.
        if (fifo.available() < kChunk) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(fifo.read(kChunk, dst.get()), 0);
        mismatches += firstMismatch(dst.get(), kChunk, chunks * kChunk) != -1;
        ++chunks;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(fifo.available(), kFrames * kFrameSamples - kChunks * kChunk);
}

} // namespace
