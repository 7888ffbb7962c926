// The USB capture runs here on FFmpeg's "lavfi" generators in place of the camera's video node
// and microphone: the same capture code, only the input format and URLs differ.

#include "media/capture/QVFFCapture.h"

#include <gtest/gtest.h>

#include "support/LavfiCaptureSource.h"
#include "support/ThreadCount.h"
#include "support/Wait.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

using namespace std::chrono_literals;
using pravelo::media::CaptureSource;

namespace {

constexpr int kYuv420p = 1; // the renderer's format numbers
constexpr int kS16 = 1;

// Linux limits a thread's name to 15 characters and the closing zero, so 16 bytes hold any name
// whole.
std::string threadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Values copied out of a frame, so that the checks can run after the capture has let the frame go.
// The format starts at -1, which is no valid pixel format.
struct Picture {
    int width = 0, height = 0, format = -1;
    int64_t pts = 0;
    int y = 0, u = 0, v = 0; // the centre sample of each plane
};

struct Sound {
    int format = -1, channels = 0, sampleRate = 0, samples = 0;
    int64_t pts = 0;
};

// Collects what the capture delivers. The callbacks arrive on the capture's own threads while the
// test polls from its thread, so both sides go through the mutex. The recorder must outlive the
// capture it is set on, and the tests therefore declare it first.
class CaptureRecorder : public QVFFCaptureDelegate {
public:
    void receivedVideoFrame(QVFFCapture *, std::shared_ptr<QVFFFrameItem> item) override
    {
        const AVFrame *f = item->frame();
        Picture p{f->width, f->height, f->format, f->pts};
        // Other formats may not have three planes to read, so their samples stay 0.
        if (f->format == AV_PIX_FMT_YUV420P) {
            // Rows are stepped by linesize, which may exceed the width because of padding. The
            // chroma planes have half the width and height, so their centre lies at a quarter of
            // the picture's size: for 64x48 the luma sample is row 24, column 32, and the chroma
            // samples are row 12, column 16.
            p.y = f->data[0][f->height / 2 * f->linesize[0] + f->width / 2];
            p.u = f->data[1][f->height / 4 * f->linesize[1] + f->width / 4];
            p.v = f->data[2][f->height / 4 * f->linesize[2] + f->width / 4];
        }
        // The frame was read without the lock, as only the shared containers need it.
        std::lock_guard lock(mutex);
        pictures.push_back(p);
        threads.insert(threadName());
    }
    void receivedAudioFrame(QVFFCapture *, std::shared_ptr<QVFFFrameItem> item) override
    {
        const AVFrame *f = item->frame();
        std::lock_guard lock(mutex);
        sounds.push_back({f->format, f->ch_layout.nb_channels, f->sample_rate, f->nb_samples, f->pts});
        threads.insert(threadName());
    }
    void videoStreamTimeBase(QVFFCapture *, double video, double fps, double audio) override
    {
        std::lock_guard lock(mutex);
        // Kept in the order video time base, frame rate, audio time base; the last is 0 for a
        // source without sound.
        timeBases = {video, fps, audio};
        // Kept apart from the set of threads, because this call is expected on the reading thread
        // and the frames on the decoding one.
        timeBaseThread = threadName();
    }

    // Waits until done(), asked under the lock, holds.
    template <class Done>
    bool waitFor(Done done, std::chrono::milliseconds timeout = pravelo::test::kWaitLimit)
    {
        // The lock is taken afresh for each look and released in between, so the callbacks can add
        // their frames while the test waits. done() must not lock the mutex itself, since
        // std::mutex is not recursive.
        return pravelo::test::waitUntil(
            [&] {
                std::lock_guard lock(mutex);
                return done();
            },
            timeout);
    }
    // Takes no lock: the caller holds the mutex or has stopped the capture. Locking here would
    // deadlock inside the conditions given to waitFor().
    int totalSamples() const
    {
        int total = 0;
        for (const Sound &s : sounds)
            total += s.samples;
        return total;
    }
    // Clears the frames only; the thread names and time bases of earlier rounds stay.
    void reset()
    {
        std::lock_guard lock(mutex);
        pictures.clear();
        sounds.clear();
    }

    std::mutex mutex; // guards every field below
    std::vector<Picture> pictures;
    std::vector<Sound> sounds;
    std::set<std::string> threads;
    std::optional<std::array<double, 3>> timeBases;
    std::string timeBaseThread;
};

void configure(QVFFCapture &capture)
{
    capture.setPixelFormat(kYuv420p);
    capture.setSampleFormat(kS16);
    capture.setSampleRate(44100);
    capture.setChannels(2);
}

} // namespace

