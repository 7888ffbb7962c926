#include "media/push/QVStreamHandler.h"
#include "media/stream/QVStreamUtils.h"
#include "support/LocalTime.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "support/TestPaths.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <filesystem>
#include <functional>
#include <mutex>

using namespace pravelo::media;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using pravelo::test::NginxRtmpServer;
using pravelo::test::ProbeResult;
using pravelo::test::waitUntil;

namespace {

fs::path freshHandlerDir(const std::string &name)
{
    const fs::path dir = fs::temp_directory_path() / ("pravelo-handler-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::shared_ptr<QVLivingInfos> destination(const std::string &type, const std::string &url)
{
    auto info = std::make_shared<QVLivingInfos>();
    info->type = type;
    info->url = url;
    return info;
}

// Feeds a handler in real time until done() holds: a count of what was encoded, not a time, so a
// loaded machine only takes longer. False when it does not hold within the limit.
bool feedUntil(QVStreamHandler &handler, const std::function<bool()> &done, std::chrono::milliseconds limit = 60s)
{
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { handler.enQueueVideoFrame(f); },
        [&](const AVFrame *f) { handler.enQueueAudioFrame(f); });
    feeder.start();
    const bool reached = waitUntil(done, limit);
    feeder.stop();
    return reached;
}

// ffprobe's view of a pushed or recorded stream: H.264 640 x 360 at 30 fps and AAC 44100 Hz
// stereo, with timestamps that run on without holes.
void expectProgramme(const std::string &path, double minSeconds)
{
    SCOPED_TRACE(path);
    const ProbeResult probe = pravelo::test::probe(path);
    const auto *video = probe.stream("video");
    const auto *audio = probe.stream("audio");
    ASSERT_TRUE(video && audio) << "streams: " << probe.streams.size();
    EXPECT_EQ(video->at("codec_name"), "h264");
    EXPECT_EQ(video->at("width"), "640");
    EXPECT_EQ(video->at("height"), "360");
    EXPECT_EQ(video->at("r_frame_rate"), "30/1");
    EXPECT_EQ(audio->at("codec_name"), "aac");
    EXPECT_EQ(audio->at("sample_rate"), "44100");
    EXPECT_EQ(audio->at("channels"), "2");
    // A loaded machine (sanitizers, two cores) may encode fewer pictures than real time asks for;
    // the pictures are continuous all the same, except where the encoder stalled for longer than
    // its pacing lets them fall behind: there the missed slots are left out, so the time line
    // keeps the wall clock.
    ASSERT_GE(probe.videoTimes.size(), static_cast<size_t>(minSeconds * 10));
    EXPECT_LT(ProbeResult::largestStepBelow(probe.videoTimes, pravelo::media::EncoderPacing::kMaxPictureLagSeconds),
              0.07);
    EXPECT_GT(ProbeResult::smallestStep(probe.videoTimes), 0.02);
    EXPECT_LT(ProbeResult::largestGap(probe.audioTimes), 0.05);
    // The two tracks cover the same time.
    EXPECT_NEAR(probe.videoTimes.back(), probe.audioTimes.back(), 0.5);
}

// Waits until a size stops changing (a writer has closed its file): the same size twice in a row,
// 100 ms apart, once it is not 0.
void waitSettled(const std::function<std::uintmax_t()> &size)
{
    std::uintmax_t last = 0;
    waitUntil(
        [&] {
            std::this_thread::sleep_for(100ms);
            const std::uintmax_t now = size();
            const bool settled = now > 0 && now == last;
            last = now;
            return settled;
        },
        4s);
}

std::uintmax_t totalSize(const std::vector<std::string> &files)
{
    std::uintmax_t size = 0;
    for (const auto &file : files) {
        std::error_code missing;
        const std::uintmax_t bytes = fs::file_size(file, missing);
        if (!missing)
            size += bytes;
    }
    return size;
}

// Waits until nginx has closed the recording of a stream (its size stops changing).
std::vector<std::string> settledRecordings(const NginxRtmpServer &server, const std::string &stream)
{
    waitSettled([&] { return totalSize(server.recordings(stream)); });
    return server.recordings(stream);
}

// The flags a destination is given, in order; they are told on the handler's threads.
class FlagLog {
public:
    explicit FlagLog(QVLivingInfos &info) : info_(info)
    {
        info.setPushingObserver([this](bool on) {
            std::lock_guard lock(mutex_);
            flags_.push_back(on);
        });
    }
    ~FlagLog() { info_.setPushingObserver({}); }
    FlagLog(const FlagLog &) = delete;
    FlagLog &operator=(const FlagLog &) = delete;

    std::vector<bool> flags() const
    {
        std::lock_guard lock(mutex_);
        return flags_;
    }

private:
    QVLivingInfos &info_;
    mutable std::mutex mutex_;
    std::vector<bool> flags_; // guarded by mutex_
};

} // namespace

TEST(QVStreamHandlerTest, QualityAndFrameRateTables)
{
    struct Case {
        int64_t quality;
        int width, height;
    };
    for (const Case &c : {Case{1, 1280, 720}, Case{2, 864, 486}, Case{3, 640, 360}, Case{0, 1920, 1080},
                          Case{4, 1920, 1080}, Case{-1, 1920, 1080}}) {
        const QVResolutionModel size = QVStreamUtils::videoQualityResolution(c.quality);
        EXPECT_EQ(size.width, c.width) << c.quality;
        EXPECT_EQ(size.height, c.height) << c.quality;
    }
    EXPECT_EQ(QVStreamUtils::videoFps(1), 25);
    EXPECT_EQ(QVStreamUtils::videoFps(25), 30);

    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(1, 25, "");
    EXPECT_EQ(handler.context().inWidth, 1280);
    EXPECT_EQ(handler.context().inHeight, 720);
    EXPECT_EQ(handler.context().fps, 30);
    EXPECT_EQ(handler.context().resolution, 2);
    EXPECT_TRUE(handler.context().videoEnable && handler.context().audioEnable);
    EXPECT_EQ(handler.context().maxVideoBitrate, 0);
    handler.setVideoQuality(0, 1, "/rec");
    EXPECT_EQ(handler.context().inWidth, 1920);
    EXPECT_EQ(handler.context().resolution, 1);
    EXPECT_EQ(handler.context().fps, 25);
    EXPECT_EQ(handler.getLastPath(), "/rec");
}

TEST(QVStreamHandlerTest, RecordingNamesCarryTheTimeAndNeverCollide)
{
    const fs::path dir = freshHandlerDir("names");
    const std::time_t when = pravelo::test::localMoment(2025, 3, 5, 14, 7, 9);
    const std::string base = (dir / "TOVAN-REC-20250305-140709").string();
    EXPECT_EQ(QVStreamHandler::recordingFilePath(dir.string(), when), base + ".mp4");
    EXPECT_EQ(QVStreamHandler::recordingFilePath(dir.string() + "/", when), base + "-1.mp4");
    EXPECT_EQ(QVStreamHandler::recordingFilePath(dir.string(), when), base + "-2.mp4");
    EXPECT_EQ(QVStreamHandler::recordingFilePath((dir / "missing").string(), when), "");
    fs::remove_all(dir);
}

TEST(QVStreamHandlerTest, LiveJobNeedsAFirstDestinationAndIgnoresFramesWhileStopped)
{
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    pravelo::media::AVFramePtr picture = pravelo::test::picture(640, 360, 0);
    handler.enQueueVideoFrame(picture.get()); // not running: ignored, the caller's frame untouched
    EXPECT_TRUE(picture->data[0]);
    EXPECT_FALSE(handler.start());
    handler.liveInfos().push_back(destination("RTMP", ""));
    EXPECT_FALSE(handler.start());
    EXPECT_FALSE(handler.isRunning());
    EXPECT_TRUE(handler.stop());
}

TEST(QVStreamHandlerTest, RecordingsStartedInOneSecondGetTheirOwnFiles)
{
    const fs::path dir = freshHandlerDir("two");
    QVStreamHandler first(QVStreamHandler::kTypeRecording), second(QVStreamHandler::kTypeRecording);
    first.setVideoQuality(3, 30, dir.string());
    second.setVideoQuality(3, 30, dir.string());
    // Each is fed until it has encoded 45 pictures (1.5 s of stream).
    std::atomic<int> firstPictures{0}, secondPictures{0};
    first.setPacketObserver([&](const AVPacket *p) { firstPictures += p->stream_index == 0; });
    second.setPacketObserver([&](const AVPacket *p) { secondPictures += p->stream_index == 0; });
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    EXPECT_NE(first.recordingFile(), second.recordingFile());
    std::thread other([&] { EXPECT_TRUE(feedUntil(second, [&] { return secondPictures.load() >= 45; })); });
    EXPECT_TRUE(feedUntil(first, [&] { return firstPictures.load() >= 45; }));
    other.join();
    first.stop();
    second.stop();
    expectProgramme(first.recordingFile(), 1.0);
    expectProgramme(second.recordingFile(), 1.0);
    fs::remove_all(dir);
}

// Records into `dir` while no file may grow past 256 KiB (a full disk, played by the process's file
// size limit); exits 0 when the recording told its owner once and kept taking pictures after it.
[[noreturn]] void recordOntoAFullDisk(const fs::path &dir)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails (EFBIG) instead of killing
    const rlimit limit{256 * 1024, 256 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    QVStreamHandler handler(QVStreamHandler::kTypeRecording);
    handler.setVideoQuality(3, 30, dir.string());
    std::atomic<int> told{0};
    std::atomic<int> pictures{0};
    handler.setRecordingFailureListener([&] { ++told; });
    handler.setPacketObserver([&](const AVPacket *p) { pictures += p->stream_index == 0; });
    if (!handler.start())
        std::_Exit(2);
    const bool failed = feedUntil(handler, [&] { return told.load() > 0; });
    // More pictures after the failure tell nothing more.
    const int before = pictures.load();
    feedUntil(handler, [&] { return pictures.load() >= before + 30; });
    handler.stop();
    std::_Exit(failed && told.load() == 1 ? 0 : 1);
}

// A recording whose file cannot grow any more tells its owner once, on the encoder's worker. In a
// child process, so that the file size limit binds nothing else.
TEST(QVStreamHandlerDeathTest, ARecordingWhoseFileCannotGrowTellsItsOwnerOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir = freshHandlerDir("full");
    EXPECT_EXIT(recordOntoAFullDisk(dir), ::testing::ExitedWithCode(0), "");
    fs::remove_all(dir);
}

// Pushes to a real nginx-RTMP server on loopback, one per test.
class QVStreamHandlerPushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!NginxRtmpServer::available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed";
        ASSERT_TRUE(server.start());
    }

    NginxRtmpServer server;
};

