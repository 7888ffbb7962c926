// The second capture component, engine and wrapper, on FFmpeg's "lavfi" generators in place of
// the camera's video node and microphone.

#include "media/capture/QVStreamCapture.h"

#include <gtest/gtest.h>

#include "support/LavfiCaptureSource.h"
#include "support/ThreadCount.h"
#include "support/Wait.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

using namespace std::chrono_literals;
using pravelo::test::waitUntil;
using pravelo::media::CaptureSource;

namespace {

// Integer division drops the fraction, giving 33,333 us; the order check below therefore allows
// one microsecond more than this.
constexpr int64_t kFrameUs = 1'000'000 / 30;
// Kept as a double so that multiplying by a block number adds no rounding: block 40 belongs at
// 928,798 us, while 40 times a rounded 23,220 would give 928,800.
constexpr double kSoundBlockUs = 1024 * 1e6 / 44100; // about 23,220 us

// A copy by value of the frame fields the tests compare, so that checks made after the engine has
// stopped need no AVFrame at all.
struct Delivered {
    bool video = false;
    int width = 0, height = 0, format = -1;
    int channels = 0, sampleRate = 0, samples = 0;
    int64_t pts = 0;
    AVRational timeBase{0, 1};
    std::array<int, 3> centre{}; // Y, U, V in the middle of a picture
};

// Copies the picture and the sound fields alike, whichever kind the frame is; the flag records
// which callable it came through, since the frame itself does not say.
Delivered describe(const AVFrame *f, bool video)
{
    Delivered d;
    d.video = video;
    d.width = f->width;
    d.height = f->height;
    d.format = f->format;
    d.channels = f->ch_layout.nb_channels;
    d.sampleRate = f->sample_rate;
    d.samples = f->nb_samples;
    d.pts = f->pts;
    d.timeBase = f->time_base;
    // The three-plane indexing below holds for this format alone, so other formats leave the
    // centre at zero. Chroma planes have half the width and height: in a 64x48 picture the luma
    // sample is at 32,24 and the chroma samples at 16,12.
    if (video && f->format == AV_PIX_FMT_YUV420P)
        d.centre = {f->data[0][f->height / 2 * f->linesize[0] + f->width / 2],
                    f->data[1][f->height / 4 * f->linesize[1] + f->width / 4],
                    f->data[2][f->height / 4 * f->linesize[2] + f->width / 4]};
    return d;
}

// Everything the callables receive, in order.
class Log {
public:
    void add(const Delivered &d)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(d);
    }
    // Polls the condition with the mutex held, so it must look at the list it is given and not
    // call back into this Log, which would lock the same non-recursive mutex twice.
    template <class Done>
    bool waitFor(Done done)
    {
        return waitUntil([&] {
            std::lock_guard lock(mutex_);
            return done(entries_);
        });
    }
    // Returns a copy, so the caller can walk through it without holding the lock.
    std::vector<Delivered> entries()
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Delivered> entries_; // guarded by mutex_
};

size_t countOf(const std::vector<Delivered> &entries, bool video)
{
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const Delivered &d) {
        return d.video == video;
    }));
}

// Both callables keep a reference to the log, so it has to outlive delivery; the tests declare the
// log before the engine for that reason. They read the frame and do not free it.
void record(QVAVCaptureImpl &engine, Log &log)
{
    engine.setVideoFrameCallback([&log](AVFrame *frame) { log.add(describe(frame, true)); });
    engine.setAudioFrameCallback([&log](AVFrame *frame) { log.add(describe(frame, false)); });
}

// One second at 30 per second makes exactly 30 pictures. The packed uyvy422 format forces the
// engine to convert, because the tests expect planar YUV420P.
const std::string kPicture = "testsrc2=size=320x240:rate=30:duration=1,format=uyvy422";
// 48,000 samples at 48 kHz become 44,100 at the requested rate, which is 43 whole blocks of 1024
// and a remainder.
const std::string kSound = "sine=frequency=440:sample_rate=48000:duration=1";
// Endless and paced like live devices.
const CaptureSource kLive =
    lavfi("testsrc2=size=160x120:rate=30,format=uyvy422,realtime", "sine=sample_rate=48000,arealtime");

} // namespace