TEST(QVFFCapture, DeliversYuv420pPicturesAndStereo44kSoundFromTheStandIn)
{
    struct Case {
        std::string name;
        CaptureSource source;
        int width, height;
        double audioTimeBase;   // 0: no sound expected
        std::optional<std::array<int, 3>> colour; // expected Y, U, V of a plain picture
    };
    // One second at 30 pictures a second, which gives the exact count of 30 checked below.
    const std::string picture = "testsrc2=size=320x240:rate=30:duration=1,format=uyvy422";
    const Case cases[] = {
        {"UYVY camera with a 48 kHz mono microphone", lavfi(picture, "sine=frequency=440:sample_rate=48000:duration=1"),
         320, 240, 1.0 / 48000, std::nullopt},
        {"a 44.1 kHz S16 mono microphone still becomes stereo",
         lavfi(picture, "sine=frequency=440:sample_rate=44100:duration=1"), 320, 240, 1.0 / 44100, std::nullopt},
        {"red picture converted to the right YUV values",
         lavfi("color=c=red:size=64x48:rate=30:duration=1,format=uyvy422",
               "sine=sample_rate=48000:duration=1"),
         64, 48, 1.0 / 48000, std::array<int, 3>{81, 90, 240}},
        // A second sound in the picture's input must not reach the decoder of the first.
        {"picture and two sounds in one input",
         lavfi(picture + "[out0];sine=sample_rate=48000:duration=1[out1];sine=frequency=880:sample_rate=8000:"
                         "duration=1[out2]"),
         320, 240, 1.0 / 48000, std::nullopt},
        {"camera without a microphone reports a 0 audio time base", lavfi(picture), 320, 240, 0.0, std::nullopt},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRecorder recorder;
        QVFFCapture capture;
        configure(capture);
        capture.setDelegate(&recorder);
        // 1280x720 is requested from every source, yet the pictures are expected in the
        // generator's own size, c.width by c.height.
        ASSERT_TRUE(capture.openInputDevice(c.source, QVFFCapture::deviceOptions(1280, 720)));
        capture.start();

        const bool wantSound = c.audioTimeBase > 0;
        // One second of each: 30 pictures and, after conversion, about 44,100 samples.
        EXPECT_TRUE(recorder.waitFor([&] {
            // The sound threshold lies below the full 44,100 samples, because waiting for the ones
            // the converter holds back would run into the time limit.
            return recorder.pictures.size() >= 30 && (!wantSound || recorder.totalSamples() >= 43'000);
        }));
        std::this_thread::sleep_for(50ms); // nothing more may come
        capture.stop();

        // Held to the end of this round, so nothing below may call waitFor(), which takes the same
        // mutex.
        std::lock_guard lock(recorder.mutex);
        ASSERT_TRUE(recorder.timeBases.has_value());
        EXPECT_DOUBLE_EQ((*recorder.timeBases)[0], 1.0 / 30);
        EXPECT_DOUBLE_EQ((*recorder.timeBases)[1], 30.0);
        EXPECT_DOUBLE_EQ((*recorder.timeBases)[2], c.audioTimeBase);
        EXPECT_EQ(recorder.timeBaseThread, "read-thread");
        // Pictures and sounds share this set, so one entry proves that both came from threads of
        // that name and none from the reading thread.
        EXPECT_EQ(recorder.threads, std::set<std::string>{"decode-thread"});

        ASSERT_EQ(recorder.pictures.size(), 30u);
        for (size_t i = 0; i < recorder.pictures.size(); ++i) {
            const Picture &p = recorder.pictures[i];
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
            EXPECT_EQ(p.format, AV_PIX_FMT_YUV420P);
            EXPECT_EQ(p.pts, static_cast<int64_t>(i)); // ticks of 1/30 s
            if (c.colour) {
                // Red in limited-range BT.601: Y is 16 + 65 = 81, U is 128 - 38 = 90 and V is 128
                // + 112 = 240. The tolerance of 2 covers rounding in the conversion.
                EXPECT_NEAR(p.y, (*c.colour)[0], 2);
                EXPECT_NEAR(p.u, (*c.colour)[1], 2);
                EXPECT_NEAR(p.v, (*c.colour)[2], 2);
            }
        }

        if (!wantSound) {
            EXPECT_TRUE(recorder.sounds.empty());
            continue;
        }
        // The converter holds back a few samples; a second sound fed in would add thousands.
        EXPECT_GE(recorder.totalSamples(), 43'000);
        EXPECT_LE(recorder.totalSamples(), 44'100);
        // Below any expected start, so a first block at 0 passes; after it each block must be
        // strictly later than the last.
        int64_t lastPts = -1;
        for (const Sound &s : recorder.sounds) {
            EXPECT_EQ(s.format, AV_SAMPLE_FMT_S16);
            EXPECT_EQ(s.channels, 2);
            EXPECT_EQ(s.sampleRate, 44100);
            EXPECT_GT(s.pts, lastPts);
            lastPts = s.pts;
        }
    }
}

// A live camera and its microphone, each paced by its device: two seconds of pictures come with two
// seconds of sound (counted once both run, past what the inputs read ahead while they opened). One
// reader taking a packet of each input in turn read one 1024-sample block per picture: 0.7 s of
// sound a second, and a real sound card loses the rest.
TEST(QVFFCapture, ALiveMicrophoneIsReadAtItsOwnPace)
{
    // No duration is given, and the realtime and arealtime filters hold the generators to the
    // clock as devices would.
    const CaptureSource live =
        lavfi("testsrc2=size=160x120:rate=30,format=uyvy422,realtime", "sine=sample_rate=44100,arealtime");
    CaptureRecorder recorder;
    QVFFCapture capture;
    configure(capture);
    capture.setDelegate(&recorder);
    ASSERT_TRUE(capture.openInputDevice(live, {}));
    capture.start();
    size_t firstPictures = 0;
    int firstSamples = 0;
    // Both counts are taken under the lock in the same look that ends the wait, so they describe
    // one moment and can serve as the starting point.
    ASSERT_TRUE(recorder.waitFor([&] {
        firstPictures = recorder.pictures.size();
        firstSamples = recorder.totalSamples();
        return firstPictures >= 30 && firstSamples >= 44100 / 2;
    }));
    int samples = 0;
    EXPECT_TRUE(recorder.waitFor([&] {
        samples = recorder.totalSamples();
        return recorder.pictures.size() >= firstPictures + 60;
    }));
    capture.stop();
    // Sixty pictures at 30 a second last 2 s, so about 88,200 samples should have come meanwhile.
    // One block of 1024 per picture would give 61,440, or 1.39 s, which falls outside the 0.3 s
    // tolerance.
    EXPECT_NEAR(static_cast<double>(samples - firstSamples) / 44100.0, 2.0, 0.3);
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.threads, std::set<std::string>{"decode-thread"});
}

TEST(QVFFCapture, ACameraThatCannotBeOpenedDeliversNothingAndStillStops)
{
    const std::string picture = "testsrc2=size=160x120:rate=30";
    const struct {
        std::string name;
        CaptureSource source;
    } cases[] = {
        {"unknown input format", [] {
             CaptureSource s;
             s.videoFormat = "no-such-input";
             s.videoUrl = "x";
             return s;
         }()},
        {"video device that does not open", lavfi("no_such_filter")},
        {"microphone that does not open", lavfi(picture, "no_such_filter")},
        {"v4l2 node that does not exist", [] {
             CaptureSource s;
             // The input format keeps its default here; only the node's path is wrong.
             s.videoUrl = "/dev/video-none";
             return s;
         }()},
    };
    // Counted before any capture exists, so a thread left behind by one case shows as a higher
    // number after its stop().
    const size_t threadsBefore = threadCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRecorder recorder;
        QVFFCapture capture;
        configure(capture);
        capture.setDelegate(&recorder);
        // Accepted even for these sources: the failure shows only afterwards, as callbacks that
        // never come.
        ASSERT_TRUE(capture.openInputDevice(c.source, {}));
        capture.start();
        // This wait is meant to run out, so each case costs the full 300 ms. A reported time base
        // would count as a delivery too.
        EXPECT_FALSE(recorder.waitFor([&] { return !recorder.pictures.empty() || recorder.timeBases; }, 300ms));
        capture.stop();
        EXPECT_LE(threadCount(), threadsBefore);
    }
}

TEST(QVFFCapture, StopsAndStartsAgainRepeatedlyWithoutLeavingThreads)
{
    // Paced like a live device, and endless: every stop interrupts a running capture.
    const CaptureSource live =
        lavfi("testsrc2=size=160x120:rate=30,format=uyvy422,realtime", "sine=sample_rate=48000,arealtime");
    const size_t threadsBefore = threadCount();
    CaptureRecorder recorder;
    {
        QVFFCapture capture; // the same object opened again
        configure(capture);
        capture.setDelegate(&recorder);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            recorder.reset();
            ASSERT_TRUE(capture.openInputDevice(live, {}));
            capture.start();
            EXPECT_TRUE(recorder.waitFor([&] { return recorder.pictures.size() >= 2 && recorder.sounds.size() >= 2; }));
            capture.stop();
            // The abort request is still set after stop(). The next round must get frames from the
            // same object all the same, so opening or starting again has to get past it.
            EXPECT_EQ(capture.abortRequest(), 1);
            EXPECT_LE(threadCount(), threadsBefore);
        }
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        recorder.reset();
        QVFFCapture capture; // a new capture each time, stopped by its destructor
        configure(capture);
        capture.setDelegate(&recorder);
        ASSERT_TRUE(capture.openInputDevice(live, {}));
        capture.start();
        // No stop() follows: the destructor at the end of the round has to end the threads before
        // the recorder is reset for the next one.
        EXPECT_TRUE(recorder.waitFor([&] { return !recorder.pictures.empty(); }));
    }
    EXPECT_LE(threadCount(), threadsBefore);

    // Stopping at once, before the device is even open, also ends both threads.
    QVFFCapture capture;
    // No delegate is set and no frame is awaited, so stop() meets the threads at whatever point of
    // their start they have reached.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(capture.openInputDevice(live, {}));
        capture.start();
        capture.stop();
    }
    EXPECT_LE(threadCount(), threadsBefore);
}

