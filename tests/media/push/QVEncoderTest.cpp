#include "media/push/MuxerOutput.h"
#include "media/push/QVEncoder.h"
#include "support/FaultyServer.h"
#include "support/LipSync.h"
#include "support/LogFile.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

using namespace pravelo::media;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using pravelo::test::FaultyServer;

namespace {

// What an encoder reported: error texts and codes, and its states in order.
class EncoderRecorder {
public:
    explicit EncoderRecorder(QVEncoder &encoder)
    {
        encoder.setErrorCallback([this](const std::string &text, int code) {
            std::lock_guard lock(mutex_);
            reports_.emplace_back(text, code);
        });
        encoder.setStateCallback([this](QVConnectState state) {
            std::lock_guard lock(mutex_);
            states_.push_back(state);
            cv_.notify_all();
        });
    }
    // Reports naming errorApi (optionally with this code).
    int count(const std::string &errorApi, std::optional<int> code = std::nullopt)
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(reports_.begin(), reports_.end(), [&](const auto &r) {
            return r.first.find("error_api:" + errorApi + ";") != std::string::npos && (!code || r.second == *code);
        }));
    }
    std::vector<int> codes(const std::string &errorApi)
    {
        std::lock_guard lock(mutex_);
        std::vector<int> out;
        for (const auto &r : reports_)
            if (r.first.find("error_api:" + errorApi + ";") != std::string::npos)
                out.push_back(r.second);
        return out;
    }
    bool waitStates(const std::vector<QVConnectState> &expected, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return states_ == expected; });
    }
    std::vector<QVConnectState> states()
    {
        std::lock_guard lock(mutex_);
        return states_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::pair<std::string, int>> reports_;
    std::vector<QVConnectState> states_;
};

QVEncoderParamContext smallParams()
{
    QVEncoderParamContext params;
    params.inWidth = 640;
    params.inHeight = 360;
    params.fps = 30;
    params.resolution = 4; // 640 x 360
    return params;
}

fs::path freshEncoderDir(const std::string &name)
{
    const fs::path dir = fs::temp_directory_path() / ("pravelo-enc-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Feeds an encoder in real time.
std::unique_ptr<pravelo::test::RealTimeFeeder> feed(QVEncoder &encoder, bool noise = false)
{
    auto feeder = std::make_unique<pravelo::test::RealTimeFeeder>(
        640, 360, 30, [&encoder](const AVFrame *f) { encoder.enqueueVideoFrame(av_frame_clone(f)); },
        [&encoder](const AVFrame *f) { encoder.enqueueAudioFrame(av_frame_clone(f)); }, 0, noise);
    feeder->start();
    return feeder;
}

// Feeds `pictures` pictures in real time, made before the start so that a sanitizer's build keeps
// the rate, with the sound `sound` takes (all of it goes to the encoder when it is empty), then
// stops the encoder.
void feedThenStop(QVEncoder &encoder, int64_t pictures, pravelo::test::RealTimeFeeder::SoundSink sound = {})
{
    if (!sound)
        sound = [&encoder](const AVFrame *f) { encoder.enqueueAudioFrame(av_frame_clone(f)); };
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&encoder](const AVFrame *f) { encoder.enqueueVideoFrame(av_frame_clone(f)); },
        std::move(sound), pictures);
    feeder.cyclePictures(8);
    feeder.start();
    while (!feeder.finished())
        std::this_thread::sleep_for(20ms);
    encoder.stop();
}

} // namespace