TEST(QVAVCaptureImpl, DeliversConvertedPicturesAndWholeSoundBlocksOnOneMicrosecondClock)
{
    struct Case {
        std::string name;
        std::string picture;
        int width, height;
        // Left empty where the middle of the picture has no single known colour, which skips the
        // colour check.
        std::optional<std::array<int, 3>> colour;
    };
    // Pure red in limited-range BT.601 is Y 81, U 90, V 240, so swapped chroma planes or a wrong
    // range would show well beyond the tolerance of 2.
    const Case cases[] = {
        {"test pattern", kPicture, 320, 240, std::nullopt},
        {"red picture", "color=c=red:size=64x48:rate=30:duration=1,format=uyvy422", 64, 48,
         std::array<int, 3>{81, 90, 240}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        QVAVCaptureImpl engine;
        record(engine, log);
        // The size asked for is no more than a request: both sources are smaller, and the
        // parameters below must report the source's own size. The sound, in contrast, is converted
        // to the rate and channel count asked for.
        ASSERT_TRUE(engine.open(lavfi(c.picture, kSound), 1280, 720, 30, 44100, 2));
        const QVStreamParams &params = engine.params();
        EXPECT_EQ(params.width, c.width);
        EXPECT_EQ(params.height, c.height);
        EXPECT_EQ(params.frameRate, 30);
        EXPECT_EQ(params.sampleRate, 44100);
        EXPECT_EQ(params.channels, 2);
        EXPECT_EQ(params.channelLayout, AV_CH_LAYOUT_STEREO);
        EXPECT_EQ(params.sampleFormat, AV_SAMPLE_FMT_S16);
        // The sound's time base stays that of the 48 kHz source although the output runs at
        // 44,100; the delivered frames carry microseconds instead.
        EXPECT_EQ(av_q2d(params.audioTimeBase), 1.0 / 48000);

        engine.start();
        // All 30 pictures; sound up to the last one (the rest waits for a picture that never comes).
        EXPECT_TRUE(log.waitFor([](const std::vector<Delivered> &e) {
            // The last picture lies at 966,667 us and block 41 starts at 952,018 us, so about 42
            // blocks can be released by then. Asking for 40 leaves a little room.
            return countOf(e, true) >= 30 && countOf(e, false) >= 40;
        }));
        engine.stop();
        // Taken after the stop, so the list can no longer grow while it is checked.
        const std::vector<Delivered> entries = log.entries();

        int64_t pictures = 0, blocks = 0;
        // -1 means none seen yet. It puts the first lower bound at -33,335, which a stream
        // starting at zero passes.
        int64_t lastVideo = -1, lastAudio = -1;
        for (const Delivered &d : entries) {
            EXPECT_EQ(d.timeBase.num, 1);
            EXPECT_EQ(d.timeBase.den, 1'000'000);
            // Whichever lags is released first: nothing runs more than a frame ahead of the other.
            const int64_t other = d.video ? lastAudio : lastVideo;
            // After a picture at 500,000 us, for example, a sound block may be no earlier than
            // 466,666 us. The extra microsecond absorbs the rounding to whole timestamps.
            EXPECT_GE(d.pts, other - kFrameUs - 1) << (d.video ? "picture " : "sound ") << d.pts;
            if (d.video) {
                EXPECT_EQ(d.width, c.width);
                EXPECT_EQ(d.height, c.height);
                EXPECT_EQ(d.format, AV_PIX_FMT_YUV420P);
                // The expected time is worked out from the picture's number, not from the previous
                // picture, so small errors cannot add up unnoticed. Picture 1 belongs at 33,333.3
                // us, and whole microseconds may miss that by less than one.
                EXPECT_NEAR(d.pts, pictures * 1'000'000 / 30.0, 1);
                if (c.colour) {
                    for (int plane = 0; plane < 3; ++plane)
                        EXPECT_NEAR(d.centre[plane], (*c.colour)[plane], 2) << plane;
                }
                lastVideo = d.pts;
                ++pictures;
            } else {
                EXPECT_EQ(d.format, AV_SAMPLE_FMT_S16);
                EXPECT_EQ(d.channels, 2);
                EXPECT_EQ(d.sampleRate, 44100);
                EXPECT_EQ(d.samples, 1024);
                // Blocks follow each other by their length, from the start of the sound.
                EXPECT_NEAR(d.pts, blocks * kSoundBlockUs, 1000);
                if (lastAudio >= 0) {
                    // The step between neighbours is held much tighter than the absolute place: a
                    // slow drift of up to a millisecond passes, but a gap or overlap inside the
                    // stream does not.
                    EXPECT_NEAR(d.pts - lastAudio, kSoundBlockUs, 50);
                }
                lastAudio = d.pts;
                ++blocks;
            }
        }
        // The exact count shows that no picture was lost or sent twice, which the wait above,
        // asking for at least 30, cannot show.
        EXPECT_EQ(pictures, 30);
    }
}

TEST(QVAVCaptureImpl, KeepsTheSoundQueueBoundedWhilePicturesStall)
{
    // Taken before the engine exists, so any thread the engine leaves behind raises the later
    // count.
    const size_t threadsBefore = threadCount();
    Log log;
    QVAVCaptureImpl engine;
    record(engine, log);
    // One picture, then nothing: delivery waits for the next picture while the sound piles up.
    ASSERT_TRUE(engine.open(lavfi("testsrc2=size=64x48:rate=30,trim=end_frame=1", "sine=sample_rate=48000"), 1280,
                            720, 30, 44100, 2));
    engine.start();
    // The sound generator is neither paced nor limited in length, so it fills the queue quickly;
    // the first drop proves that the limit was reached before the size is checked.
    EXPECT_TRUE(waitUntil([&engine] { return engine.droppedAudioFrames() > 0; }));
    EXPECT_LE(engine.queuedAudioFrames(), QVAVCaptureImpl::kMaxAudioFrames);
    EXPECT_EQ(engine.droppedVideoFrames(), 0);
    engine.stop();
    // Stopping also empties the queue, so sound left waiting cannot turn up in a later run.
    EXPECT_EQ(engine.queuedAudioFrames(), 0);
    EXPECT_EQ(countOf(log.entries(), true), 1u);
    // At most, not equal: a thread of the test process that happens to end meanwhile must not fail
    // the test.
    EXPECT_LE(threadCount(), threadsBefore);
}

TEST(QVAVCaptureImpl, StopsAtAnyMomentAndRunsAgainWithoutLeavingThreads)
{
    const size_t threadsBefore = threadCount();
    Log log;
    QVAVCaptureImpl engine;
    // A stop right after start must still find every thread's running flag raised.
    for (int round = 0; round < 10; ++round) {
        // No callables are set in these rounds, so the engine also has to run with nobody
        // listening. Stopping closes the inputs, hence the new open each time.
        ASSERT_TRUE(engine.open(kLive, 160, 120, 30, 44100, 2));
        engine.start();
        engine.stop();
        EXPECT_FALSE(engine.isOpened());
    }
    EXPECT_LE(threadCount(), threadsBefore);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        log.clear();
        record(engine, log); // stop clears the callables
        ASSERT_TRUE(engine.open(kLive, 160, 120, 30, 44100, 2));
        engine.start();
        EXPECT_FALSE(engine.open(kLive, 160, 120, 30, 44100, 2)); // not while it runs
        // Waiting for both kinds proves that this run really delivers; the log was cleared, so
        // entries of an earlier round do not count.
        EXPECT_TRUE(log.waitFor([](const std::vector<Delivered> &e) {
            return countOf(e, true) >= 2 && countOf(e, false) >= 2;
        }));
        engine.stop();
        const size_t delivered = log.entries().size();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(log.entries().size(), delivered); // nothing after stop
        EXPECT_LE(threadCount(), threadsBefore);
    }
}

