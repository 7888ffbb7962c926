// The pull decoder on local transport-stream files made by FFmpeg: inputs without sound or
// without pictures, failures before the stream runs, the corrupted-video gate staying deaf to
// other FFmpeg users, and pictures waiting for sound that comes in heaps. The live RIST road is tested through the stream transporter.

#include "media/pull/QVDecoder.h"
#include "support/RistTestSender.h"

#include "platform/Log.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

using namespace pravelo::media;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

fs::path workDir() { return fs::temp_directory_path() / ("pravelo-decoder-" + std::to_string(::getpid())); }

// Encodes a short test file; empty path on failure.
fs::path makeFile(const std::string &name, const std::vector<std::string> &inputAndCodec)
{
    fs::create_directories(workDir());
    const fs::path path = workDir() / name;
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    args.insert(args.end(), inputAndCodec.begin(), inputAndCodec.end());
    args.insert(args.end(), {"-f", "mpegts", path.string()});
    pravelo::test::Process ffmpeg;
    if (!ffmpeg.start(args, (workDir() / (name + ".log")).string()))
        return {};
    const int status = ffmpeg.wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : fs::path();
}

struct Seen {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> reports;
    std::vector<int> states;
    std::vector<int64_t> videoPtsMs;
    std::vector<std::pair<int, int>> sizes;
    std::vector<double> info;

    void attach(QVDecoder &decoder)
    {
        decoder.setReportCallback([this](const std::string &text, int code) {
            std::lock_guard lock(mutex);
            reports.emplace_back(text, code);
        });
        decoder.setStateCallback([this](QVConnectState state) {
            std::lock_guard lock(mutex);
            states.push_back(state);
        });
        decoder.setVideoFrameCallback([this](const AVFrame *frame, int64_t ptsMs) {
            std::lock_guard lock(mutex);
            videoPtsMs.push_back(ptsMs);
            sizes.emplace_back(frame->width, frame->height);
        });
        decoder.setStreamInfoCallback([this](double video, double rate, double audio) {
            std::lock_guard lock(mutex);
            info = {video, rate, audio};
        });
    }
    std::size_t pictures()
    {
        std::lock_guard lock(mutex);
        return videoPtsMs.size();
    }
    std::vector<int> stateList()
    {
        std::lock_guard lock(mutex);
        return states;
    }
    bool reported(const std::string &part)
    {
        std::lock_guard lock(mutex);
        for (const auto &r : reports)
            if (r.first.find(part) != std::string::npos)
                return true;
        return false;
    }
};

class DecoderOnFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        videoOnly = makeFile("video-only.ts", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2",
                                               "-c:v", "libx264", "-g", "25"});
        audioOnly = makeFile("audio-only.ts", {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-t",
                                               "1", "-c:a", "aac"});
        // Sound and pictures from 1.4 s of stream time to 17.4 s, but no key frame: the video's
        // parameter sets stay, its key-frame slices are taken out.
        keyFramesLost = makeFile("key-frames-lost.ts",
                                 {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                                  "sine=frequency=1000:sample_rate=48000", "-t", "16", "-c:v", "libx264", "-g", "25",
                                  "-bsf:v", "filter_units=remove_types=5", "-c:a", "aac"});
    }
    static void TearDownTestSuite() { fs::remove_all(workDir()); }

    // Four seconds of pictures at 30 a second and five of sound packed as FFmpeg's muxer packs it
    // by default: several AAC frames to a PES packet, sent after the pictures they go with.
    static fs::path heapedSound(const std::string &name, const std::vector<std::string> &videoCodec)
    {
        std::vector<std::string> args = {"-f", "lavfi", "-t", "4", "-i", "testsrc2=size=320x240:rate=30",
                                         "-f", "lavfi", "-t", "5", "-i", "sine=frequency=1000:sample_rate=48000",
                                         "-c:v", "libx264", "-g", "30"};
        args.insert(args.end(), videoCodec.begin(), videoCodec.end());
        args.insert(args.end(), {"-c:a", "aac"});
        return makeFile(name, args);
    }

    static inline fs::path videoOnly;
    static inline fs::path audioOnly;
    static inline fs::path keyFramesLost;
};

} // namespace

TEST(QVDecoder, RistListenersGetTheTransportStreamDemuxerAndOthersATimeout)
{
    struct Case {
        const char *url;
        bool forceMpegts;
        std::vector<std::pair<std::string, std::string>> options;
    };
    const Case cases[] = {
        {"rist://@0.0.0.0:9000", true, {{"buffer_size", "500"}}},
        {"RIST://@0.0.0.0:9000", false, {{"stimeout", "30000000"}, {"buffer_size", "500"}}},
        {"udp://@0.0.0.0:9000", false, {{"stimeout", "30000000"}, {"buffer_size", "500"}}},
    };
    for (const Case &c : cases) {
        const QVDecoder::OpenPlan plan = QVDecoder::openPlanFor(c.url);
        EXPECT_EQ(plan.forceMpegts, c.forceMpegts) << c.url;
        EXPECT_EQ(plan.options, c.options) << c.url;
    }
}