TEST(QVEncoderTest, ContainerFollowsTheUrlOrTheFileName)
{
    const fs::path dir = freshEncoderDir("container");
    struct Case {
        std::string url;
        int outputType;
        const char *format;
    };
    const Case cases[] = {
        {"rist://127.0.0.1:9000", QVEncoder::kOutputPush, "mpegts"},
        {"RIST://127.0.0.1:9000", QVEncoder::kOutputPush, "flv"},
        {"rtmp://127.0.0.1/live/a", QVEncoder::kOutputPush, "flv"},
        {(dir / "a.mp4").string(), QVEncoder::kOutputRecording, "mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        QVEncoder encoder;
        ASSERT_TRUE(encoder.init(c.url, smallParams(), c.outputType));
        EXPECT_STREQ(encoder.formatContext()->oformat->name, c.format);
        ASSERT_EQ(encoder.formatContext()->nb_streams, 2u);
        EXPECT_EQ(encoder.formatContext()->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(encoder.formatContext()->streams[1]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    }
    fs::remove_all(dir);
}

TEST(QVEncoderTest, OutputsOpenOnlyTheirOwnProtocols)
{
    const struct {
        const char *url;
        const char *whitelist;
    } cases[] = {
        {"rtmp://127.0.0.1/live/a", "rtmp,rtmps,tcp,tls"},
        {"RTMPS://127.0.0.1/live/a", "rtmp,rtmps,tcp,tls"},
        {"rist://127.0.0.1:9000", "rist,udp"},
        {"tcp://127.0.0.1:9000", "tcp"},
        {"/tmp/rec/a.mp4", "file"},
        {"/tmp/odd:name.mp4", "file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MuxerOutput::protocolWhitelistFor(c.url), c.whitelist) << c.url;
}

TEST(QVEncoderTest, EncodersFollowTheResolutionIndexAndCaps)
{
    QVEncoderParamContext params = smallParams();
    params.resolution = 2;
    QVEncoder encoder;
    ASSERT_TRUE(encoder.init("rtmp://127.0.0.1/live/a", params, QVEncoder::kOutputPush));
    const AVCodecContext *video = encoder.videoCodecContext();
    EXPECT_EQ(video->width, 1280);
    EXPECT_EQ(video->height, 720);
    EXPECT_EQ(video->pix_fmt, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video->time_base.num, 1);
    EXPECT_EQ(video->time_base.den, 30);
    EXPECT_EQ(video->gop_size, 60);
    uint8_t *preset = nullptr;
    ASSERT_GE(av_opt_get(video->priv_data, "preset", 0, &preset), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(preset), "faster");
    av_free(preset);
    EXPECT_EQ(encoder.audioCodecContext()->bit_rate, 128000);
    EXPECT_EQ(encoder.audioCodecContext()->sample_rate, 44100);
    EXPECT_EQ(encoder.resolutionSize(3), (std::pair<int, int>{864, 486}));
    EXPECT_EQ(encoder.resolutionSize(9), (std::pair<int, int>{0, 0}));

    // A rate cap replaces the index-0 options.
    params.resolution = 0;
    params.maxVideoBitrate = 2500;
    QVEncoder capped;
    ASSERT_TRUE(capped.init("rtmp://127.0.0.1/live/a", params, QVEncoder::kOutputPush));
    EXPECT_EQ(capped.videoCodecContext()->rc_max_rate, 2500000);
    EXPECT_EQ(capped.videoCodecContext()->rc_buffer_size, 5000000);
}

TEST(QVEncoderTest, StartIsRefusedUnlessTheLastInitSucceeded)
{
    QVEncoder fresh;
    EXPECT_FALSE(fresh.start());
    EXPECT_EQ(fresh.state(), QVConnectStateDisconnected);

    QVEncoder encoder;
    EncoderRecorder recorder(encoder);
    QVEncoderParamContext params = smallParams();
    params.resolution = 7; // 0 x 0: the video encoder cannot open
    EXPECT_FALSE(encoder.init("rtmp://127.0.0.1/live/a", params, QVEncoder::kOutputPush));
    EXPECT_EQ(recorder.count("avcodec_open2"), 1);
    EXPECT_FALSE(encoder.start());
    EXPECT_FALSE(encoder.isRunning());
    EXPECT_TRUE(recorder.states().empty());
}

TEST(QVEncoderTest, RecordsPicturesAndConvertedSoundAndDropsUnusableSound)
{
    const fs::path dir = freshEncoderDir("record");
    const std::string file = (dir / "rec.mp4").string();
    QVEncoder encoder;
    EncoderRecorder recorder(encoder);
    ASSERT_TRUE(encoder.init(file, smallParams(), QVEncoder::kOutputRecording));
    ASSERT_TRUE(encoder.start());
    EXPECT_EQ(encoder.state(), QVConnectStateConnected);

    // Pictures in real time; the sound comes as 48 kHz mono float, which the encoder converts.
    std::atomic<int64_t> fedSamples{0};
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { encoder.enqueueVideoFrame(av_frame_clone(f)); },
        [&, fed = int64_t{0}](const AVFrame *f) mutable {
            const int samples = f->nb_samples * 48000 / 44100;
            pravelo::media::AVFramePtr mono = pravelo::media::makeFrame();
            mono->format = AV_SAMPLE_FMT_FLTP;
            mono->sample_rate = 48000;
            mono->nb_samples = samples;
            av_channel_layout_default(&mono->ch_layout, 1);
            ASSERT_GE(av_frame_get_buffer(mono.get(), 0), 0);
            auto *out = reinterpret_cast<float *>(mono->data[0]);
            for (int i = 0; i < samples; ++i)
                out[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(fed + i) / 48000));
            fed += samples;
            fedSamples = fed;
            encoder.enqueueAudioFrame(mono.release());
        },
        60);
    feeder.start();
    while (!feeder.finished())
        std::this_thread::sleep_for(20ms);
    // Unusable sound: a buffer shorter than its samples claim, and a rate of 0. Dropped, reported once
    // per run of bad frames, and never read. Sent after the feeder's last frame, so no good frame
    // splits the run.
    for (int i = 0; i < 3; ++i) {
        pravelo::media::AVFramePtr liar = pravelo::test::tone(64, 0);
        liar->nb_samples = 4096;
        encoder.enqueueAudioFrame(liar.release());
    }
    pravelo::media::AVFramePtr noRate = pravelo::test::tone(256, 0);
    noRate->sample_rate = 0;
    encoder.enqueueAudioFrame(noRate.release());
    EXPECT_EQ(recorder.count("enqueueAudioFrame", AVERROR(EINVAL)), 1);
    encoder.stop();
    EXPECT_EQ(recorder.states(), (std::vector<QVConnectState>{QVConnectStateConnected, QVConnectStateDisconnected}));
    EXPECT_FALSE(encoder.isRunning());

    const pravelo::test::ProbeResult probe = pravelo::test::probe(file);
    const auto *video = probe.stream("video");
    const auto *audio = probe.stream("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->at("codec_name"), "h264");
    EXPECT_EQ(video->at("width"), "640");
    EXPECT_EQ(video->at("height"), "360");
    EXPECT_EQ(audio->at("codec_name"), "aac");
    EXPECT_EQ(audio->at("sample_rate"), "44100");
    EXPECT_EQ(audio->at("channels"), "2");
    EXPECT_GE(probe.videoTimes.size(), 50u);
    // All the sound fed is in the file: the encoder's frames held back at the stop are written
    // too. The end may fall short by a last partial frame and by what the 48 to 44.1 kHz
    // conversion still holds in its filter when the stop comes (a few milliseconds; how much
    // depends on how the fed chunks fell).
    const double fileSoundSeconds = double(probe.audioTimes.size()) * 1024.0 / 44100.0;
    EXPECT_GE(fileSoundSeconds, double(fedSamples.load()) / 48000.0 - 2 * 1024.0 / 44100.0);
    // Continuous: no step of two frames or more (the MP4 muxer may shift the first one by the
    // AAC priming delay), except where the worker stalled for longer than the pacing lets the
    // pictures fall behind (a busy machine): there the missed slots are left out.
    EXPECT_LT(pravelo::test::ProbeResult::largestStepBelow(probe.videoTimes,
                                                           pravelo::media::EncoderPacing::kMaxPictureLagSeconds),
              0.066);
    // The converted tone is there, not silence.
    const std::string volume =
        pravelo::test::runOutput({"sh", "-c", "ffmpeg -hide_banner -nostats -i '" + file +
                                                  "' -af volumedetect -f null - 2>&1 | grep mean_volume"});
    const auto at = volume.find("mean_volume:");
    ASSERT_NE(at, std::string::npos) << volume;
    EXPECT_GT(std::stod(volume.substr(at + 12)), -30.0) << volume;
    if (!HasFailure())
        fs::remove_all(dir);
}

// A worker held up for longer than a second (a machine that cannot keep up) while the pictures
// keep coming: the pictures that waited through it (the last 11 of it, the queue's room) and those
// after keep the slots of their moment, the slots before them are left out, so the stream's time
// line keeps the wall clock, and the encoder says once that it fell behind. What the stall left
// out is judged against the pictures fed while it lasted: the oldest one still waiting came at
// least that many pictures, less the queue's room, after the last slot encoded before it. (The
// pictures are made before the start: a sanitizer's build makes them slower than real time, and a
// camera that slow leaves nothing to leave out.)
TEST(QVEncoderTest, AStalledWorkerLeavesTheMissedSlotsOutAndSaysSoOnce)
{
    QVEncoder encoder;
    std::atomic<int> behind{0};
    encoder.setBehindCallback([&] { ++behind; });
    std::atomic<bool> stalling{false};
    std::atomic<int> fedDuringStall{0};
    std::mutex mutex;
    std::vector<int64_t> videoPts;
    std::chrono::steady_clock::time_point firstPicture; // when the first picture came out
    encoder.setPacketCallback([&](const AVPacket *packet) {
        if (packet->stream_index != 0)
            return;
        std::lock_guard lock(mutex);
        if (videoPts.empty())
            firstPicture = std::chrono::steady_clock::now();
        videoPts.push_back(packet->pts);
        if (videoPts.size() != 15)
            return;
        // The stall, on the worker: 1.8 s, and on a machine too busy to feed 30 pictures a second
        // until 45 have come meanwhile; then until the compositor has handed them all on.
        stalling = true;
        std::this_thread::sleep_for(1800ms);
        pravelo::test::waitUntil([&] { return fedDuringStall.load() >= 45; });
        pravelo::test::waitUntil([&] { return encoder.picturesToCompose() == 0; });
        stalling = false;
    });
    ASSERT_TRUE(encoder.init("", smallParams(), QVEncoder::kOutputPackets));
    ASSERT_TRUE(encoder.start());
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30,
        [&](const AVFrame *f) {
            encoder.enqueueVideoFrame(av_frame_clone(f));
            if (stalling)
                ++fedDuringStall;
        },
        [&](const AVFrame *f) { encoder.enqueueAudioFrame(av_frame_clone(f)); }, 120);
    feeder.cyclePictures(8);
    feeder.start();
    while (!feeder.finished())
        std::this_thread::sleep_for(20ms);
    const auto finished = std::chrono::steady_clock::now();
    encoder.stop();

    std::lock_guard lock(mutex);
    ASSERT_GT(videoPts.size(), 30u);
    const double wallSeconds = std::chrono::duration<double>(finished - firstPicture).count();
    ASSERT_GE(fedDuringStall.load(), 45) << "the feeder stopped before the stall ended";
    int64_t longestStep = 0;
    for (size_t i = 1; i < videoPts.size(); ++i)
        longestStep = std::max(longestStep, videoPts[i] - videoPts[i - 1]);
    EXPECT_GE(longestStep, fedDuringStall.load() - QVEncoder::kMaxQueuedPictures - 3)
        << "the stall's slots before what waited are left out (1/30 s each)";
    // The time line spans the wall time since the first picture, not that less the stall (a stop
    // drains a few pictures more).
    EXPECT_NEAR(static_cast<double>(videoPts.back()) / 30.0, wallSeconds, 0.5);
    EXPECT_EQ(behind.load(), 1);
}

// A worker slower than the pictures (writing each picture's packet takes 45 ms, against a slot of
// 33 ms) always finds a picture waiting; the sound still goes out beside the pictures, so a viewer
// or a receiver that looks at the first second of the stream finds both tracks. (The pictures used
// to go whenever one waited: no sound was encoded until the stop, and a receiver probing the
// stream's start found no sound track.)
TEST(QVEncoderTest, AWorkerSlowerThanThePicturesStillSendsTheSoundBesideThem)
{
    QVEncoder encoder;
    std::mutex mutex;
    std::vector<std::pair<int, double>> packets; // stream and seconds, in the order they came out
    encoder.setPacketCallback([&](const AVPacket *packet) {
        {
            std::lock_guard lock(mutex);
            packets.emplace_back(packet->stream_index, static_cast<double>(packet->pts) * av_q2d(packet->time_base));
        }
        if (packet->stream_index == 0)
            std::this_thread::sleep_for(45ms);
    });
    ASSERT_TRUE(encoder.init("", smallParams(), QVEncoder::kOutputPackets));
    ASSERT_TRUE(encoder.start());
    feedThenStop(encoder, 90);

    std::lock_guard lock(mutex);
    // Before the pictures' time line passes its first second, sound has gone out beside them (with
    // the fault none went out until the stop). How much depends on how fast the feeder and the
    // worker run, which a busy machine decides: only that some did is asserted.
    double soundBefore = 0.0;
    double pictureEnd = 0.0, soundEnd = 0.0;
    bool secondPassed = false;
    for (const auto &[stream, seconds] : packets) {
        secondPassed = secondPassed || (stream == 0 && seconds >= 1.0);
        if (stream == 1 && !secondPassed)
            soundBefore = std::max(soundBefore, seconds);
        (stream == 0 ? pictureEnd : soundEnd) = std::max(stream == 0 ? pictureEnd : soundEnd, seconds);
    }
    ASSERT_TRUE(secondPassed);
    EXPECT_GT(soundBefore, 0.0);
    EXPECT_NEAR(soundEnd, pictureEnd, 0.3) << "the sound runs as long as the pictures";
}

// The camera's sound stops 0.4 s before its pictures do (held up on a busy machine, or cut off
// upstream) and the output stops before the encoder's lag allowance would lay silence for it: the
// sound track still ends with the pictures, as players and editors expect of a recording.
TEST(QVEncoderTest, TheSoundEndsWithThePicturesWhenItsLastPartNeverCame)
{
    QVEncoder encoder;
    std::mutex mutex;
    double pictureEnd = 0.0, soundEnd = 0.0;
    encoder.setPacketCallback([&](const AVPacket *packet) {
        // A picture lasts its slot (the packets carry no duration); a sound packet its samples.
        std::lock_guard lock(mutex);
        const double tick = av_q2d(packet->time_base);
        if (packet->stream_index == 0)
            pictureEnd = std::max(pictureEnd, static_cast<double>(packet->pts) * tick + 1.0 / 30);
        else
            soundEnd = std::max(soundEnd, static_cast<double>(packet->pts + packet->duration) * tick);
    });
    ASSERT_TRUE(encoder.init("", smallParams(), QVEncoder::kOutputPackets));
    ASSERT_TRUE(encoder.start());
    int64_t fedSamples = 0;
    feedThenStop(encoder, 60, [&](const AVFrame *f) {
        if (fedSamples < 44100 * 16 / 10)
            encoder.enqueueAudioFrame(av_frame_clone(f));
        fedSamples += f->nb_samples;
    });

    std::lock_guard lock(mutex);
    ASSERT_GT(pictureEnd, 1.5);
    const double chunk = 1024.0 / 44100.0;
    EXPECT_GE(soundEnd, pictureEnd - chunk);
    EXPECT_LE(soundEnd, pictureEnd + chunk);
}

namespace {

// The sync marks a file's lip sync is read from: pictures white for the first tenth of every
// second and dark otherwise, and sound that beeps at the same moments.
pravelo::media::AVFramePtr markPicture(bool white)
{
    pravelo::media::AVFramePtr frame = pravelo::test::picture(640, 360, 0);
    for (int y = 0; y < 360; ++y)
        std::memset(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], white ? 235 : 16, 640);
    return frame;
}

pravelo::media::AVFramePtr markSound(int64_t firstSample, int samples)
{
    pravelo::media::AVFramePtr frame = pravelo::test::tone(samples, firstSample);
    auto *out = reinterpret_cast<int16_t *>(frame->data[0]);
    for (int i = 0; i < samples; ++i) {
        const int64_t at = (firstSample + i) % 44100;
        if (firstSample + i < 0 || at < 0 || at >= 4410)
            out[2 * i] = out[2 * i + 1] = 0;
    }
    return frame;
}

} // namespace

TEST(QVEncoderTest, SoundThatCameInAHeapBeforeThePicturesDoesNotTrailThem)
{
    // The hub hands the sound beside its pictures; 0.7 s of it waited upstream and reaches the
    // encoder all at once before the first picture. Counted from there, every later beep would
    // land 0.7 s after its flash for the rest of the file.
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer this test's own feed falls behind real time, and the encoder's repeats
    // of late pictures then move the pictures against the sound: what is measured is the feed.
    GTEST_SKIP() << "the feed cannot keep real time under ThreadSanitizer";
#endif
    const fs::path dir = freshEncoderDir("lipsync");
    const std::string file = (dir / "rec.mp4").string();
    QVEncoder encoder;
    ASSERT_TRUE(encoder.init(file, smallParams(), QVEncoder::kOutputRecording));
    ASSERT_TRUE(encoder.start());
    constexpr int64_t kHeapSamples = 44100 * 7 / 10;
    encoder.enqueueAudioFrame(markSound(-kHeapSamples, static_cast<int>(kHeapSamples)).release());
    const pravelo::media::AVFramePtr white = markPicture(true), dark = markPicture(false);
    const auto begin = std::chrono::steady_clock::now();
    int64_t samplesFed = 0;
    // Five flashes: a busy machine's worker may let one go from its full queue, and three must stay
    // after the first.
    for (int i = 0; i < 5 * 30; ++i) {
        std::this_thread::sleep_until(begin + std::chrono::microseconds(i * 1'000'000 / 30));
        encoder.enqueueVideoFrame(av_frame_clone(i % 30 < 3 ? white.get() : dark.get()));
        const int64_t due = (i + 1) * 44100 / 30;
        encoder.enqueueAudioFrame(markSound(samplesFed, static_cast<int>(due - samplesFed)).release());
        samplesFed = due;
    }
    encoder.stop();

    // The first second may still carry the heap; from the next flash on each beep sits at its flash,
    // within the picture and the chunk of sound the trim leaves (a viewer notices from 125 ms).
    const pravelo::test::LipSync sync = pravelo::test::lipSync(file);
    ASSERT_GE(sync.offsetsMs.size(), 3u) << sync.flashes << " flashes, " << sync.beeps << " beeps";
    for (auto offset = sync.offsetsMs.end() - 3; offset != sync.offsetsMs.end(); ++offset)
        EXPECT_NEAR(*offset, 0.0, 80.0) << "sound minus picture, ms";
    fs::remove_all(dir);
}

// A camera's sound, time-stamped like its pictures, reaches the encoder in heaps (several AAC
// frames to a PES packet) some way after or before the pictures of its moment, as cameras pack
// their streams: each beep lands at its flash all the same, by the time stamps.
TEST(EncoderSoundPlacement, SoundTakesItsPlaceBesideItsPicturesByTheirTimeStamps)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the feed cannot keep real time under ThreadSanitizer";
#endif
    struct Case {
        const char *name;
        double soundLagSeconds; // when a heap of sound arrives, after its last sample's picture
        int heapSamples;
    };
    const Case cases[] = {
        {"heaps of eight AAC frames, 0.3 s after their pictures", 0.3, 8 * 1024},
        {"one AAC frame at a time, beside its pictures", 0.0, 1024},
        {"heaps of four AAC frames, 0.2 s before their pictures", -0.2, 4 * 1024},
    };
    constexpr int kPictures = 5 * 30;
    constexpr int64_t kStartTicks = 10 * 90'000; // the camera's clock at the first picture
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = freshEncoderDir("placed");
        const std::string file = (dir / "rec.mp4").string();
        QVEncoder encoder;
        ASSERT_TRUE(encoder.init(file, smallParams(), QVEncoder::kOutputRecording));
        ASSERT_TRUE(encoder.start());
        const pravelo::media::AVFramePtr white = markPicture(true), dark = markPicture(false);
        // What happens when, in seconds from the first picture: a picture, or a heap of sound.
        struct Event {
            double at;
            int picture; // -1: a heap of sound
            int64_t firstSample;
        };
        std::vector<Event> events;
        for (int i = 0; i < kPictures; ++i)
            events.push_back({i / 30.0, i, 0});
        const int64_t totalSamples = int64_t{kPictures} * 44100 / 30;
        for (int64_t first = 0; first < totalSamples; first += c.heapSamples)
            events.push_back({std::max(0.0, static_cast<double>(first + c.heapSamples) / 44100 + c.soundLagSeconds), -1, first});
        std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
        const auto begin = std::chrono::steady_clock::now();
        for (const Event &event : events) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(static_cast<int64_t>(event.at * 1e6)));
            if (event.picture >= 0) {
                AVFrame *picture = av_frame_clone(event.picture % 30 < 3 ? white.get() : dark.get());
                picture->pts = kStartTicks + int64_t{event.picture} * 3000;
                picture->time_base = AVRational{1, 90'000};
                encoder.enqueueVideoFrame(picture);
            } else {
                const int samples = static_cast<int>(std::min<int64_t>(c.heapSamples, totalSamples - event.firstSample));
                pravelo::media::AVFramePtr sound = markSound(event.firstSample, samples);
                sound->pts = kStartTicks + event.firstSample * 90'000 / 44100;
                sound->time_base = AVRational{1, 90'000};
                encoder.enqueueAudioFrame(sound.release());
            }
        }
        encoder.stop();

        // Every flash after the first second, heard with it within a frame and a half.
        const pravelo::test::LipSync sync = pravelo::test::lipSync(file);
        ASSERT_GE(sync.offsetsMs.size(), 3u) << sync.flashes << " flashes, " << sync.beeps << " beeps";
        for (auto offset = sync.offsetsMs.begin() + 1; offset != sync.offsetsMs.end(); ++offset)
            EXPECT_NEAR(*offset, 0.0, 45.0) << "sound minus picture, ms, flash " << (offset - sync.offsetsMs.begin());
        fs::remove_all(dir);
    }
}

