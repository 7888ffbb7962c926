// Lip sync and every picture through the whole studio: a camera peer (tools/camera-sim) whose
// pictures flash white and whose sound beeps in the first tenth of every second streams RIST into
// the hub, whose programme the global manager records and pushes live to nginx-RTMP on loopback.
// The camera packs its sound one AAC frame per PES packet, or as FFmpeg's muxer does by default:
// several frames to a packet, sent after the pictures they belong to. Both outputs are read back:
// each flash's beep starts with it, and each flash keeps its three pictures. The same holds through
// stalls of the hub's media thread, with no sound let go or stood in for.

#include "output/hub/MediaOutputService.h"

#include "output/jobs/ConnectedJobCameras.h"
#include "support/CameraAddress.h"
#include "support/HubRig.h"
#include "support/HubTestSupport.h"
#include "support/LipSync.h"
#include "support/LogFile.h"
#include "support/NginxRtmpServer.h"
#include "support/PreviewRig.h"
#include "support/TestLivePlatforms.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace pravelo;

namespace {

// A viewer notices sound that leads or trails its picture by more than about a frame and a half.
constexpr double kLipSyncMs = 45.0;
// The source's flash lasts a tenth of a second: three pictures at 30 a second; a fourth where the
// output's slots and the camera's moments fall apart by a fraction of a picture.
constexpr int kFewestFlashPictures = 3;
constexpr int kMostFlashPictures = 4;

std::string described(const pravelo::test::LipSync &sync)
{
    std::ostringstream text;
    text << sync.flashes << " flashes, " << sync.beeps << " beeps; beep minus flash (ms):";
    for (const double offset : sync.offsetsMs)
        text << " " << std::lround(offset);
    text << "; pictures per flash:";
    for (const int pictures : sync.flashPictures)
        text << " " << pictures;
    return text.str();
}

// Every flash heard with it, and every flash whole but the ones the start and the stop cut.
void expectInStep(const std::string &what, const std::string &path, int fewestFlashes)
{
    SCOPED_TRACE(what + ": " + path);
    const pravelo::test::LipSync sync = pravelo::test::lipSync(path);
    std::cout << what << ": " << described(sync) << "\n";
    ASSERT_GE(sync.flashes, fewestFlashes) << described(sync);
    // The start and the stop may cut the first and the last flash's beep.
    EXPECT_GE(static_cast<int>(sync.offsetsMs.size()), sync.flashes - 2) << "a flash without its beep: " << described(sync);
    for (const double offset : sync.offsetsMs)
        EXPECT_LE(std::abs(offset), kLipSyncMs) << described(sync);
    for (size_t i = 1; i + 1 < sync.flashPictures.size(); ++i) {
        EXPECT_GE(sync.flashPictures[i], kFewestFlashPictures) << "flash " << i << ": " << described(sync);
        EXPECT_LE(sync.flashPictures[i], kMostFlashPictures) << "flash " << i << ": " << described(sync);
    }
}

// What the encoders and the pacer said, for the reader of a failure.
void printMediaLog(const test::LogFile &log)
{
    std::istringstream lines(log.text());
    for (std::string line; std::getline(lines, line);)
        if (line.find("QVEncoder:") != std::string::npos || line.find("More that") != std::string::npos ||
            line.find("QVDecoder:") != std::string::npos)
            std::cout << line << "\n";
}

// The studio of these tests: connected cameras, the hub and the global manager's jobs on them, a
// recording folder, all at 640 x 360 and 30 pictures a second.
struct LipSyncStudio {
    test::StudioSettings settings;
    test::CameraRig cameras{settings.manager->settings()};
    std::unique_ptr<output::MediaOutputService> hub = test::makeHub(cameras.service.get(), &settings.manager->jobs());
    output::ConnectedJobCameras jobCameras{*cameras.service};
    QTemporaryDir folder;

    LipSyncStudio()
    {
        settings.manager->jobs().setJobCameras(&jobCameras);
        settings.manager->settings().setRecordPath(folder.path());
        settings.manager->settings().setRecordLocalQuality(3); // 640 x 360
        settings.manager->settings().setLiveQuality(3);
        settings.manager->settings().setPullQuality(3);
        settings.manager->settings().setLiveFPS(30);
    }
    ~LipSyncStudio() { settings.manager->jobs().setJobCameras(nullptr); }