TEST(QVDecoder, FailuresBeforeTheStreamRunsAreReportedWithoutStateChanges)
{
    Seen seen;
    QVDecoder decoder;
    seen.attach(decoder);
    decoder.stop(); // never started: nothing happens, nothing is reported

    EXPECT_FALSE(decoder.init(nullptr));
    EXPECT_FALSE(decoder.init((workDir() / "does-not-exist.ts").c_str()));
    std::lock_guard lock(seen.mutex);
    ASSERT_EQ(seen.reports.size(), 2u);
    EXPECT_EQ(seen.reports[0].first, "init failed ! url is empty or decoder context is null");
    EXPECT_EQ(seen.reports[0].second, 0);
    EXPECT_NE(seen.reports[1].first.find("error_api:avformat_open_input;"), std::string::npos);
    EXPECT_EQ(seen.reports[1].second, AVERROR(ENOENT));
    EXPECT_TRUE(seen.states.empty());
    EXPECT_EQ(decoder.state(), QVConnectStateDisconnected);
}

TEST_F(DecoderOnFiles, AnInputWithoutPicturesIsRefusedWithAReport)
{
    ASSERT_FALSE(audioOnly.empty());
    Seen seen;
    QVDecoder decoder;
    seen.attach(decoder);
    EXPECT_FALSE(decoder.init(audioOnly.c_str()));
    EXPECT_TRUE(seen.reported("input has no video stream"));
    EXPECT_TRUE(seen.stateList().empty());
    std::lock_guard lock(seen.mutex);
    EXPECT_TRUE(seen.info.empty());
}

TEST_F(DecoderOnFiles, AnInputWithoutSoundPacesPicturesByItsFrameRateAndEndsAsLost)
{
    ASSERT_FALSE(videoOnly.empty());
    Seen seen;
    QVDecoder decoder;
    seen.attach(decoder);
    decoder.setDropCorruptedVideo(true);
    ASSERT_TRUE(decoder.init(videoOnly.c_str()));
    {
        std::lock_guard lock(seen.mutex);
        ASSERT_EQ(seen.info.size(), 3u);
        EXPECT_DOUBLE_EQ(seen.info[0], 1.0 / 90000);
        EXPECT_DOUBLE_EQ(seen.info[1], 25.0);
        EXPECT_DOUBLE_EQ(seen.info[2], 0.0) << "no sound: no audio time base";
        EXPECT_EQ(seen.states, std::vector<int>{QVConnectStateConnected});
    }
    EXPECT_EQ(decoder.streamParams().width, 320);
    EXPECT_EQ(decoder.streamParams().frameRate, 25);

    // Another FFmpeg user complaining all the time must not make this decoder drop packets.
    const pravelo::log::Level savedLevel = pravelo::log::level();
    pravelo::log::setLevel(pravelo::log::Level::Off);
    std::atomic<bool> noisy{true};
    std::thread otherUser([&] {
        AVCodecContext *other = avcodec_alloc_context3(nullptr);
        while (noisy.load()) {
            av_log(other, AV_LOG_WARNING, "somebody else's damaged data\n");
            av_log(nullptr, AV_LOG_ERROR, "a process-wide complaint\n");
            std::this_thread::sleep_for(200us);
        }
        avcodec_free_context(&other);
    });

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(decoder.start());
    // Up to 50 pictures, released one per turn about every 1000 / (25 + 5) ms, then the end of
    // the file counts as a lost stream.
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return seen.stateList().size() >= 3; }));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    noisy.store(false);
    otherUser.join();
    pravelo::log::setLevel(savedLevel);

    EXPECT_EQ(seen.stateList(), (std::vector<int>{QVConnectStateConnected, QVConnectStateLost,
                                                  QVConnectStateDisconnected}));
    decoder.stop();
    std::lock_guard lock(seen.mutex);
    // Of the 50, the few still inside the decoder and the filter stage at the end of the file are
    // not shown; a gate that heard the other user's complaints would have dropped nearly all.
    EXPECT_GE(seen.videoPtsMs.size(), 30u);
    for (std::size_t i = 1; i < seen.videoPtsMs.size(); ++i)
        EXPECT_GT(seen.videoPtsMs[i], seen.videoPtsMs[i - 1]);
    for (const auto &size : seen.sizes)
        EXPECT_EQ(size, (std::pair<int, int>{320, 240}));
    // Paced, not as fast as the file reads: about 33 ms a picture (loose bounds).
    EXPECT_GT(elapsed, 1000ms);
}