TEST_F(QVStreamHandlerPushTest, ThreeDestinationsOneRefused)
{
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    const auto a = destination("RTMP", server.url("a"));
    const auto b = destination("RTMP", server.url("b"));
    const auto refused = destination("RTMP", "rtmp://127.0.0.1:" + std::to_string(pravelo::test::freeTcpPort()) +
                                                 "/live/c");
    handler.setLiveInfos({a, b, refused});
    std::mutex mutex;
    std::vector<double> bitrates;
    std::atomic<int> pictures{0}; // each report counts the pictures of one second of stream
    handler.setLivingBitrateListen([&](int fps, double bitrate) {
        std::lock_guard lock(mutex);
        bitrates.push_back(bitrate);
        pictures += fps;
    });
    ASSERT_TRUE(handler.start());
    EXPECT_TRUE(a->isPushing());
    EXPECT_TRUE(b->isPushing());
    EXPECT_FALSE(refused->isPushing());
    EXPECT_TRUE(b->stream());
    EXPECT_TRUE(feedUntil(handler, [&] { return pictures.load() >= 90; }));
    EXPECT_TRUE(a->isPushing());
    EXPECT_TRUE(b->isPushing());
    EXPECT_FALSE(refused->isPushing());
    handler.stop();
    EXPECT_FALSE(a->isPushing());
    EXPECT_FALSE(b->stream());
    {
        std::lock_guard lock(mutex);
        EXPECT_GE(bitrates.size(), 2u);
    }
    const auto filesA = settledRecordings(server, "a");
    const auto filesB = settledRecordings(server, "b");
    ASSERT_EQ(filesA.size(), 1u);
    ASSERT_EQ(filesB.size(), 1u);
    expectProgramme(filesA.front(), 2.5);
    expectProgramme(filesB.front(), 2.5);
}

