// The programme keeps the wall clock: a camera peer (tools/camera-sim) streaming RIST into the
// hub, whose output the global manager records with the real encoder into a real file, while the
// camera drops out for five seconds. What the file holds is read back with ffprobe and ffmpeg's
// detectors.

#include "output/hub/MediaOutputService.h"

#include "output/jobs/ConnectedJobCameras.h"
#include "support/CameraAddress.h"
#include "support/DetectedSpans.h"
#include "support/HubRig.h"
#include "support/HubTestSupport.h"
#include "support/LogFile.h"
#include "support/PeerProcess.h"
#include "support/PreviewRig.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace pravelo;
using test::covered;
using test::describe;
using test::detected;
using test::Span;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The lines of the encoder's log that tell when its time line began and how long it ran.
std::string encoderTimeLines(const std::string &log)
{
    std::string lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("time line begins") != std::string::npos || line.find("s of pictures and") != std::string::npos)
            lines += line + "\n";
    return lines;
}

// How long after its set-up began the recording's encoder had its first picture (the log says).
std::optional<double> firstPictureDelay(const std::string &log)
{
    static const std::regex said("first picture, ([0-9.]+) s after the set-up began");
    std::smatch match;
    if (!std::regex_search(log, match, said))
        return std::nullopt;
    return std::stod(match[1]);
}

} // namespace

TEST(HubProgrammeClock, ACameraDropKeepsTheRecordingAsLongAsTheWallTimeWithTheHeldPictureAndSilence)
{
    test::LogFile log;
    test::StudioSettings settings;
    test::CameraRig cameras(settings.manager->settings());
    const auto hub = test::makeHub(cameras.service.get(), &settings.manager->jobs());
    output::ConnectedJobCameras jobCameras(*cameras.service);
    settings.manager->jobs().setJobCameras(&jobCameras);
    QTemporaryDir folder;
    settings.manager->settings().setRecordPath(folder.path());
    settings.manager->settings().setRecordLocalQuality(3); // 640 x 360
    settings.manager->settings().setPullQuality(3);
    settings.manager->settings().setLiveFPS(30);

    test::LanCamera sim = test::startLanCamera(test::cameraAddress(0), "Sim Drop", cameras.peerDir.path());
    const auto camera = cameras.connect(sim);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->decibel() > 0 && hub->isStreaming(); }, test::kUiWaitMs));

    // Thirty seconds of wall time; the camera is gone from the eighth to the thirteenth.
    constexpr double kDropAt = 8.0;
    constexpr double kDropFor = 5.0;
    constexpr double kRecordFor = 30.0;
    const auto start = std::chrono::steady_clock::now();
    settings.manager->jobs().startRecording();
    ASSERT_TRUE(settings.manager->jobs().recording());
    QTest::qWait(static_cast<int>(kDropAt * 1000));
    const double droppedAt = secondsSince(start);
    sim.control->stopStream();
    QTest::qWait(static_cast<int>(kDropFor * 1000));
    const double resumedAt = secondsSince(start);
    sim.control->resumeStream();
    QTest::qWait(static_cast<int>((kRecordFor - resumedAt) * 1000));
    const double wallSeconds = secondsSince(start);
    settings.manager->jobs().stopLocalRecording();
    settings.manager->jobs().setJobCameras(nullptr);
    const std::vector<std::string> files = pravelo::test::recordings(folder);
    ASSERT_EQ(files.size(), 1u);

    // Both tracks span the wall time from the recording's first picture to the stop. The record
    // button sets the encoder up at once; its first picture comes a moment later (a few tens of
    // milliseconds, much longer under a sanitizer), and the recording begins there.
    const std::string encoderLog = encoderTimeLines(log.text());
    const std::optional<double> startDelay = firstPictureDelay(encoderLog);
    ASSERT_TRUE(startDelay) << "the encoder did not say when its time line began";
    const double recordedWall = wallSeconds - *startDelay;
    const pravelo::test::ProbeResult probed = pravelo::test::probe(files.front());
    ASSERT_GT(probed.videoTimes.size(), 100u);
    ASSERT_GT(probed.audioTimes.size(), 100u);
    const double videoSeconds = probed.videoTimes.back() - probed.videoTimes.front() + 1.0 / 30;
    const double soundSeconds = probed.audioTimes.back() - probed.audioTimes.front() + 1024.0 / 44100;
    EXPECT_NEAR(videoSeconds, recordedWall, 0.3) << encoderLog;
    EXPECT_NEAR(soundSeconds, recordedWall, 0.3) << encoderLog;

    // Where the camera was gone (after what was under way had played out, until it was back): the
    // picture stands still, the last one and then the no-camera picture, and there is no sound;
    // before and after it, the camera's moving picture and its tone. The file's time is the wall
    // time since its first picture.
    const double dropped = droppedAt - *startDelay;
    const double resumed = resumedAt - *startDelay;
    const auto run = test::runDetectors(files.front(), "freezedetect=n=0.001:d=0.5,blackdetect=d=0.5:pix_th=0.1",
                                        "silencedetect=n=-50dB:d=0.5");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string &detectors = run.output;
    const double fileEnd = videoSeconds;
    const std::vector<Span> still = detected(detectors, "freeze", fileEnd);
    const std::vector<Span> black = detected(detectors, "black", fileEnd);
    const std::vector<Span> silent = detected(detectors, "silence", fileEnd);
    const double goneFrom = dropped + 1.5;
    const double goneTo = resumed - 0.5;
    EXPECT_NEAR(covered(still, goneFrom, goneTo), goneTo - goneFrom, 0.2) << describe(still);
    EXPECT_NEAR(covered(silent, goneFrom, goneTo), goneTo - goneFrom, 0.2) << describe(silent);
    EXPECT_GT(covered(black, dropped, resumed + 5.0), 1.0) << "no no-camera picture: " << describe(black);
    EXPECT_EQ(covered(black, 0.0, dropped), 0.0) << describe(black);
    // The held picture comes first: nothing is black in the first second after the drop.
    EXPECT_EQ(covered(black, dropped, dropped + 1.0), 0.0) << describe(black);
    for (const Span &live : {Span{1.0, dropped - 0.5}, Span{resumed + 8.0, fileEnd - 1.0}}) {
        const double length = live.to - live.from;
        EXPECT_LT(covered(still, live.from, live.to), length / 2) << live.from << ": " << describe(still);
        EXPECT_LT(covered(silent, live.from, live.to), length / 2) << live.from << ": " << describe(silent);
    }
}