TEST_F(DecoderOnFiles, AnEndedStreamCanBeReopenedFromItsLastUrl)
{
    ASSERT_FALSE(videoOnly.empty());
    Seen seen;
    QVDecoder decoder;
    seen.attach(decoder);
    EXPECT_FALSE(decoder.reStartInternal()) << "no URL yet: nothing to reopen";
    ASSERT_TRUE(decoder.init(videoOnly.c_str()));
    EXPECT_FALSE(decoder.reStartInternal()) << "still connected";
    ASSERT_TRUE(decoder.start());
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return seen.stateList().size() >= 3; }));
    const std::size_t firstRun = seen.pictures();

    EXPECT_EQ(decoder.url(), videoOnly.string());
    ASSERT_TRUE(decoder.reStartInternal());
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return seen.stateList().size() >= 6; }));
    decoder.stop();
    EXPECT_EQ(seen.stateList(), (std::vector<int>{0, 3, 1, 0, 3, 1}));
    EXPECT_GE(seen.pictures(), firstRun + 30);
    EXPECT_TRUE(seen.reported("pull stream automatically reconnect successfully..."));
}

TEST_F(DecoderOnFiles, AStreamWithoutADecodableKeyFrameForLongerThanTheWatchdogEndsAsLost)
{
    ASSERT_FALSE(keyFramesLost.empty());
    Seen seen;
    std::vector<int64_t> soundMs;
    QVDecoder decoder;
    seen.attach(decoder);
    decoder.setAudioFrameCallback([&](const AVFrame *, int64_t ptsMs) {
        std::lock_guard lock(seen.mutex);
        soundMs.push_back(ptsMs);
    });
    decoder.setDropCorruptedVideo(true);
    const pravelo::log::Level savedLevel = pravelo::log::level();
    pravelo::log::setLevel(pravelo::log::Level::Off);
    ASSERT_TRUE(decoder.init(keyFramesLost.c_str()));
    ASSERT_TRUE(decoder.start());
    EXPECT_TRUE(pravelo::test::waitUntil([&] { return seen.stateList().size() >= 3; }));
    decoder.stop();
    pravelo::log::setLevel(savedLevel);

    EXPECT_EQ(seen.stateList(), (std::vector<int>{QVConnectStateConnected, QVConnectStateLost,
                                                  QVConnectStateDisconnected}));
    EXPECT_TRUE(seen.reported("no decodable key frame within the watchdog..."));
    std::lock_guard lock(seen.mutex);
    EXPECT_TRUE(seen.videoPtsMs.empty());
    ASSERT_FALSE(soundMs.empty());
    // Sound flows (damaged video never stops it) until the watchdog's length of video packets
    // without a key frame has passed, not to the end of the file.
    EXPECT_GT(soundMs.back(), 10000);
    EXPECT_LT(soundMs.back(), 14000);
}

TEST_F(DecoderOnFiles, PicturesWaitingForHeapedSoundWaitCompressedAndAllComeInOrderAfterTheirSound)
{
    struct Case {
        const char *name;
        std::vector<std::string> videoCodec;
        std::size_t fewestPictures; // of 120: a decoder that reorders keeps its last few
    };
    const Case cases[] = {
        {"pictures in order", {"-bf", "0"}, 120},
        {"pictures reordered", {"-bf", "2"}, 117},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = heapedSound(std::string("heaped-") + c.videoCodec.back() + ".ts", c.videoCodec);
        ASSERT_FALSE(file.empty());
        Seen seen;
        QVDecoder decoder;
        seen.attach(decoder);
        std::optional<int64_t> soundEndMs;
        std::vector<int64_t> aheadOfSound;
        decoder.setAudioFrameCallback([&](const AVFrame *frame, int64_t ptsMs) {
            std::lock_guard lock(seen.mutex);
            soundEndMs = ptsMs + int64_t{frame->nb_samples} * 1000 / frame->sample_rate;
        });
        decoder.setVideoFrameCallback([&](const AVFrame *, int64_t ptsMs) {
            std::lock_guard lock(seen.mutex);
            seen.videoPtsMs.push_back(ptsMs);
            // Before the first sound the pictures go on without it (nothing to wait for).
            if (soundEndMs && ptsMs > *soundEndMs + 30)
                aheadOfSound.push_back(ptsMs);
        });
        ASSERT_TRUE(decoder.init(file.c_str()));
        ASSERT_TRUE(decoder.start());
        EXPECT_TRUE(pravelo::test::waitUntil([&] { return seen.stateList().size() >= 3; })) << "the file's end";
        decoder.stop();

        std::lock_guard lock(seen.mutex);
        EXPECT_GE(seen.videoPtsMs.size(), c.fewestPictures);
        for (std::size_t i = 1; i < seen.videoPtsMs.size(); ++i)
            EXPECT_GT(seen.videoPtsMs[i], seen.videoPtsMs[i - 1]);
        EXPECT_TRUE(aheadOfSound.empty()) << aheadOfSound.size() << " pictures before their sound, the first at "
                                          << aheadOfSound.front() << " ms";
        // The sound trails its pictures by several of them; only a couple wait decoded.
        EXPECT_LE(decoder.mostDecodedWaiting(), PacketsAwaitingSound::kDecodedAhead + 1);
    }
}