TEST(QVStreamHandlerTest, LiveJobWithNoReachableDestinationDoesNotStart)
{
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    const auto closed = destination("RTMP", "rtmp://127.0.0.1:" + std::to_string(pravelo::test::freeTcpPort()) +
                                                "/live/x");
    const auto empty = destination("RTMP", "");
    handler.setLiveInfos({closed, empty});
    EXPECT_FALSE(handler.start());
    EXPECT_FALSE(handler.isRunning());
    EXPECT_FALSE(handler.encoder().isRunning());
    for (const auto &info : {closed, empty}) {
        EXPECT_FALSE(info->isPushing());
        EXPECT_NE(info->failure().code, 0) << info->url;
        EXPECT_FALSE(info->stream()) << info->url;
    }
    EXPECT_EQ(closed->failure().text.rfind("avio_open: ", 0), 0u) << closed->failure().text;
}

TEST_F(QVStreamHandlerPushTest, UnreachableFirstTargetFailsAloneAndTheOthersGoLive)
{
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    const auto closed = destination("RTMP", "rtmp://127.0.0.1:" + std::to_string(pravelo::test::freeTcpPort()) +
                                                "/live/closed");
    const auto reachable = destination("RTMP", server.url("reachable"));
    handler.setLiveInfos({closed, reachable});
    // Each report counts the pictures of one second of stream.
    std::atomic<int> pictures{0};
    handler.setLivingBitrateListen([&](int fps, double) { pictures += fps; });
    ASSERT_TRUE(handler.start());
    EXPECT_TRUE(handler.isRunning());
    EXPECT_FALSE(closed->isPushing());
    EXPECT_EQ(closed->failure().code, AVERROR(ECONNREFUSED)) << closed->failure().text;
    EXPECT_EQ(closed->failure().text.rfind("avio_open: ", 0), 0u) << closed->failure().text;
    EXPECT_TRUE(reachable->isPushing());
    EXPECT_EQ(reachable->failure().code, 0);
    EXPECT_TRUE(feedUntil(handler, [&] { return pictures.load() >= 60; }));
    EXPECT_TRUE(reachable->isPushing());
    EXPECT_FALSE(closed->isPushing());
    handler.stop();
    const auto files = settledRecordings(server, "reachable");
    ASSERT_EQ(files.size(), 1u);
    expectProgramme(files.front(), 2.0);
    EXPECT_TRUE(server.recordings("closed").empty());
}