TEST(QVFFCapture, AskForTheOutputSizeWithAt480LinesFor486)
{
    // Only the 486-line size changes, to 480 lines at the same width; the other two are requested
    // as they are.
    const struct {
        int width, height;
        std::string videoSize;
    } cases[] = {{864, 486, "864x480"}, {1280, 720, "1280x720"}, {1920, 1080, "1920x1080"}};
    for (const auto &c : cases) {
        const pravelo::media::CaptureOptions options = QVFFCapture::deviceOptions(c.width, c.height);
        EXPECT_EQ(options.at("video_size"), c.videoSize);
        EXPECT_EQ(options.at("framerate"), "30");
        EXPECT_EQ(options.at("pixel_format"), "uyvy422");
        // Exactly these three, so an option added to the request has to be added here as well.
        EXPECT_EQ(options.size(), 3u);
    }
}

TEST(QVFFCapture, TheRegisterHoldsTheV4l2Input)
{
    const AVInputFormat *format = QVFFRegister::sharedInstance().getInputFormat();
    ASSERT_NE(format, nullptr);
    // FFmpeg lists an input's alternative names in one string, separated by a comma.
    EXPECT_STREQ(format->name, "video4linux2,v4l2");
    EXPECT_EQ(&QVFFRegister::sharedInstance(), &QVFFRegister::sharedInstance());
    QVFFCapture capture;
    EXPECT_EQ(capture.listDevices(nullptr), AVERROR(EINVAL));
}

