// The pull road against a real camera stand-in: FFmpeg pushes H.264 + AAC in MPEG-TS over RIST
// to the transporter's listener, as the network camera does.

#include "media/pull/QVStreamTransporter.h"
#include "support/RistTestSender.h"

#include "platform/Log.h"

#include "support/LogFile.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

using namespace std::chrono_literals;
using pravelo::test::RistTestSender;

namespace {

struct VideoSeen {
    int width, height, format;
    double itemPtsMs;
    int64_t framePts;
    AVRational frameTimeBase;
};

struct AudioSeen {
    int sampleRate, channels, format, samples;
    double itemPtsMs;
};

// Records every message; tests read snapshots under the lock.
class TransporterRecorder : public QVStreamTransporterDelegate {
public:
    void transporterReceivedVideoFrame(QVStreamTransporter *, std::shared_ptr<QVFFFrameItem> item) override
    {
        const AVFrame *f = item->frame();
        std::lock_guard lock(mutex);
        if (f)
            video.push_back({f->width, f->height, f->format, item->pts(), f->pts, f->time_base});
    }
    void transporterReceivedAudioFrame(QVStreamTransporter *, std::shared_ptr<QVFFFrameItem> item) override
    {
        const AVFrame *f = item->frame();
        std::lock_guard lock(mutex);
        if (f)
            audio.push_back({f->sample_rate, f->ch_layout.nb_channels, f->format, f->nb_samples, item->pts()});
    }
    void transporterState(QVStreamTransporter *, int state) override
    {
        std::lock_guard lock(mutex);
        states.push_back(state);
    }
    void transporterBitrate(QVStreamTransporter *, double bitrate, int fps) override
    {
        std::lock_guard lock(mutex);
        rates.emplace_back(bitrate, fps);
    }
    void transporterVideoStreamTimeBase(QVStreamTransporter *, double videoTimeBase, double frameDuration,
                                        double audioTimeBase) override
    {
        std::lock_guard lock(mutex);
        timeBases.push_back({videoTimeBase, frameDuration, audioTimeBase});
    }

    std::size_t videoCount()
    {
        std::lock_guard lock(mutex);
        return video.size();
    }
    std::vector<int> stateList()
    {
        std::lock_guard lock(mutex);
        return states;
    }

    std::mutex mutex;
    std::vector<VideoSeen> video;
    std::vector<AudioSeen> audio;
    std::vector<int> states;
    std::vector<std::pair<double, int>> rates;
    std::vector<std::vector<double>> timeBases;
};

// The threads of this process now (/proc/self/status).
int threadsNow()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// The decoder's own lines of a log, to show when a test fails.
std::string decoderLines(const std::string &text)
{
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.find("QVDecoder") != std::string::npos)
            kept += line + "\n";
    return kept;
}

bool containsInOrder(const std::vector<int> &seen, const std::vector<int> &wanted)
{
    std::size_t next = 0;
    for (int value : seen)
        if (next < wanted.size() && value == wanted[next])
            ++next;
    return next == wanted.size();
}

class TransporterWithCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = pravelo::test::freeUdpPortPair();
        ASSERT_NE(port, 0);
        RistTestSender::Options options;
        options.port = port;
        sender = std::make_unique<RistTestSender>(options);
        ASSERT_TRUE(sender->start());
        recorder = std::make_shared<TransporterRecorder>();
        transporter = std::make_unique<QVStreamTransporter>(sender->listenerUrl(), recorder);
    }
    void TearDown() override
    {
        transporter.reset();
        if (HasFailure() && sender)
            std::cerr << sender->logs();
        sender.reset();
    }

    // The sender's first packets can come late on a loaded machine, and an open gives up at its
    // 10-s watchdog: a first open is tried up to three times. What is asserted afterwards is
    // unchanged.
    template <class Open>
    static bool openWhenSending(Open &&open)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (open())
                return true;
        return false;
    }

    int port = 0;
    std::unique_ptr<RistTestSender> sender;
    std::shared_ptr<TransporterRecorder> recorder;
    std::unique_ptr<QVStreamTransporter> transporter;
};