TEST(QVAVCaptureImpl, RefusesInputsWithoutAPictureOrASound)
{
    // Each of the two devices fails in three ways: it is absent, it cannot be opened, or it opens
    // but offers the other kind of stream.
    const struct {
        std::string name;
        CaptureSource source;
    } cases[] = {
        {"no microphone", lavfi(kPicture, "")},
        {"no video device", lavfi("", kSound)},
        {"video device that does not open", lavfi("no_such_filter", kSound)},
        {"microphone that does not open", lavfi(kPicture, "no_such_filter")},
        {"video device without a picture", lavfi("sine=duration=1", kSound)},
        {"microphone without sound", lavfi(kPicture, "testsrc2=duration=1")},
    };
    const size_t threadsBefore = threadCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        QVAVCaptureImpl engine;
        record(engine, log);
        EXPECT_FALSE(engine.open(c.source, 1280, 720, 30, 44100, 2));
        EXPECT_FALSE(engine.isOpened());
        // Starting after a refused open must create no threads, and the stop that follows must
        // cope with nothing running.
        engine.start();
        EXPECT_LE(threadCount(), threadsBefore);
        engine.stop();
    }
}

namespace {

// Keeps a shared pointer to each item it receives, which is what lets the test read the frames
// after the capture has been destroyed.
class ItemRecorder : public QVStreamCaptureDelegate {
public:
    void receivedVideoFrame(QVStreamCapture *, std::shared_ptr<QVFFFrameItem> item) override { add(videoItems, item); }
    void receivedAudioFrame(QVStreamCapture *, std::shared_ptr<QVFFFrameItem> item) override { add(audioItems, item); }