TEST(QVFFDecoder, OpensOnlyExistingStreamsAndGivesUpOnAFailingDecoder)
{
    // One generator per input: FFmpeg loses a frame when a graph of several outputs is closed early.
    AVFormatContext *input =
        pravelo::media::openCaptureInput("test", "lavfi", "testsrc2=size=64x48:rate=25", {}, {nullptr, nullptr});
    AVFormatContext *soundInput =
        pravelo::media::openCaptureInput("test", "lavfi", "sine=sample_rate=8000", {}, {nullptr, nullptr});
    ASSERT_NE(input, nullptr);
    ASSERT_NE(soundInput, nullptr);
    // Reads ahead in the input to fill in the stream parameters, such as the frame rate checked
    // below.
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(soundInput, nullptr), 0);

    // Each input has a single stream, at index 0: -1 lies before it, 1 just past it and 7 well
    // past it. A refused decoder still reports the index it was asked for, but has no codec
    // context.
    for (const int index : {-1, 1, 7}) {
        QVFFDecoder decoder(input);
        EXPECT_FALSE(decoder.openStreamIndex(index)) << index;
        EXPECT_EQ(decoder.streamIdx(), index);
        EXPECT_EQ(decoder.codecCtx(), nullptr);
    }
    QVFFDecoder noInput(nullptr);
    EXPECT_FALSE(noInput.openStreamIndex(0));

    QVFFDecoder video(input);
    ASSERT_TRUE(video.openStreamIndex(0));
    EXPECT_EQ(video.picWidth(), 64);
    EXPECT_EQ(video.picHeight(), 48);
    EXPECT_EQ(av_q2d(video.frameRate()), 25.0);
    QVFFDecoder audio(soundInput);
    ASSERT_TRUE(audio.openStreamIndex(0));
    EXPECT_EQ(audio.sampleRate(), 8000);
    EXPECT_EQ(audio.channelLayout(), 1);
    EXPECT_EQ(audio.format(), AV_SAMPLE_FMT_S16);

    // A decoder that answers every request with the same error (here: one never opened) must
    // not be asked forever: the packet is dropped and the call returns.
    AVCodecContext *unopened = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_RAWVIDEO));
    pravelo::media::AVPacketPtr packet = pravelo::media::makePacket();
    pravelo::media::AVFramePtr frame = pravelo::media::makeFrame();
    EXPECT_EQ(video.decodeFrame(unopened, packet.get(), frame.get()), AVERROR(EINVAL));
    // A null packet is FFmpeg's request to drain a decoder at the end of a stream; it too has to
    // return the error instead of looping.
    EXPECT_EQ(video.decodeFrame(unopened, nullptr, frame.get()), AVERROR(EINVAL));
    avcodec_free_context(&unopened);

    avformat_close_input(&input);
    avformat_close_input(&soundInput);
}