TEST_F(QVStreamHandlerPushTest, LosingTheFirstServerLeavesTheOtherLive)
{
    NginxRtmpServer other;
    ASSERT_TRUE(other.start());
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    const auto lost = destination("RTMP", server.url("lost"));
    const auto kept = destination("RTMP", other.url("kept"));
    const FlagLog pushing(*lost);
    // Each report counts the pictures of one second of stream.
    std::atomic<int> pictures{0};
    handler.setLivingBitrateListen([&](int fps, double) { pictures += fps; });
    handler.setLiveInfos({lost, kept});
    ASSERT_TRUE(handler.start());

    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { handler.enQueueVideoFrame(f); },
        [&](const AVFrame *f) { handler.enQueueAudioFrame(f); });
    feeder.start();
    // Both servers take the stream before the first one goes.
    ASSERT_TRUE(waitUntil([&] { return pictures.load() >= 15 && totalSize(server.recordings("lost")) > 0; }));
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return lost->failure().code != 0; })) << "the push never noticed the server going";
    EXPECT_FALSE(lost->isPushing());
    EXPECT_TRUE(kept->isPushing());
    EXPECT_TRUE(handler.encoder().isRunning());
    // The other destination goes on: 30 more pictures reach it.
    const int picturesAtLoss = pictures.load();
    ASSERT_TRUE(waitUntil([&] { return pictures.load() >= picturesAtLoss + 30; }));
    EXPECT_TRUE(kept->isPushing());
    feeder.stop();
    handler.stop();
    EXPECT_EQ(pushing.flags(), (std::vector<bool>{true, false}));
    const auto files = settledRecordings(other, "kept");
    ASSERT_EQ(files.size(), 1u); // one stream from start to stop, never interrupted
    expectProgramme(files.front(), 2.5);
}