    // A camera whose pictures flash and whose sound beeps, packed as given.
    test::LanCamera marksCamera(int index, camsim::SoundPacking packing)
    {
        test::LanCamera sim = test::startLanCamera(test::cameraAddress(index), "Sim Marks", cameras.peerDir.path());
        sim.control->setPushSyncMarks(true);
        sim.control->setPushSoundPacking(packing);
        return sim;
    }
};

// Holds the hub's media thread, as a busy machine does, for a given time after the next picture it
// shows (the delegate is told on that thread, after the picture went on to the encoders).
class MediaThreadStall : public output::MediaOutputServiceDelegate {
public:
    void outputVideoFrame(output::MediaOutputService &, const std::shared_ptr<media::QVFFFrameItem> &) override
    {
        if (const int ms = holdMs_.exchange(0); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void holdFor(int ms) { holdMs_.store(ms); }

private:
    std::atomic<int> holdMs_{0};
};

// The log's lines that tell of silence standing in for sound, or of sound let go.
std::string soundRepairs(const std::string &log)
{
    std::string found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("silence stood in for missing sound") != std::string::npos ||
            line.find("ms of sound let go") != std::string::npos)
            found += line + "\n";
    return found;
}

class HubLipSync : public ::testing::TestWithParam<camsim::SoundPacking> {};

} // namespace

TEST_P(HubLipSync, EveryFlashKeepsItsBeepAndItsPicturesInTheRecordingAndTheLivePush)
{
    if (!pravelo::test::NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    test::LogFile log;
    pravelo::test::NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    test::TestLivePlatforms platforms;
    platforms.addAccount(server.url("lipsync"));

    LipSyncStudio studio;
    auto &manager = studio.settings.manager->jobs();
    manager.setLivePlatforms(&platforms);
    test::LanCamera sim = studio.marksCamera(0, GetParam());
    const auto camera = studio.cameras.connect(sim);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->decibel() > 0 && studio.hub->isStreaming(); }, test::kUiWaitMs));
    // The stream settles (the decoder's first pictures, the pacer's anchor) before the outputs begin.
    QTest::qWait(2000);

    std::optional<bool> live;
    manager.startLiving([&](bool ok) { live = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.has_value(); }, test::kUiWaitMs));
    ASSERT_TRUE(*live);
    manager.startRecording();
    ASSERT_TRUE(manager.recording());
    constexpr int kSeconds = 8;
    QTest::qWait(kSeconds * 1000);
    manager.stopLocalRecording();
    manager.stopLiving();

    const std::vector<std::string> files = pravelo::test::recordings(studio.folder);
    ASSERT_EQ(files.size(), 1u);
    expectInStep("recording", files.front(), kSeconds - 2);
    std::vector<std::string> pushed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pushed = server.recordings("lipsync");
            return !pushed.empty() && pravelo::test::decodedVideoFrames(pushed.back()) >= (kSeconds - 1) * 30;
        },
        test::kUiWaitMs));
    expectInStep("live push", pushed.back(), kSeconds - 2);
    if (HasFailure())
        printMediaLog(log);
}

// Two cameras on one time line: the shown one flashes and beeps, the other hears nothing. The mix of
// their sound keeps the shown camera's beep with its flash, as the shown camera's own sound does.
TEST(HubMixLipSync, TheMixOfTwoCamerasKeepsTheShownCamerasBeepWithItsFlash)
{
    test::LogFile log;
    LipSyncStudio studio;
    auto &manager = studio.settings.manager->jobs();
    QTemporaryDir work;
    const QString quiet = work.path() + "/quiet.wav";
    pravelo::test::runOutput({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo",
                     "-t", "120", quiet.toStdString()});
    ASSERT_TRUE(QFileInfo(quiet).size() > 0) << "ffmpeg made no silent sound file";

    const qint64 origin = QDateTime::currentMSecsSinceEpoch();
    test::LanCamera marks = studio.marksCamera(0, camsim::SoundPacking::SeveralFramesPerPacket);
    marks.control->setPushTimeOrigin(origin);
    test::LanCamera silent = test::startLanCamera(test::cameraAddress(1), "Sim Quiet", studio.cameras.peerDir.path());
    silent.control->setPushSound(quiet, origin);
    // Packed alike, so that both streams' time stamps carry the same muxing delay.
    silent.control->setPushSoundPacking(camsim::SoundPacking::SeveralFramesPerPacket);
    const auto shown = studio.cameras.connect(marks);
    const auto other = studio.cameras.connect(silent);
    ASSERT_TRUE(shown && other);
    studio.cameras.service->selectDevice(shown);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown->decibel() > 0 && studio.hub->isStreaming() && studio.hub->queuedAudioFrames() > 0; },
        test::kUiWaitMs));
    QTest::qWait(2000);

    manager.startRecording();
    ASSERT_TRUE(manager.recording());
    constexpr int kSeconds = 8;
    QTest::qWait(kSeconds * 1000);
    manager.stopLocalRecording();

    const std::vector<std::string> files = pravelo::test::recordings(studio.folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(studio.cameras.service->currentDevice(), shown);
    expectInStep("recording of the mix", files.front(), kSeconds - 2);
    if (HasFailure())
        printMediaLog(log);
}