// A job that begins while the hub lets out sound of the moments just before its first picture: that
// sound has no place in the stream and is left out, and the log does not count it as sound that
// came late for its place (a fault the logs and the benches look for).
TEST(EncoderSoundPlacement, SoundFromBeforeTheFirstPictureIsLeftOutNotCountedAsLate)
{
    pravelo::test::LogFile log;
    const fs::path dir = freshEncoderDir("before");
    const std::string file = (dir / "rec.mp4").string();
    QVEncoder encoder;
    ASSERT_TRUE(encoder.init(file, smallParams(), QVEncoder::kOutputRecording));
    ASSERT_TRUE(encoder.start());
    constexpr int64_t kStartTicks = 10 * 90'000; // the camera's clock at the first picture
    constexpr int kEarlySamples = 16 * 1024;      // about 0.37 s before it
    const auto sendSound = [&](int64_t firstSample, int samples) {
        pravelo::media::AVFramePtr sound = markSound(firstSample + kEarlySamples, samples);
        sound->pts = kStartTicks + firstSample * 90'000 / 44100;
        sound->time_base = AVRational{1, 90'000};
        encoder.enqueueAudioFrame(sound.release());
    };
    sendSound(-kEarlySamples, kEarlySamples);
    const pravelo::media::AVFramePtr dark = markPicture(false);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_until(begin + std::chrono::microseconds(i * 1'000'000 / 30));
        AVFrame *picture = av_frame_clone(dark.get());
        picture->pts = kStartTicks + int64_t{i} * 3000;
        picture->time_base = AVRational{1, 90'000};
        encoder.enqueueVideoFrame(picture);
        sendSound(int64_t{i} * 1470, 1470);
    }
    encoder.stop();
    EXPECT_EQ(log.count("from before the stream's first picture left out"), 1) << log.text();
    // A busy machine may still let a chunk or two go for jitter, never the early sound's 0.37 s.
    const std::string text = log.text();
    const std::regex late("QVEncoder: ([0-9]+) ms of sound let go");
    double lateMs = 0.0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), late); it != std::sregex_iterator(); ++it)
        lateMs += std::stod((*it)[1]);
    EXPECT_LT(lateMs, 150.0) << text;
    fs::remove_all(dir);
}