TEST(PushReconnectorTest, WaitsDoubleAfterEachFailedAttemptUpToTheLongestOnceTheOutageIsOld)
{
    // Young outages (under ten seconds here) wait at most 0.5 s; older ones back off to 2 s.
    const PushReconnector::Delays delays{250'000, 2'000'000, 10'000'000, 500'000};
    const int64_t old = 10'000'000;
    const struct {
        int attempt;
        int64_t outageUs;
        int64_t waitUs;
    } cases[] = {{1, 0, 250'000},     {2, 300'000, 500'000}, {3, 900'000, 500'000}, {20, 9'900'000, 500'000},
                 {3, old, 1'000'000}, {4, old, 2'000'000},   {5, old, 2'000'000},   {60, 3 * old, 2'000'000}};
    for (const auto &c : cases)
        EXPECT_EQ(PushReconnector::delayBeforeAttempt(c.attempt, delays, c.outageUs), c.waitUs)
            << "attempt " << c.attempt << " at " << c.outageUs;
    // A longest wait shorter than the first caps it at once.
    EXPECT_EQ(PushReconnector::delayBeforeAttempt(1, {3'000'000, 1'000'000}, old), 1'000'000);
    // The studio's own schedule: a server back within a minute is tried again within a second.
    const PushReconnector::Delays studio;
    EXPECT_EQ(PushReconnector::delayBeforeAttempt(30, studio, 59'000'000), 1'000'000);
    EXPECT_EQ(PushReconnector::delayBeforeAttempt(30, studio, 61'000'000), 8'000'000);
}