// The hub's media thread held three times for 0.4 s while it records: the pictures of those
// moments come to the encoder late, then the hub catches up with the camera. The sound keeps its
// place beside the pictures throughout: no silence stands in for it and none of it is let go,
// since the camera sent all of it, and every flash after each stall is heard with it.
TEST(HubStall, AStalledMediaThreadLeavesTheSoundWholeAndBesideItsPictures)
{
    test::LogFile log;
    LipSyncStudio studio;
    auto &manager = studio.settings.manager->jobs();
    const auto stall = std::make_shared<MediaThreadStall>();
    studio.hub->setDelegate(stall);
    test::LanCamera sim = studio.marksCamera(0, camsim::SoundPacking::OneFramePerPacket);
    const auto camera = studio.cameras.connect(sim);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->decibel() > 0 && studio.hub->isStreaming(); }, test::kUiWaitMs));
    QTest::qWait(2000);

    constexpr int kStallMs = 400;
    // Wall seconds since the record button; a stall at a different place in each camera second.
    const std::vector<double> stallsAt{2.3, 5.55, 8.8};
    constexpr double kRecordFor = 12.0;
    QElapsedTimer sinceStart;
    manager.startRecording();
    sinceStart.start();
    ASSERT_TRUE(manager.recording());
    for (const double at : stallsAt) {
        QTest::qWait(std::max(0, static_cast<int>(at * 1000) - static_cast<int>(sinceStart.elapsed())));
        stall->holdFor(kStallMs);
    }
    QTest::qWait(std::max(0, static_cast<int>(kRecordFor * 1000) - static_cast<int>(sinceStart.elapsed())));
    manager.stopLocalRecording();
    studio.hub->setDelegate({});

    const std::vector<std::string> files = pravelo::test::recordings(studio.folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string text = log.text();
    EXPECT_EQ(soundRepairs(text), "") << "the camera sent all its sound";

    // A flash the stall froze, or the one right after it, may show late; every other flash keeps
    // its beep. The file's time is about the wall time since the record button (its first picture
    // comes a moment later, which the margins cover).
    const auto nearStall = [&](double fileSeconds) {
        return std::any_of(stallsAt.begin(), stallsAt.end(), [&](double at) {
            return fileSeconds > at - 0.2 && fileSeconds < at + kStallMs / 1000.0 + 0.6;
        });
    };
    QTemporaryDir scratch;
    const std::vector<pravelo::test::Flash> flashes = pravelo::test::flashes(files.front(), scratch.path().toStdString());
    const std::vector<double> beeps = pravelo::test::beepStarts(files.front(), scratch.path().toStdString());
    const pravelo::test::LipSync sync = pravelo::test::lipSync(files.front());
    std::cout << "recording with stalls: " << described(sync) << "\n";
    ASSERT_EQ(flashes.size(), sync.flashPictures.size());
    ASSERT_GE(flashes.size(), static_cast<size_t>(kRecordFor) - 2) << described(sync);
    int checked = 0;
    for (size_t i = 1; i + 1 < flashes.size(); ++i) {
        const double flash = flashes[i].startSeconds;
        if (nearStall(flash))
            continue;
        ++checked;
        const auto nearest = std::min_element(beeps.begin(), beeps.end(), [flash](double a, double b) {
            return std::abs(a - flash) < std::abs(b - flash);
        });
        ASSERT_NE(nearest, beeps.end());
        EXPECT_LE(std::abs(*nearest - flash) * 1000.0, kLipSyncMs) << "flash at " << flash << " s: " << described(sync);
    }
    EXPECT_GE(checked, 4) << described(sync);
    if (HasFailure())
        printMediaLog(log);
}

INSTANTIATE_TEST_SUITE_P(SoundPacking, HubLipSync,
                         ::testing::Values(camsim::SoundPacking::OneFramePerPacket,
                                           camsim::SoundPacking::SeveralFramesPerPacket),
                         [](const ::testing::TestParamInfo<camsim::SoundPacking> &info) {
                             return info.param == camsim::SoundPacking::OneFramePerPacket ? "OneAacFramePerPesPacket"
                                                                                          : "SeveralAacFramesPerPesPacket";
                         });