namespace {

// Each decoded picture of a file: the index stamped into it and the Cb and Cr at its centre.
struct SeenPicture {
    int64_t index;
    int cb, cr;
};

std::vector<SeenPicture> picturesIn(const std::string &path, int width, int height)
{
    const std::string raw = path + ".yuv";
    const auto run = pravelo::test::runWithInput(
        {"ffmpeg", "-v", "error", "-y", "-i", path, "-pix_fmt", "yuv420p", "-f", "rawvideo", raw}, "/dev/null");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t luma = size_t(width) * size_t(height), chroma = luma / 4;
    const size_t centre = size_t(height / 4) * size_t(width / 2) + size_t(width / 4);
    std::vector<SeenPicture> seen;
    for (size_t at = 0; at + luma + 2 * chroma <= bytes.size(); at += luma + 2 * chroma) {
        const auto *picture = reinterpret_cast<const uint8_t *>(bytes.data() + at);
        seen.push_back({pravelo::test::readIndexBlocks(picture, width), picture[luma + centre],
                        picture[luma + chroma + centre]});
    }
    return seen;
}

} // namespace

TEST(QVEncoderTest, PicturesReachTheFileAsFedWithOrWithoutScaling)
{
    // A picture of the output's size goes to the codec as it is; any other size through the scaler.
    for (const auto &[inWidth, inHeight] : {std::pair{640, 360}, std::pair{960, 540}}) {
        SCOPED_TRACE(inWidth);
        const fs::path dir = freshEncoderDir("as-fed");
        const std::string file = (dir / "rec.mp4").string();
        QVEncoder encoder;
        QVEncoderParamContext params = smallParams();
        params.inWidth = inWidth;
        params.inHeight = inHeight;
        params.audioEnable = false;
        ASSERT_TRUE(encoder.init(file, params, QVEncoder::kOutputRecording));
        // The whole picture, not the output-sized corner that init sets as the cut-out.
        encoder.setCrop({0, 0}, {inWidth, inHeight});
        ASSERT_TRUE(encoder.start());
        constexpr int64_t kPictures = 40;
        for (int64_t index = 1; index <= kPictures; ++index) {
            pravelo::media::AVFramePtr picture = pravelo::test::picture(inWidth, inHeight, index);
            pravelo::test::stampIndexBlocks(picture.get(), index);
            encoder.enqueueVideoFrame(picture.release());
            std::this_thread::sleep_for(33ms);
        }
        encoder.stop();

        const std::vector<SeenPicture> seen = picturesIn(file, 640, 360);
        ASSERT_FALSE(seen.empty());
        std::set<int64_t> distinct;
        int64_t previous = 0;
        for (const SeenPicture &picture : seen) {
            // Only fed pictures, in the order fed (the last one may repeat), each with its own colour.
            ASSERT_GE(picture.index, previous);
            ASSERT_LE(picture.index, kPictures);
            EXPECT_NEAR(picture.cb, 64 + (picture.index * 3) % 128, 3) << picture.index;
            EXPECT_NEAR(picture.cr, 64 + (picture.index * 5) % 128, 3) << picture.index;
            previous = picture.index;
            distinct.insert(picture.index);
        }
        EXPECT_EQ(seen.back().index, kPictures);
        EXPECT_GE(distinct.size(), size_t(kPictures / 2));
        if (!HasFailure())
            fs::remove_all(dir);
    }
}

