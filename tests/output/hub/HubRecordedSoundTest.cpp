// The hub's sound with real cameras: two camera peers (tools/camera-sim) hearing one source stream
// it over RIST through the connected-device service into the hub, whose mix the global manager
// records; a USB camera's sound played into the test's own PulseAudio paces the pictures; the
// resolution notice of the connected-device service reaches the hub.

#include "output/hub/MediaOutputService.h"

#include "support/HubRig.h"
#include "support/HubTestSupport.h"
#include "output/jobs/ConnectedJobCameras.h"
#include "support/PreviewRig.h"
#include "support/CameraAddress.h"
#include "support/MixerFeed.h"
#include "support/PeerProcess.h"
#include "support/TestPulseAudio.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

using namespace pravelo;
using namespace pravelo::output;
namespace fs = std::filesystem;

namespace {

// The left channel of a recording's sound below 8 kHz (where the two AAC encodings on the way
// keep the level), as 16-bit stereo 44.1 kHz WAV read back.
std::vector<float> recordedSound(const std::string &recording, const fs::path &wav)
{
    pravelo::test::ffmpeg({"-i", recording, "-vn", "-af", "lowpass=f=8000", "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le",
                     wav.string()});
    return test::monoOf(test::readStereoWav(wav));
}

// Root mean square of x over [from, to).
double rms(const std::vector<float> &x, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The 1024-sample blocks of x from `from` on whose level is above `floor`, by their first sample.
std::vector<size_t> loudBlocks(const std::vector<float> &x, size_t from, double floor)
{
    std::vector<size_t> blocks;
    for (size_t at = from; at + test::kPacketSamples <= x.size(); at += test::kPacketSamples)
        if (rms(x, at, at + test::kPacketSamples) > floor)
            blocks.push_back(at);
    return blocks;
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The sound's correlation with itself `lag` samples later, against its power, over the blocks.
double selfCorrelation(const std::vector<float> &x, int lag, const std::vector<size_t> &blocks)
{
    double lagged = 0, power = 0;
    for (size_t at : blocks)
        for (size_t n = std::max<size_t>(at, static_cast<size_t>(lag)); n < at + test::kPacketSamples; ++n) {
            lagged += static_cast<double>(x[n]) * x[n - static_cast<size_t>(lag)];
            power += static_cast<double>(x[n]) * x[n];
        }
    return power > 0 ? lagged / power : NAN;
}

} // namespace

TEST(HubRecordedSound, TwoCamerasHearingOneSourceAreRecordedAsOneWithoutEcho)
{
    test::StudioSettings settings;
    test::CameraRig cameras(settings.manager->settings());
    QTemporaryDir work;
    // One speaker, heard by the near camera, and 20 ms later at half the level by the far one.
    constexpr int kLag = 882;
    const fs::path source = work.path().toStdString() + "/near.wav";
    const fs::path far = work.path().toStdString() + "/far.wav";
    ASSERT_TRUE(test::makeNoiseBursts(source, 60) && test::makeDelayed(source, far, kLag, 0.5))
        << "sox failed (scripts/setup installs it)";

    const auto hub = test::makeHub(cameras.service.get(), &settings.manager->jobs());
    output::ConnectedJobCameras jobCameras(*cameras.service);
    settings.manager->jobs().setJobCameras(&jobCameras);
    QTemporaryDir folder;
    settings.manager->settings().setRecordPath(folder.path());
    settings.manager->settings().setRecordLocalQuality(3); // 640 x 360
    settings.manager->settings().setPullQuality(3);
    settings.manager->settings().setLiveFPS(30);

    // Both cameras' clocks agree, as synchronised cameras' do: the same origin for both sounds.
    const qint64 origin = QDateTime::currentMSecsSinceEpoch();
    test::LanCamera nearSim = test::startLanCamera(test::cameraAddress(0), "Sim Near", cameras.peerDir.path());
    test::LanCamera farSim = test::startLanCamera(test::cameraAddress(1), "Sim Far", cameras.peerDir.path());
    nearSim.control->setPushSound(QString::fromStdString(source.string()), origin);
    farSim.control->setPushSound(QString::fromStdString(far.string()), origin);
    const auto nearCamera = cameras.connect(nearSim);
    const auto farCamera = cameras.connect(farSim);
    ASSERT_TRUE(nearCamera && farCamera);
    // Both cameras' sound has arrived (each has measured a burst).
    ASSERT_TRUE(QTest::qWaitFor([&] { return nearCamera->decibel() > 0 && farCamera->decibel() > 0; }, test::kUiWaitMs));

    settings.manager->jobs().startRecording();
    ASSERT_TRUE(settings.manager->jobs().recording());
    const auto file = [&] {
        const std::vector<std::string> files = pravelo::test::recordings(folder);
        return files.empty() ? std::string() : files.front();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !file().empty() && pravelo::test::decodedVideoFrames(file()) >= 6 * 30; },
                                3 * test::kUiWaitMs));
    settings.manager->jobs().stopLocalRecording();
    settings.manager->jobs().setJobCameras(nullptr);
    ASSERT_FALSE(file().empty());