// The server of one destination goes away and comes back on the same port: the destination is
// marked failed, opened again once the server is back, and its flag runs true, false, true; the
// server records a second stream that starts with a key picture. The other destination and the
// encoder run on throughout.
TEST_F(QVStreamHandlerPushTest, ADestinationWhoseServerComesBackPushesAgain)
{
    NginxRtmpServer other;
    ASSERT_TRUE(other.start());
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    handler.setReconnectDelays({100'000, 400'000});
    const auto back = destination("RTMP", server.url("back"));
    const auto kept = destination("RTMP", other.url("kept"));
    const FlagLog pushing(*back);
    handler.setLiveInfos({back, kept});
    ASSERT_TRUE(handler.start());
    const QVPushOutput *firstOutput = back->stream();

    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { handler.enQueueVideoFrame(f); },
        [&](const AVFrame *f) { handler.enQueueAudioFrame(f); });
    feeder.start();
    // nginx names a recording by the second its publish began: the first must run past its first
    // second (~100 KB here), or the comeback could write into the same file.
    ASSERT_TRUE(waitUntil([&] { return totalSize(server.recordings("back")) > 100'000; }));
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return back->failure().code != 0; })) << "the push never noticed the server going";
    EXPECT_FALSE(back->isPushing());
    EXPECT_EQ(back->stream(), nullptr);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitUntil([&] { return back->isPushing(); })) << "the push never came back";
    EXPECT_EQ(back->failure().code, 0);
    EXPECT_NE(back->stream(), nullptr);
    EXPECT_NE(back->stream(), firstOutput);
    // The new connection carries the programme: a second recording grows.
    ASSERT_TRUE(waitUntil([&] { return server.recordings("back").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        std::error_code missing;
        return fs::file_size(server.recordings("back").back(), missing) > 50'000;
    }));
    feeder.stop();
    handler.stop();
    EXPECT_EQ(kept->failure().code, 0);
    EXPECT_EQ(pushing.flags(), (std::vector<bool>{true, false, true, false})); // the last one from the stop
    const auto files = settledRecordings(server, "back");
    ASSERT_EQ(files.size(), 2u);
    expectProgramme(files.back(), 1.0);
    const std::string firstPacket =
        pravelo::test::runOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags",
                                  "-of", "csv=p=0", "-read_intervals", "%+#1", files.back()});
    EXPECT_EQ(firstPacket.rfind("K", 0), 0u) << firstPacket;
    const auto keptFiles = settledRecordings(other, "kept");
    ASSERT_EQ(keptFiles.size(), 1u); // never interrupted
}

// A running job's destinations change: one retired while its server is down is never opened
// again when the server comes back (a twin that failed with it is), one added while running and a
// retired one given a new address push from then on, and an address that does not open is refused.
TEST_F(QVStreamHandlerPushTest, RetiredDestinationsStayDownAndAddedOnesPush)
{
    NginxRtmpServer late; // not there at the start
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    handler.setReconnectDelays({100'000, 400'000});
    const auto kept = destination("RTMP", server.url("kept"));
    const auto retired = destination("Facebook", late.url("retired"));
    const auto twin = destination("RTMP", late.url("twin"));
    handler.setLiveInfos({kept, retired, twin});
    ASSERT_TRUE(handler.start());
    EXPECT_FALSE(retired->isPushing());
    handler.retire(retired);

    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { handler.enQueueVideoFrame(f); },
        [&](const AVFrame *f) { handler.enQueueAudioFrame(f); });
    feeder.start();
    ASSERT_TRUE(late.start());
    ASSERT_TRUE(waitUntil([&] { return totalSize(late.recordings("twin")) > 50'000; })) << "the twin never came back";
    EXPECT_FALSE(retired->isPushing());
    EXPECT_TRUE(late.recordings("retired").empty());

    const auto added = destination("Twitch", late.url("added"));
    EXPECT_TRUE(handler.addDestination(added));
    retired->url = late.url("moved");
    EXPECT_TRUE(handler.addDestination(retired));
    const auto nowhere = destination("RTMP", "rtmp://127.0.0.1:1/live/nowhere");
    EXPECT_FALSE(handler.addDestination(nowhere));
    EXPECT_NE(nowhere->failure().code, 0);
    ASSERT_TRUE(waitUntil([&] {
        return totalSize(late.recordings("added")) > 150'000 && totalSize(late.recordings("moved")) > 150'000;
    }));
    EXPECT_TRUE(added->isPushing());
    EXPECT_TRUE(retired->isPushing());
    feeder.stop();
    handler.stop();
    EXPECT_FALSE(handler.addDestination(destination("RTMP", late.url("after"))));
    EXPECT_TRUE(late.recordings("retired").empty());
    for (const char *stream : {"added", "moved"}) {
        const auto files = settledRecordings(late, stream);
        ASSERT_EQ(files.size(), 1u) << stream;
        expectProgramme(files.back(), 1.0);
    }
    EXPECT_EQ(settledRecordings(server, "kept").size(), 1u); // never interrupted
}

// A server that is gone for sixteen seconds (a restart that takes its time) is pushed to again
// soon after it accepts: with waits doubling up to eight seconds the push would come back seven
// seconds late; the studio's schedule tries again every second while the outage is young.
TEST_F(QVStreamHandlerPushTest, AfterAnOutageThePushIsBackSoonAfterTheServerAccepts)
{
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    const auto back = destination("RTMP", server.url("outage"));
    handler.setLiveInfos({back});
    ASSERT_TRUE(handler.start());
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { handler.enQueueVideoFrame(f); },
        [&](const AVFrame *f) { handler.enQueueAudioFrame(f); });
    feeder.start();
    ASSERT_TRUE(waitUntil([&] { return back->isPushing(); }));
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return back->failure().code != 0; })) << "the push never noticed the server going";
    std::this_thread::sleep_for(std::chrono::seconds(16)); // the outage itself
    ASSERT_TRUE(server.start());
    const auto accepting = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return back->isPushing(); })) << "the push never came back";
    const double backAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - accepting).count();
    feeder.stop();
    handler.stop();
    // About one second by the schedule; the rest is a margin for a loaded machine.
    EXPECT_LT(backAfter, 3.0);
}