TEST(QVEncoderTest, SharedPicturesOfTheOutputSizeAreEncodedWithoutACopy)
{
    // The programme picture is shared by the jobs that take it: the encoder holds a reference while
    // it waits and the codec reads the very same block, with no copy on the way.
    QVEncoder encoder;
    QVEncoderParamContext params = smallParams();
    params.audioEnable = false;
    ASSERT_TRUE(encoder.init({}, params, QVEncoder::kOutputPackets));
    std::mutex mutex;
    std::vector<const uint8_t *> encoded;
    encoder.setFrameCallback([&](const AVFrame *input) {
        std::lock_guard lock(mutex);
        encoded.push_back(input->data[0]);
    });
    ASSERT_TRUE(encoder.start());
    // Every picture stays held here, so no copy can land on a block that was given and freed.
    std::vector<pravelo::media::AVFramePtr> given;
    for (int64_t index = 1; index <= 20; ++index) {
        given.push_back(pravelo::test::picture(640, 360, index));
        encoder.enqueueVideoFrame(av_frame_clone(given.back().get()));
        std::this_thread::sleep_for(33ms);
    }
    encoder.stop();
    encoder.clearFrameCallback();
    std::set<const uint8_t *> blocks;
    for (const auto &picture : given) {
        blocks.insert(picture->data[0]);
        EXPECT_EQ(av_buffer_get_ref_count(picture->buf[0]), 1); // the encoder let go of each
    }
    ASSERT_FALSE(encoded.empty());
    for (const uint8_t *block : encoded)
        EXPECT_TRUE(blocks.count(block));
}

