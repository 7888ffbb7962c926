// The hub's sound road with frames made here: which cameras' sound goes straight on and which
// through the mixer, gain, mute and the level, the bounded playback queue, the time base of mixed
// frames, and playback moved to the virtual microphone (against the test's own PulseAudio).

#include "output/hub/MediaOutputService.h"

#include "support/HubTestSupport.h"
#include "media/ffmpeg/QVFFUtils.h"
#include "platform/Log.h"
#include "support/TestPulseAudio.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::devices;
using namespace pravelo::output;
using pravelo::media::AVFramePtr;
using pravelo::media::QVFFFrameItem;

namespace {

constexpr int kSamples = 1024;
constexpr double kTick = 1.0 / 44100; // the cameras' audio time base in these tests
constexpr int64_t kPtsBase = 1'000'000'000; // camera frames' own pts: far from any mixed pts (ms)

// A 16-bit stereo 44.1 kHz frame: a constant value, or a 440 Hz tone of that amplitude.
std::shared_ptr<QVFFFrameItem> soundItem(int16_t value, int64_t index, bool tone = false)
{
    AVFramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 44100;
    frame->nb_samples = kSamples;
    av_channel_layout_default(&frame->ch_layout, 2);
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    auto *samples = reinterpret_cast<int16_t *>(frame->data[0]);
    for (int i = 0; i < kSamples; ++i) {
        const double at = double(index * kSamples + i) / 44100.0;
        const auto v = tone ? static_cast<int16_t>(value * std::sin(2 * M_PI * 440 * at)) : value;
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    frame->pts = kPtsBase + index * kSamples;
    frame->time_base = AVRational{1, 44100};
    auto item = std::make_shared<QVFFFrameItem>();
    item->setFrame(std::move(frame));
    item->setPts(5000.0 + double(index * kSamples) * 1000.0 / 44100.0); // milliseconds, as a camera's item
    return item;
}

int16_t firstSample(const AVFrame *frame) { return reinterpret_cast<const int16_t *>(frame->data[0])[0]; }

// How often the log holds the text so far.
int logCount(const std::string &text)
{
    pravelo::log::flush();
    std::ifstream in(pravelo::log::currentFile());
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    int count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

class LevelPane : public MediaOutputServiceDelegate {
public:
    void outputVideoFrame(MediaOutputService &, const std::shared_ptr<QVFFFrameItem> &) override {}
    void outputAudioDecibel(MediaOutputService &, double decibel) override { last.store(decibel); }
    std::atomic<double> last{-1.0};
};

// Two inert cameras (USB entities without a device: they never capture) and a hub whose jobs keep
// every sound frame they get.
struct AudioRig {
    pravelo::test::Cameras cameras;
    std::mutex mutex;
    std::vector<AVFramePtr> encoded; // guarded by mutex
    EntityPtr a = makeCamera("Tk5 A");
    EntityPtr b = makeCamera("Tk5 B");
    std::unique_ptr<MediaOutputService> hub;

    explicit AudioRig(MediaOutputService::RendererFactory renderer = {})
    {
        MediaOutputService::Collaborators with;
        with.cameras = [this] { return cameras.get(); };
        with.encoderAudio = [this](const QVFFFrameItem &item) {
            std::lock_guard lock(mutex);
            encoded.emplace_back(av_frame_clone(item.frame()));
        };
        with.makeRenderer = std::move(renderer);
        hub = std::make_unique<MediaOutputService>(std::move(with));
    }
    ~AudioRig() { hub.reset(); }

    static EntityPtr makeCamera(const QString &name)
    {
        QVDeviceEntity::Environment env;
        return std::make_shared<QVDeviceEntity>(QVDeviceEntityModel{name, {}, nullptr}, QVDeviceEntity::Usb, env);
    }
    void send(const EntityPtr &from, const std::shared_ptr<QVFFFrameItem> &item)
    {
        hub->cameraDelegate()->receivedAudioFrame(from.get(), item);
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return encoded.size();
    }
    std::vector<int64_t> ptsSeen()
    {
        std::lock_guard lock(mutex);
        std::vector<int64_t> pts;
        for (const auto &frame : encoded)
            pts.push_back(frame->pts);
        return pts;
    }
};

} // namespace

TEST(HubAudio, OneCameraOrTheUsbCameraGoesStraightOnOthersAreDropped)
{
    struct Case {
        const char *what;
        unsigned connectType;
        bool both;      // both cameras connected
        bool currentA;  // camera a is the current one (else none is)
        bool fromA;     // the frame comes from a (else from b)
        bool direct;    // it reaches the jobs at once
    };
    const Case cases[] = {
        {"one network camera", 1, false, true, true, true},
        {"one network camera, not current", 1, false, false, true, true},
        {"USB, the current camera", 2, true, true, true, true},
        {"USB, another camera", 2, true, true, false, false},
        {"two network cameras: the mixer, not direct", 1, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AudioRig rig;
        rig.cameras.set(c.both ? std::vector{rig.a, rig.b} : std::vector{rig.a}, c.currentA ? rig.a : nullptr,
                        c.connectType);
        rig.send(c.fromA ? rig.a : rig.b, soundItem(1000, 0));
        // The direct road runs on the caller's thread: what it hands on is there when send returns.
        EXPECT_EQ(rig.count(), c.direct ? 1u : 0u);
        EXPECT_EQ(rig.hub->queuedAudioFrames(), c.direct ? 1 : 0);
    }
}

TEST(HubAudio, TwoCamerasAreMixedAndQueuedOnTheMixersTimeBase)
{
    AudioRig rig;
    rig.cameras.set({rig.a, rig.b}, rig.b, 1);
    // Two seconds of each camera's sound; the mixer's output comes on its own thread.
    for (int64_t i = 0; i < 90; ++i) {
        rig.send(rig.a, soundItem(8000, i, true));
        rig.send(rig.b, soundItem(3000, i, true));
    }
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return rig.count() >= 5; }));
    // Every frame the jobs got is a mixed one: stamped in milliseconds near the cameras' 5 s, none
    // with a camera's own pts.
    for (const int64_t pts : rig.ptsSeen()) {
        EXPECT_LT(pts, kPtsBase);
        EXPECT_NEAR(double(pts), 5000.0 + 1000.0, 1000.0 + 100.0);
    }
    // Playback reads them with their own time base: the clock is in seconds near 5 s, not in ticks.
    std::vector<uint8_t> buffer(4096);
    uint8_t *buffers[2] = {buffer.data(), nullptr};
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return rig.hub->fillBuffers(buffers, 4096) > 0; }));
    ASSERT_TRUE(rig.hub->audioClock().has_value());
    EXPECT_NEAR(*rig.hub->audioClock(), 6.0, 1.1);
}