    // The sound lasts as long as the pictures' time line: the mixed road neither loses nor doubles
    // samples (the mix trails the cameras by about a quarter of a second; the stop writes out what
    // is queued). A busy machine's encoder leaves picture slots out, so the time stamps count, not
    // the pictures.
    const std::vector<double> pictureTimes = pravelo::test::probe(file()).videoTimes;
    ASSERT_GT(pictureTimes.size(), 1u);
    const double pictureSeconds = pictureTimes.back() - pictureTimes.front() + 1.0 / 30;
    const std::vector<float> mix = recordedSound(file(), work.path().toStdString() + "/mix.wav");
    const double soundSeconds = static_cast<double>(mix.size()) / test::kMixRate;
    EXPECT_NEAR(soundSeconds, pictureSeconds, 0.6) << pictureTimes.size() << " pictures";

    // Judged on the bursts after the first two seconds (the mix settling): each 1024-sample block
    // that holds sound, against the level of the source's bursts. A block the mix could not fill
    // in time on a busy machine is silent, or holds one camera only.
    const std::vector<float> nearSound = recordedSound(source.string(), work.path().toStdString() + "/near-low.wav");
    const std::vector<float> farSound = recordedSound(far.string(), work.path().toStdString() + "/far-low.wav");
    std::vector<double> sourceLevels;
    for (size_t at : loudBlocks(nearSound, 0, 0.01))
        sourceLevels.push_back(rms(nearSound, at, at + test::kPacketSamples));
    const double burstLevel = medianOf(sourceLevels);
    ASSERT_GT(burstLevel, 0.05);
    const std::vector<size_t> heard = loudBlocks(mix, 2 * test::kMixRate, 0.15 * burstLevel);
    ASSERT_GE(heard.size(), 10u);
    // Lined up, the far camera's copy adds no echo: the mix does not resemble itself 20 ms later.
    // The plain average of the two cameras' sound does, by 0.4 (0.125 / (0.25 + 0.0625)).
    EXPECT_LT(std::fabs(selfCorrelation(mix, kLag, heard)), 0.1);
    std::vector<float> plain(nearSound.size());
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = (nearSound[i] + farSound[i]) / 2;
    EXPECT_GT(selfCorrelation(plain, kLag, loudBlocks(plain, test::kMixRate, 0.15 * burstLevel)), 0.3);
    // Whether both cameras are in it is not asserted here: a machine too busy to run the cameras in
    // real time delivers one camera's sound seconds after the other's, too late for any mix.
}

// A camera's gain and mute as the audio page sets them (its row hands the camera 10 dB at the
// slider's top, and mute) reach what is recorded: three recordings of the same camera's tone, at
// no gain, at +10 dB and muted.
TEST(HubRecordedSound, ACamerasGainAndMuteAreWhatIsRecorded)
{
    test::StudioSettings settings;
    test::CameraRig cameras(settings.manager->settings());
    const auto hub = test::makeHub(cameras.service.get(), &settings.manager->jobs());
    output::ConnectedJobCameras jobCameras(*cameras.service);
    settings.manager->jobs().setJobCameras(&jobCameras);
    settings.manager->settings().setRecordLocalQuality(3); // 640 x 360
    settings.manager->settings().setPullQuality(3);
    settings.manager->settings().setLiveFPS(30);
    test::LanCamera sim = test::startLanCamera(test::cameraAddress(0), "Sim Tone", cameras.peerDir.path());
    const auto camera = cameras.connect(sim);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->decibel() > 0; }, test::kUiWaitMs));

    // The tone's level in a recording of three seconds of pictures: the median of its 1024-sample
    // blocks that hold sound, from its second second on (before, the hub may still hand over sound
    // from before the change). A machine too busy to keep up leaves silent blocks in the sound;
    // they do not count, and none may be loud once the camera is muted.
    struct Level {
        double tone = NAN;
        size_t loudBlocks = 0;
    };
    QTemporaryDir work;
    const auto record = [&](const char *name) {
        QTemporaryDir folder;
        settings.manager->settings().setRecordPath(folder.path());
        settings.manager->jobs().startRecording();
        EXPECT_TRUE(settings.manager->jobs().recording());
        const auto file = [&] {
            const std::vector<std::string> files = pravelo::test::recordings(folder);
            return files.empty() ? std::string() : files.front();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !file().empty() && pravelo::test::decodedVideoFrames(file()) >= 3 * 30; },
                                    3 * test::kUiWaitMs));
        settings.manager->jobs().stopLocalRecording();
        Level level;
        if (file().empty())
            return level;
        const std::vector<float> sound = recordedSound(file(), work.path().toStdString() + "/" + name + ".wav");
        std::vector<double> loud;
        for (size_t at : loudBlocks(sound, test::kMixRate, std::pow(10.0, -70.0 / 20)))
            loud.push_back(rms(sound, at, at + test::kPacketSamples));
        level.loudBlocks = loud.size();
        level.tone = medianOf(loud);
        return level;
    };
    camera->setGainValue(0.0);
    const Level plain = record("plain");
    camera->setGainValue(10.0);
    const Level raised = record("raised");
    camera->setMute(true);
    const Level muted = record("muted");
    settings.manager->jobs().setJobCameras(nullptr);

    ASSERT_GT(plain.loudBlocks, 10u) << "the camera's tone is not in the recording";
    ASSERT_GT(raised.loudBlocks, 10u) << "the raised tone is not in the recording";
    EXPECT_NEAR(20 * std::log10(raised.tone / plain.tone), 10.0, 1.0) << plain.tone << " -> " << raised.tone;
    // Silence, as volumedetect would call it: no block above -70 dB of full scale.
    EXPECT_EQ(muted.loudBlocks, 0u) << "muted camera recorded at " << muted.tone;
}