TEST(QVEncoderTest, ResetConnectionEndsThePushAndReStartResumesIt)
{
    FaultyServer server(FaultyServer::Mode::ReadThenReset, 1500ms);
    QVEncoder encoder;
    EncoderRecorder recorder(encoder);
    encoder.setIOTimeout(3'000'000);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(encoder.init(url, smallParams(), QVEncoder::kOutputPush));
    ASSERT_TRUE(encoder.start());
    auto feeder = feed(encoder);
    ASSERT_TRUE(recorder.waitStates({QVConnectStateConnected, QVConnectStateLost, QVConnectStateDisconnected}, 20s))
        << "states seen: " << recorder.states().size();
    const std::vector<int> codes = recorder.codes("av_interleaved_write_frame");
    ASSERT_FALSE(codes.empty());
    EXPECT_TRUE(QVWriteFailurePolicy::isFatalCode(codes.back())) << codes.back();
    EXPECT_TRUE(codes.back() == AVERROR(EPIPE) || codes.back() == AVERROR(ECONNRESET)) << codes.back();

    // Reconnect: the ended worker is joined and a new one pushes to the server's next connection.
    const int64_t before = server.bytesRead();
    ASSERT_TRUE(encoder.reStart());
    EXPECT_EQ(encoder.state(), QVConnectStateConnected);
    EXPECT_EQ(recorder.count("reStart"), 2); // "reconnect..." and "reconnect successfully..."
    std::this_thread::sleep_for(700ms);
    EXPECT_GT(server.bytesRead(), before);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_FALSE(encoder.reStart()) << "only a disconnected output reconnects";
    encoder.stop();
    feeder->stop();
}