    // Counts everything received since the recorder was made, as nothing clears the lists; a
    // caller that wants new items adds the count it had before.
    bool waitFor(size_t pictures, size_t blocks)
    {
        return waitUntil([&] {
            std::lock_guard lock(mutex);
            return videoItems.size() >= pictures && audioItems.size() >= blocks;
        });
    }

    // Public because the test locks it while it walks through the lists.
    std::mutex mutex;
    std::vector<std::shared_ptr<QVFFFrameItem>> videoItems, audioItems; // guarded by mutex

private:
    void add(std::vector<std::shared_ptr<QVFFFrameItem>> &items, const std::shared_ptr<QVFFFrameItem> &item)
    {
        std::lock_guard lock(mutex);
        items.push_back(item);
    }
};

} // namespace

TEST(QVStreamCapture, HandsItsDelegateItemsThatOutliveTheCapture)
{
    // Declared outside the inner block so that it outlives the capture, which holds a plain
    // pointer to it.
    ItemRecorder recorder;
    const size_t threadsBefore = threadCount();
    {
        QVStreamCapture capture;
        // Set once for all runs: the delegate survives a stop, unlike the callables of the engine,
        // which have to be set again.
        capture.setDelegate(&recorder);
        const CaptureSource camera =
            lavfi("testsrc2=size=1280x720:rate=30:duration=1,format=uyvy422", kSound);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Read without the lock because the capture is not running at this point: it has
            // either not started yet or has been stopped.
            const size_t before = recorder.videoItems.size();
            ASSERT_TRUE(capture.openDevice(camera));
            capture.start();
            EXPECT_TRUE(recorder.waitFor(before + 5, 5));
            capture.stop();
        }
        // Destroyed while running.
        ASSERT_TRUE(capture.openDevice(camera));
        capture.start();
    }
    // Leaving the block destroyed a running capture, so its destructor must have ended the
    // threads.
    EXPECT_LE(threadCount(), threadsBefore);

    // The items hold frames of their own, still readable after the capture is gone.
    std::lock_guard lock(recorder.mutex);
    // Two rounds of at least five pictures each; the third run may have added more before it was
    // destroyed.
    ASSERT_GE(recorder.videoItems.size(), 10u);
    for (const auto &item : recorder.videoItems) {
        const AVFrame *frame = item->frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->width, QVStreamCapture::kWidth);
        EXPECT_EQ(frame->height, QVStreamCapture::kHeight);
        EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
        // Reads the last visible byte of the V plane, row 359 and column 639 for 1280x720. The
        // volatile variable keeps the read from being optimised away, so memory that was already
        // freed has a chance to show.
        volatile uint8_t last = frame->data[2][(frame->height / 2 - 1) * frame->linesize[2] + frame->width / 2 - 1];
        (void)last;
    }
    for (const auto &item : recorder.audioItems) {
        const AVFrame *frame = item->frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->nb_samples, 1024);
        EXPECT_EQ(frame->ch_layout.nb_channels, QVStreamCapture::kChannels);
        EXPECT_EQ(frame->sample_rate, QVStreamCapture::kSampleRate);
        EXPECT_EQ(frame->format, AV_SAMPLE_FMT_S16);
    }
}