TEST(HubAudio, GainMuteAndTheLevelChangeOnlyTheHubsCopy)
{
    struct Case {
        const char *what;
        double gain;
        bool mute;
        int16_t in;
        int16_t out; // the first sample the jobs get
        double level;
    };
    const Case cases[] = {
        {"default gain 1.0 dB", MediaOutputService::kDefaultGain, false, 10000, 11220, 81.0},
        {"+6 dB: about 1.995 times", 6.0, false, 1000, 1995, 66.0},
        {"+6 dB saturates", 6.0, false, 20000, 32767, 90.3},
        {"muted: silence and level 0", 6.0, true, 20000, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AudioRig rig;
        auto pane = std::make_shared<LevelPane>();
        rig.hub->setDelegate(pane);
        rig.hub->setGain(c.gain);
        rig.hub->setMute(c.mute);
        rig.cameras.set({rig.a}, rig.a, 1);
        const auto item = soundItem(c.in, 0);
        rig.send(rig.a, item);
        ASSERT_EQ(rig.count(), 1u);
        EXPECT_NEAR(firstSample(rig.encoded[0].get()), c.out, 2);
        EXPECT_NEAR(pane->last.load(), c.level, 0.2);
        EXPECT_NEAR(rig.hub->decibel(), c.level, 0.2);
        // The camera's own frame, which its other consumers see, is as it was.
        EXPECT_EQ(firstSample(item->frame()), c.in);
        // Played as the jobs got it, and the clock moves on (muted too).
        std::vector<uint8_t> buffer(kSamples * 4, 0x55);
        uint8_t *buffers[2] = {buffer.data(), nullptr};
        EXPECT_EQ(rig.hub->fillBuffers(buffers, kSamples * 4), uint32_t(kSamples * 4));
        EXPECT_NEAR(reinterpret_cast<int16_t *>(buffer.data())[0], c.out, 2);
        ASSERT_TRUE(rig.hub->audioClock().has_value());
        EXPECT_NEAR(*rig.hub->audioClock(), double(kPtsBase + kSamples) * kTick, 1e-3);
    }
}

TEST(HubAudio, NothingPlayingKeepsTheNewestFiftyFramesAndTheJobsGetAll)
{
    const std::string line = "more than 50 frames wait to be played";
    const int logged = logCount(line);
    AudioRig rig;
    rig.cameras.set({rig.a}, rig.a, 1);
    for (int64_t i = 0; i < 60; ++i)
        rig.send(rig.a, soundItem(1000, i));
    EXPECT_EQ(rig.count(), 60u);
    EXPECT_EQ(rig.hub->queuedAudioFrames(), 50);
    EXPECT_EQ(rig.hub->droppedAudioFrames(), 10);
    // The oldest went: the next sample played is the one of frame 10.
    std::vector<uint8_t> buffer(16);
    uint8_t *buffers[2] = {buffer.data(), nullptr};
    rig.hub->fillBuffers(buffers, 16);
    EXPECT_NEAR(*rig.hub->audioClock(), double(kPtsBase + 10 * kSamples + 4) * kTick, 1e-3);
    EXPECT_EQ(logCount(line), logged + 1); // once per run of drops
}

TEST(HubAudio, TheVirtualCameraSwitchMovesPlaybackAndEmptiesTheQueues)
{
    if (!pravelo::test::TestPulseAudio::shared())
        GTEST_SKIP() << "no PulseAudio server could be started";
    AudioRig rig(&MediaOutputService::makeSystemRenderer);
    rig.cameras.set({rig.a}, rig.a, 1);
    EXPECT_TRUE(rig.hub->rendererName().isEmpty()); // none before a stream starts
    rig.hub->cameraDelegate()->videoStreamTimeBase(rig.a.get(), 1.0 / 90000, 1.0 / 30, kTick);
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return rig.hub->isStreaming() && !rig.hub->rendererName().isEmpty(); }));
    EXPECT_EQ(rig.hub->rendererName(), QStringLiteral("AudioUnit"));
    EXPECT_EQ(rig.hub->rendererDeviceId(), QString::fromLatin1(pravelo::test::TestPulseAudio::kDefaultSink));

    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        for (int64_t i = 0; i < 5; ++i)
            rig.send(rig.a, soundItem(1000, i));
        rig.hub->setIsVirtualCamera(on);
        EXPECT_EQ(rig.hub->rendererDeviceId(),
                  QString::fromLatin1(on ? MediaOutputService::kVirtualMicrophoneUid
                                         : pravelo::test::TestPulseAudio::kDefaultSink));
        EXPECT_EQ(rig.hub->queuedAudioFrames(), 0);
        EXPECT_EQ(rig.hub->queuedFrames(), 0);
    }
    // The last camera leaves: the renderer goes; the next stream makes a new one, again and again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        rig.cameras.set({}, nullptr);
        rig.hub->deviceRemove(rig.a.get());
        EXPECT_FALSE(rig.hub->isStreaming());
        EXPECT_TRUE(rig.hub->rendererName().isEmpty());
        rig.cameras.set({rig.a}, rig.a, 1);
        rig.hub->cameraDelegate()->videoStreamTimeBase(rig.a.get(), 1.0 / 90000, 1.0 / 30, kTick);
        ASSERT_TRUE(pravelo::test::waitUntil([&] { return !rig.hub->rendererName().isEmpty(); }));
        for (int64_t i = 0; i < 5; ++i)
            rig.send(rig.a, soundItem(1000, i));
        EXPECT_EQ(rig.hub->rendererDeviceId(), QString::fromLatin1(pravelo::test::TestPulseAudio::kDefaultSink));
    }
}