TEST(QVEncoderTest, StalledServerIsCutOffByTheWatchdog)
{
    FaultyServer server(FaultyServer::Mode::NeverRead);
    QVEncoder encoder;
    EncoderRecorder recorder(encoder);
    encoder.setIOTimeout(1'000'000);
    ASSERT_TRUE(encoder.init("tcp://127.0.0.1:" + std::to_string(server.port()), smallParams(),
                             QVEncoder::kOutputPush));
    ASSERT_TRUE(encoder.start());
    auto feeder = feed(encoder, true); // noise: the socket buffers fill in a few seconds
    ASSERT_TRUE(recorder.waitStates({QVConnectStateConnected, QVConnectStateLost, QVConnectStateDisconnected}, 60s));
    EXPECT_EQ(recorder.codes("av_interleaved_write_frame").back(), AVERROR_EXIT);
    feeder->stop();
    const auto begin = std::chrono::steady_clock::now();
    encoder.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

TEST(QVEncoderTest, StopDoesNotWaitForAStalledWrite)
{
    FaultyServer server(FaultyServer::Mode::NeverRead);
    QVEncoder encoder;
    EncoderRecorder recorder(encoder);
    encoder.setIOTimeout(60'000'000); // the watchdog alone would wait a minute
    encoder.setStopGrace(500'000);
    std::atomic<int64_t> lastPacketUs{0};
    encoder.setPacketCallback([&](const AVPacket *) { lastPacketUs = av_gettime(); });
    ASSERT_TRUE(encoder.init("tcp://127.0.0.1:" + std::to_string(server.port()), smallParams(),
                             QVEncoder::kOutputPush));
    ASSERT_TRUE(encoder.start());
    auto feeder = feed(encoder, true);
    // Stalled: no packet has come out for a second.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline &&
           (lastPacketUs.load() == 0 || av_gettime() - lastPacketUs.load() < 1'000'000))
        std::this_thread::sleep_for(50ms);
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer never stalled";
    feeder->stop();
    const auto begin = std::chrono::steady_clock::now();
    encoder.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s);
    EXPECT_EQ(recorder.states().back(), QVConnectStateDisconnected);
}