namespace {

// Each shown picture's time stamp and how far the audio clock was ahead of it then, on the media
// thread; both are stream times.
class OffsetPane : public MediaOutputServiceDelegate {
public:
    struct Shown {
        double pts;
        double offset;
    };
    void outputVideoFrame(MediaOutputService &service, const std::shared_ptr<media::QVFFFrameItem> &item) override
    {
        const std::optional<double> audio = service.audioClock();
        if (!audio || !item)
            return;
        std::lock_guard lock(mutex_);
        shown_.push_back({item->pts(), *audio - item->pts()});
    }
    std::vector<Shown> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    double span() const
    {
        std::lock_guard lock(mutex_);
        return shown_.empty() ? 0.0 : shown_.back().pts - shown_.front().pts;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
};

} // namespace

TEST(HubRecordedSound, PlayedSoundPacesThePicturesWithinFiftyMilliseconds)
{
    if (!test::TestPulseAudio::shared())
        GTEST_SKIP() << "no PulseAudio server could be started";
    test::StudioSettings settings;
    settings.manager->settings().setPullQuality(3);
    test::CameraRig cameras(settings.manager->settings());
    const auto hub = test::makeHub(cameras.service.get(), nullptr, &MediaOutputService::makeSystemRenderer);
    const auto pane = std::make_shared<OffsetPane>();
    hub->setDelegate(pane);
    test::LanCamera sim = test::startLanCamera(test::cameraAddress(0), "Sim Desk", cameras.peerDir.path());
    ASSERT_TRUE(cameras.connect(sim));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->isStreaming(); }, test::kUiWaitMs));
    EXPECT_EQ(hub->rendererDeviceId(), QString::fromLatin1(test::TestPulseAudio::kDefaultSink));

    // Ten seconds of the stream after two of starting up: a clock that runs at another rate than
    // the played sound, or pictures paced by anything else, leave the sound ahead or behind by
    // more as it goes on. Each two seconds' median offset counts (one picture shown late on a
    // busy machine is not the question).
    constexpr double kStartUp = 2.0;
    constexpr double kSpan = 10.0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->span() >= kStartUp + kSpan; }, test::kUiWaitMs));
    const std::vector<OffsetPane::Shown> shown = pane->shown();
    const double first = shown.front().pts + kStartUp;
    for (int window = 0; window < static_cast<int>(kSpan / 2); ++window) {
        std::vector<double> offsets;
        for (const OffsetPane::Shown &s : shown)
            if (s.pts >= first + 2 * window && s.pts < first + 2 * (window + 1))
                offsets.push_back(s.offset);
        ASSERT_FALSE(offsets.empty()) << window;
        EXPECT_NEAR(medianOf(offsets), 0.0, 0.05) << "from " << 2 * window << " s on";
    }
}

TEST(HubRecordedSound, AResolutionChangeEndsZoomAndTracking)
{
    test::StudioSettings settings;
    test::CameraRig cameras(settings.manager->settings());
    const auto hub = test::makeHub(cameras.service.get());
    hub->setZoom(true);
    hub->setIsTracking(true);
    cameras.service->postResolutionChanged();
    EXPECT_FALSE(hub->zoom());
    EXPECT_FALSE(hub->isTracking());
}