TEST_F(QVStreamHandlerPushTest, RistPushWithAnRtmpCopyReachesBoth)
{
    const int port = pravelo::test::freeUdpPortPair();
    ASSERT_GT(port, 0);
    const fs::path dir = freshHandlerDir("rist");
    const std::string received = (dir / "out.ts").string();
    pravelo::test::Process receiver;
    ASSERT_TRUE(receiver.start({"ffmpeg", "-hide_banner", "-nostats", "-y", "-analyzeduration", "500000", "-f", "mpegts", "-i",
                                "rist://@127.0.0.1:" + std::to_string(port), "-c", "copy", "-flush_packets", "1",
                                received},
                               (dir / "receiver.log").string()));
    ASSERT_TRUE(waitUntil([&] { return !pravelo::test::udpPortFree(port); })) << "the receiver never listened";

    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    const auto rist = destination("RIST", "rist://127.0.0.1:" + std::to_string(port));
    const auto copy = destination("RTMP", server.url("copy"));
    handler.setLiveInfos({rist, copy});
    std::atomic<int> pictures{0}; // each report counts the pictures of one second of stream
    handler.setLivingBitrateListen([&](int fps, double) { pictures += fps; });
    ASSERT_TRUE(handler.start());
    EXPECT_TRUE(feedUntil(handler, [&] { return pictures.load() >= 90; }));
    EXPECT_TRUE(rist->isPushing());
    EXPECT_TRUE(copy->isPushing());
    handler.stop();
    // The receiver hands on what its recovery buffer releases, then waits for a sender for good.
    waitSettled([&] { return totalSize({received}); });
    if (!receiver.kill(SIGINT, 2s))
        receiver.kill(SIGKILL);
    expectProgramme(received, 1.0);
    // The copy's packets were rescaled from MPEG-TS's 90 kHz clock to FLV's milliseconds.
    const auto files = settledRecordings(server, "copy");
    ASSERT_EQ(files.size(), 1u);
    expectProgramme(files.front(), 2.5);
    if (!HasFailure())
        fs::remove_all(dir);
}