TEST_F(TransporterWithCamera, DeliversTimedPicturesAndSoundAndRestartsOnItsPort)
{
    ASSERT_TRUE(openWhenSending([&] { return transporter->start(); }));
    ASSERT_TRUE(pravelo::test::waitUntil(
        [&] {
            std::lock_guard lock(recorder->mutex);
            return recorder->video.size() >= 75 && recorder->rates.size() >= 4;
        }));

    {
        std::lock_guard lock(recorder->mutex);
        ASSERT_FALSE(recorder->states.empty());
        EXPECT_EQ(recorder->states.front(), QVConnectStateConnected);
        EXPECT_EQ(transporter->state(), QVConnectStateConnected);

        // The output hub keeps seconds per tick and the frame duration in seconds.
        ASSERT_EQ(recorder->timeBases.size(), 1u);
        EXPECT_DOUBLE_EQ(recorder->timeBases[0][0], 1.0 / 90000);
        EXPECT_NEAR(recorder->timeBases[0][1], 1.0 / 30, 1e-9);
        EXPECT_DOUBLE_EQ(recorder->timeBases[0][2], 1.0 / 90000);

        for (std::size_t i = 0; i < recorder->video.size(); ++i) {
            const VideoSeen &v = recorder->video[i];
            SCOPED_TRACE(i);
            ASSERT_EQ(v.width, 1280);
            ASSERT_EQ(v.height, 720);
            ASSERT_EQ(v.format, AV_PIX_FMT_YUV420P); // the decoder's own format
            // Item time in ms; the frame keeps its stream ticks and names their unit, so its own
            // time agrees with the item's.
            ASSERT_EQ(v.frameTimeBase.num, 1);
            ASSERT_EQ(v.frameTimeBase.den, 90000);
            ASSERT_NEAR(v.itemPtsMs, static_cast<double>(v.framePts) / 90.0, 1.0);
            if (i > 0) {
                ASSERT_GT(v.itemPtsMs, recorder->video[i - 1].itemPtsMs);
            }
        }
        // Once the first clean key frame has passed, one picture per 33 ms of stream time (the
        // packets before it are dropped as damaged: the stream was joined mid-way). A machine too
        // busy to read the stream in time sheds pictures on purpose; each shed picture leaves at
        // most one longer step.
        const auto shed = static_cast<std::size_t>(transporter->shedPictures());
        const std::size_t steadyFrom = recorder->video.size() / 3;
        std::size_t regular = 0;
        for (std::size_t i = steadyFrom + 1; i < recorder->video.size(); ++i) {
            const double step = recorder->video[i].itemPtsMs - recorder->video[i - 1].itemPtsMs;
            regular += step >= 32.0 && step <= 35.0 ? 1 : 0;
        }
        EXPECT_GE(regular + shed, (recorder->video.size() - steadyFrom - 1) * 8 / 10);

        ASSERT_GE(recorder->audio.size(), 30u);
        const std::size_t audioSteadyFrom = recorder->audio.size() / 3;
        int64_t samples = 0;
        for (std::size_t i = 0; i < recorder->audio.size(); ++i) {
            const AudioSeen &a = recorder->audio[i];
            SCOPED_TRACE(i);
            ASSERT_EQ(a.sampleRate, 44100);
            ASSERT_EQ(a.channels, 2);
            ASSERT_EQ(a.format, AV_SAMPLE_FMT_S16);
            ASSERT_GT(a.samples, 0);
            if (i > 0) {
                ASSERT_GT(a.itemPtsMs, recorder->audio[i - 1].itemPtsMs);
            }
            if (i >= audioSteadyFrom && i + 1 < recorder->audio.size())
                samples += a.samples;
        }
        // 48 kHz in, 44.1 kHz out: the samples delivered fill the stream time they cover.
        const double audioSpanS =
            (recorder->audio.back().itemPtsMs - recorder->audio[audioSteadyFrom].itemPtsMs) / 1000.0;
        EXPECT_NEAR(static_cast<double>(samples) / audioSpanS, 44100.0, 44100.0 * 0.03);

        // Per-second reports: each counts some packets and bits. Their sum is checked against the
        // stream's own count, not against the wall clock (a loaded machine delivers in bursts, so
        // one window may hold two seconds of stream): every counted packet is a picture delivered,
        // one still in the decoder's or the filter's queues (at most 31 + 11 and a few being
        // reordered), one before the first key frame (at most a second's worth), or one shed.
        long counted = 0;
        for (const auto &[bitrate, fps] : recorder->rates) {
            EXPECT_GT(bitrate, 0.0);
            EXPECT_GE(fps, 1);
            counted += fps;
        }
        const long delivered = static_cast<long>(recorder->video.size());
        EXPECT_LE(counted, delivered + static_cast<long>(shed) + 31 + 11 + 4 + 30) << "packets counted more than once";
    }

    // A second start while the first decoder holds the listener port: the old one goes first.
    const std::size_t before = recorder->videoCount();
    ASSERT_TRUE(transporter->start());
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return recorder->videoCount() >= before + 30; }));

    transporter->stop();
    const std::size_t afterStop = recorder->videoCount();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(recorder->videoCount(), afterStop);
}