// Run under ThreadSanitizer too: the cameras' sound keeps coming on a thread of its own while one
// camera leaves and comes back, and while both leave (the stream and its renderer end) and come
// back (a new renderer, with PulseAudio); the mix resumes each time.
TEST(HubAudio, CamerasLeavingAndComingBackWhileTheirSoundIsMixed)
{
    const bool playing = pravelo::test::TestPulseAudio::shared() != nullptr;
    AudioRig rig(playing ? MediaOutputService::RendererFactory(&MediaOutputService::makeSystemRenderer)
                         : MediaOutputService::RendererFactory());
    const auto mixed = [&] {
        size_t n = 0;
        for (const int64_t pts : rig.ptsSeen())
            n += pts < kPtsBase ? 1 : 0;
        return n;
    };
    const auto mixResumes = [&] {
        const size_t before = mixed();
        return pravelo::test::waitUntil([&] { return mixed() >= before + 10; });
    };
    const auto both = [&] { rig.cameras.set({rig.a, rig.b}, rig.a, 1); };
    both();
    rig.hub->cameraDelegate()->videoStreamTimeBase(rig.a.get(), 1.0 / 90000, 1.0 / 30, kTick);
    std::atomic<bool> go{true};
    std::thread feeder([&] {
        for (int64_t i = 0; go.load(); ++i) {
            rig.send(rig.a, soundItem(3000, i, true));
            rig.send(rig.b, soundItem(2000, i, true));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(mixResumes());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        rig.cameras.set({rig.a}, rig.a, 1);
        rig.hub->deviceOffline(rig.b.get());
        both();
        rig.hub->deviceAdd();
        EXPECT_TRUE(mixResumes());

        rig.cameras.set({}, nullptr);
        rig.hub->deviceRemove(rig.b.get());
        rig.hub->deviceRemove(rig.a.get());
        EXPECT_FALSE(rig.hub->isStreaming());
        both();
        rig.hub->cameraDelegate()->videoStreamTimeBase(rig.a.get(), 1.0 / 90000, 1.0 / 30, kTick);
        EXPECT_TRUE(mixResumes());
        if (playing) {
            EXPECT_TRUE(pravelo::test::waitUntil([&] { return !rig.hub->rendererName().isEmpty(); }));
        }
    }
    go = false;
    feeder.join();
}