TEST(QVStreamHandlerTest, KilledRecordingStaysPlayable)
{
    if (pravelo::test::recordHelperProgram().empty())
        GTEST_SKIP() << "the recording helper is not built";
    const fs::path dir = freshHandlerDir("killed");
    pravelo::test::Process helper;
    ASSERT_TRUE(helper.start({pravelo::test::recordHelperProgram(), dir.string()}, (dir / "helper.log").string(), true));
    std::string line, file;
    ASSERT_TRUE(helper.readLine(line, 30s));
    ASSERT_EQ(line.rfind("file ", 0), 0u) << line;
    file = line.substr(5);
    long long packets = 0;
    while (packets < 150 && helper.readLine(line, 30s))
        if (line.rfind("packets ", 0) == 0)
            packets = std::stoll(line.substr(8));
    ASSERT_GE(packets, 150);
    ASSERT_TRUE(helper.kill(SIGKILL));
    EXPECT_TRUE(WIFSIGNALED(helper.exitStatus())) << helper.exitStatus();

    const ProbeResult probe = pravelo::test::probe(file);
    ASSERT_TRUE(probe.stream("video") && probe.stream("audio"));
    EXPECT_EQ(probe.stream("video")->at("codec_name"), "h264");
    const int decoded = pravelo::test::decodedVideoFrames(file);
    // Every finished fragment decodes: at most the fragment under way (one GOP of 60 pictures) and
    // the pictures written since the last report are missing.
    EXPECT_GE(decoded, packets - 60 - 15) << "written " << packets;
    EXPECT_LE(decoded, packets + 15);
    if (!HasFailure())
        fs::remove_all(dir);
}

// The first video packet of a file: "pts_time,flags" as ffprobe prints them.
std::string firstVideoPacket(const std::string &path)
{
    return pravelo::test::runOutput({"ffprobe", "-v", "error", "-select_streams", "v", "-read_intervals", "%+#1",
                                     "-show_entries", "packet=pts_time,flags", "-of", "csv=p=0", path});
}

TEST_F(QVStreamHandlerPushTest, ALiveJobAndARecordingOfTheSameSettingsEncodeOnce)
{
    const auto pool = std::make_shared<EncoderPool>();
    const fs::path dir = freshHandlerDir("shared");
    QVStreamHandler live(QVStreamHandler::kTypeLive, pool);
    live.setVideoQuality(3, 30, "");
    live.setLiveInfos({destination("RTMP", server.url("shared"))});
    std::atomic<int> livePictures{0}, recordedPictures{0};
    live.setPacketObserver([&](const AVPacket *p) { livePictures += p->stream_index == 0; });
    ASSERT_TRUE(live.start());
    ASSERT_TRUE(feedUntil(live, [&] { return livePictures.load() >= 30; }));

    // The recording joins the running encoder; one of another quality gets its own.
    QVStreamHandler recording(QVStreamHandler::kTypeRecording, pool);
    recording.setVideoQuality(3, 30, dir.string());
    // Counted from the key picture its file begins at: the pictures the encoder showed again while
    // nothing was fed came before it.
    std::atomic<bool> begun{false};
    recording.setPacketObserver([&](const AVPacket *p) {
        begun = begun || QVEncoder::isRequestedKey(p);
        recordedPictures += begun && p->stream_index == 0;
    });
    ASSERT_TRUE(recording.start());
    EXPECT_EQ(recording.share(), live.share());
    {
        QVStreamHandler other(QVStreamHandler::kTypeRecording, pool);
        other.setVideoQuality(2, 30, dir.string());
        ASSERT_TRUE(other.start());
        EXPECT_NE(other.share(), live.share());
        EXPECT_EQ(pool->running(), 2);
        other.stop();
    }
    EXPECT_EQ(pool->running(), 1);

    // Fed once, as the studio feeds a shared encoder; the recording outlives the live push.
    ASSERT_TRUE(feedUntil(live, [&] { return recordedPictures.load() >= 45; }));
    live.stop();
    EXPECT_TRUE(recording.encoder().isRunning());
    ASSERT_TRUE(feedUntil(recording, [&] { return recordedPictures.load() >= 90; }));
    recording.stop();
    EXPECT_FALSE(recording.encoder().isRunning());

    // The file begins at a key picture at time zero and runs on without a hole where the live
    // push stopped.
    expectProgramme(recording.recordingFile(), 2.5);
    const std::string first = firstVideoPacket(recording.recordingFile());
    EXPECT_EQ(first.rfind("0.000000,K", 0), 0u) << first;
    const auto pushed = settledRecordings(server, "shared");
    ASSERT_EQ(pushed.size(), 1u);
    expectProgramme(pushed.front(), 1.0);
    fs::remove_all(dir);
}