TEST_F(TransporterWithCamera, LostCameraReportsLostThenDisconnectedAndARestartBringsPicturesBack)
{
    ASSERT_TRUE(openWhenSending([&] { return transporter->start(); }));
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return recorder->videoCount() >= 15; }));

    sender->stop();
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return containsInOrder(recorder->stateList(), {0, 3, 1}); }))
        << "states seen: " << ::testing::PrintToString(recorder->stateList());
    // The watchdog (10 s) ends the wait, not a read that blocks for good: the bound is loose
    // enough for a busy machine and still far below the wait's own limit.
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(4 * QVDecoder::kWatchdogUs / 1'000'000));
    const std::vector<int> states = recorder->stateList();
    EXPECT_EQ(states.back(), QVConnectStateDisconnected);
    EXPECT_EQ(transporter->state(), QVConnectStateDisconnected);

    // What the device entity does: camera back, transporter stopped and started again.
    ASSERT_TRUE(sender->start());
    transporter->stop();
    const std::size_t before = recorder->videoCount();
    ASSERT_TRUE(openWhenSending([&] { return transporter->start(); }));
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return recorder->videoCount() >= before + 15; }));
    EXPECT_EQ(transporter->state(), QVConnectStateConnected);
}

// A camera that drops out gets a new receiver and decoder each time: a stopped stream's threads
// (the receiver's, the reader, the filter stage) must all be gone, or each restart would add
// threads, and the memory they hold, for good.
TEST_F(TransporterWithCamera, EveryStoppedStreamLeavesNoThreadBehind)
{
    const int before = threadsNow();
    ASSERT_GT(before, 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::size_t pictures = recorder->videoCount();
        ASSERT_TRUE(openWhenSending([&] { return transporter->start(); }));
        ASSERT_TRUE(pravelo::test::waitUntil([&] { return recorder->videoCount() >= pictures + 15; }));
        EXPECT_GT(threadsNow(), before);
        transporter->stop();
        EXPECT_EQ(threadsNow(), before);
    }
}