TEST(QVEncoderTest, OpeningAnUnansweringServerTimesOutOrIsAbortedByStop)
{
    FaultyServer server(FaultyServer::Mode::NeverAnswer);
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live/x";
    {
        QVEncoder encoder;
        EncoderRecorder recorder(encoder);
        encoder.setIOTimeout(1'000'000);
        ASSERT_TRUE(encoder.init(url, smallParams(), QVEncoder::kOutputPush));
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_FALSE(encoder.start());
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 8s);
        EXPECT_EQ(recorder.count("IOInterruptCB"), 1); // "blocking timeout..."
        EXPECT_EQ(encoder.state(), QVConnectStateDisconnected);
    }
    {
        QVEncoder encoder;
        encoder.setIOTimeout(60'000'000);
        ASSERT_TRUE(encoder.init(url, smallParams(), QVEncoder::kOutputPush));
        auto started = std::async(std::launch::async, [&] { return encoder.start(); });
        std::this_thread::sleep_for(300ms);
        const auto begin = std::chrono::steady_clock::now();
        encoder.stop();
        ASSERT_EQ(started.wait_for(5s), std::future_status::ready);
        EXPECT_FALSE(started.get());
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    }
}

TEST(QVEncoderTest, WriteFailurePolicy)
{
    for (int code : {AVERROR(EPIPE), AVERROR(ECONNRESET), AVERROR_EOF, AVERROR_EXIT, AVERROR(EIO), AVERROR(ETIMEDOUT)})
        EXPECT_TRUE(QVWriteFailurePolicy::isFatalCode(code)) << code;
    for (int code : {AVERROR(EAGAIN), AVERROR(EINTR), -32000})
        EXPECT_FALSE(QVWriteFailurePolicy::isFatalCode(code)) << code;

    // Transient failures end the push only once they have lasted more than two seconds in a row.
    QVWriteFailurePolicy policy;
    EXPECT_TRUE(policy.onFailure(AVERROR(EPIPE), 0));
    EXPECT_FALSE(policy.onFailure(AVERROR(EAGAIN), 1'000'000));
    EXPECT_FALSE(policy.onFailure(AVERROR(EAGAIN), 2'500'000));
    EXPECT_TRUE(policy.onFailure(AVERROR(EAGAIN), 3'100'000));
    policy.onSuccess();
    EXPECT_FALSE(policy.onFailure(AVERROR(EAGAIN), 4'000'000));
    EXPECT_FALSE(policy.onFailure(AVERROR(EAGAIN), 5'900'000));
}

TEST(QVEncoderTest, AudioFrameCopyAndByteSize)
{
    pravelo::media::AVFramePtr sound = pravelo::test::tone(1000, 0);
    sound->pts = 1234;
    EXPECT_EQ(pravelo::media::audioFrameByteSize(sound.get()), 2 * 1000 * 2);
    EXPECT_EQ(pravelo::media::audioFrameByteSize(nullptr), 0);
    pravelo::media::AVFramePtr copy(pravelo::media::copyAudioFrame(sound.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->nb_samples, 1000);
    EXPECT_EQ(copy->pts, 1234);
    EXPECT_NE(copy->data[0], sound->data[0]);
    EXPECT_EQ(std::memcmp(copy->data[0], sound->data[0], 4000), 0);
}