TEST_F(TransporterWithCamera, ADecoderStoppedByItsOwnerReportsDisconnectedNotLost)
{
    std::mutex mutex;
    std::vector<int> states;
    std::vector<std::string> reports;
    std::atomic<int> pictures{0};
    {
        QVDecoder decoder;
        decoder.setStateCallback([&](QVConnectState state) {
            std::lock_guard lock(mutex);
            states.push_back(state);
        });
        decoder.setReportCallback([&](const std::string &text, int) {
            std::lock_guard lock(mutex);
            reports.push_back(text);
        });
        decoder.setVideoFrameCallback([&](const AVFrame *, int64_t) { ++pictures; });
        ASSERT_TRUE(openWhenSending([&] {
            if (decoder.init(sender->listenerUrl().c_str()))
                return true;
            std::lock_guard lock(mutex); // only the open that worked is judged
            states.clear();
            reports.clear();
            return false;
        }));
        ASSERT_TRUE(decoder.start());
        ASSERT_TRUE(pravelo::test::waitUntil([&] { return pictures.load() >= 10; }));
        // The stop cuts a read short; that is the owner's wish, not a lost camera.
        decoder.stop();
        decoder.stop();
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(states, (std::vector<int>{QVConnectStateConnected, QVConnectStateDisconnected}));
    for (const std::string &report : reports)
        EXPECT_EQ(report.find("blocking timeout"), std::string::npos) << report;
    ASSERT_GE(reports.size(), 4u);
    EXPECT_NE(reports[reports.size() - 4].find("stop ready..."), std::string::npos);
    EXPECT_NE(reports.back().find("stop success..."), std::string::npos);
}

// A studio too slow for its camera: while the consumer takes 100 ms for each picture (three
// pictures' time) the decoder reads further and further behind what arrives. It skips pictures
// to catch up, says so once per episode, and the camera, which never stopped sending, is never
// declared lost.
TEST_F(TransporterWithCamera, AReaderTooSlowForItsCameraSkipsPicturesAndCatchesUpInsteadOfLosingIt)
{
    class SlowRecorder : public TransporterRecorder {
    public:
        void transporterReceivedVideoFrame(QVStreamTransporter *transporter, std::shared_ptr<QVFFFrameItem> item) override
        {
            if (slow.load())
                std::this_thread::sleep_for(100ms);
            TransporterRecorder::transporterReceivedVideoFrame(transporter, std::move(item));
        }
        std::atomic<bool> slow{false};
    };
    const pravelo::test::LogFile log;
    const auto slowRecorder = std::make_shared<SlowRecorder>();
    transporter = std::make_unique<QVStreamTransporter>(sender->listenerUrl(), slowRecorder);
    ASSERT_TRUE(openWhenSending([&] { return transporter->start(); }));
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return slowRecorder->videoCount() >= 15; }));

    const char *behind = "behind the camera; pictures are skipped until it catches up";
    const char *caughtUp = "QVDecoder: caught up with the camera";
    slowRecorder->slow = true;
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return log.count(behind) >= 1; }));
    // Slow on for the length of a few key-picture intervals, so that pictures are skipped.
    const std::size_t slowFrom = slowRecorder->videoCount();
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return slowRecorder->videoCount() >= slowFrom + 40; }));
    slowRecorder->slow = false;
    // Fast again: the episode under way ends and the pictures keep coming.
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return log.count(caughtUp) == log.count(behind); }))
        << decoderLines(log.text());
    const std::size_t before = slowRecorder->videoCount();
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return slowRecorder->videoCount() >= before + 30; }));

    const std::vector<int> states = slowRecorder->stateList();
    EXPECT_EQ(std::count(states.begin(), states.end(), QVConnectStateLost), 0)
        << "states seen: " << ::testing::PrintToString(states);
    EXPECT_EQ(transporter->state(), QVConnectStateConnected);
    // Told per episode, not per picture: each ending line names the pictures it skipped.
    const std::string text = log.text();
    int skipped = 0;
    for (std::size_t at = text.find(caughtUp); at != std::string::npos; at = text.find(caughtUp, at + 1)) {
        const std::size_t count = text.find("; ", at);
        ASSERT_NE(count, std::string::npos);
        skipped += std::atoi(text.c_str() + count + 2);
    }
    EXPECT_GT(skipped, log.count(caughtUp));
    EXPECT_EQ(log.count("the stream counts as lost"), 0);
}

TEST(QVStreamTransporter, AnInputThatCannotBeOpenedLeavesNoDecoderAndOnlyALogLine)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pravelo-transporter-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    pravelo::log::LogConfig config;
    config.directory = dir.string();
    config.level = pravelo::log::Level::Warn;
    ASSERT_TRUE(pravelo::log::init(config));

    auto recorder = std::make_shared<TransporterRecorder>();
    {
        QVStreamTransporter transporter((dir / "missing.ts").string(), recorder);
        EXPECT_FALSE(transporter.start());
        transporter.stop();
    }
    pravelo::log::flush();
    std::ifstream in(dir / "Pravelo.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("error:-2-FFmpegError{"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("error_api:avformat_open_input;"), std::string::npos);
    std::lock_guard lock(recorder->mutex);
    EXPECT_TRUE(recorder->states.empty());
    EXPECT_TRUE(recorder->video.empty());
    EXPECT_TRUE(recorder->timeBases.empty());

    pravelo::log::shutdown();
    fs::remove_all(dir);
}

} // namespace
