// The programme keeps the wall clock: a camera peer (tools/camera-sim) streaming RIST into the
// hub, whose output the global manager records with the real encoder into a real file, while the
// camera drops out for five seconds. What the file holds is read back with ffprobe and ffmpeg's
// detectors.

#include "output/hub/MediaOutputService.h"

#include "output/jobs/ConnectedJobCameras.h"
#include "support/CameraAddress.h"
#include "support/HubRig.h"
#include "support/HubTestSupport.h"
#include "support/PeerProcess.h"
#include "support/PreviewRig.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace pravelo;

namespace {

struct Span {
    double from;
    double to;
};

// The [start, end] spans that one of ffmpeg's detectors logs ("freeze_start: 3.2" ... "freeze_end:
// 5.1"), spans closer than `join` seconds merged; a span still open at the end ends at `fileEnd`.
std::vector<Span> detected(const std::string &log, const std::string &name, double fileEnd, double join = 0.2)
{
    std::vector<Span> spans;
    const std::regex mark(name + "_(start|end): ?(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), mark); it != std::sregex_iterator(); ++it) {
        const double at = std::stod((*it)[2]);
        if ((*it)[1] == "start")
            spans.push_back({at, fileEnd});
        else if (!spans.empty())
            spans.back().to = at;
    }
    std::vector<Span> merged;
    for (const Span &span : spans)
        if (!merged.empty() && span.from - merged.back().to < join)
            merged.back().to = std::max(merged.back().to, span.to);
        else
            merged.push_back(span);
    return merged;
}

// Seconds of [from, to) inside the spans.
double covered(const std::vector<Span> &spans, double from, double to)
{
    double sum = 0;
    for (const Span &span : spans)
        sum += std::max(0.0, std::min(to, span.to) - std::max(from, span.from));
    return sum;
}

std::string describe(const std::vector<Span> &spans)
{
    std::ostringstream text;
    for (const Span &span : spans)
        text << "[" << span.from << ", " << span.to << "] ";
    return text.str();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(HubProgrammeClock, ACameraDropKeepsTheRecordingAsLongAsTheWallTimeWithTheHeldPictureAndSilence)
{
    test::StudioSettings settings;
    test::CameraRig cameras(*settings.manager);
    const auto hub = test::makeHub(cameras.service.get(), settings.manager.get());
    output::ConnectedJobCameras jobCameras(*cameras.service);
    settings.manager->setJobCameras(&jobCameras);
    QTemporaryDir folder;
    settings.manager->setRecordPath(folder.path());
    settings.manager->setRecordLocalQuality(3); // 640 x 360
    settings.manager->setPullQuality(3);
    settings.manager->setLiveFPS(30);

    test::LanCamera sim = test::startLanCamera(test::cameraAddress(0), "Sim Drop", cameras.peerDir.path());
    const auto camera = cameras.connect(sim);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->decibel() > 0 && hub->isStreaming(); }, test::kUiWaitMs));

    // Thirty seconds of wall time; the camera is gone from the eighth to the thirteenth.
    constexpr double kDropAt = 8.0;
    constexpr double kDropFor = 5.0;
    constexpr double kRecordFor = 30.0;
    const auto start = std::chrono::steady_clock::now();
    settings.manager->startRecording();
    ASSERT_TRUE(settings.manager->recording());
    QTest::qWait(static_cast<int>(kDropAt * 1000));
    const double droppedAt = secondsSince(start);
    sim.control->stopStream();
    QTest::qWait(static_cast<int>(kDropFor * 1000));
    const double resumedAt = secondsSince(start);
    sim.control->resumeStream();
    QTest::qWait(static_cast<int>((kRecordFor - resumedAt) * 1000));
    const double wallSeconds = secondsSince(start);
    settings.manager->stopLocalRecording();
    settings.manager->setJobCameras(nullptr);
    const std::vector<std::string> files = hubtest::recordings(folder);
    ASSERT_EQ(files.size(), 1u);

    // Both tracks span the wall time.
    const peer::ProbeResult probed = peer::probe(files.front());
    ASSERT_GT(probed.videoTimes.size(), 100u);
    ASSERT_GT(probed.audioTimes.size(), 100u);
    const double videoSeconds = probed.videoTimes.back() - probed.videoTimes.front() + 1.0 / 30;
    const double soundSeconds = probed.audioTimes.back() - probed.audioTimes.front() + 1024.0 / 44100;
    EXPECT_NEAR(videoSeconds, wallSeconds, 0.3);
    EXPECT_NEAR(soundSeconds, wallSeconds, 0.3);

    // Where the camera was gone (after what was under way had played out, until it was back): the
    // picture stands still, the last one and then the no-camera picture, and there is no sound;
    // before and after it, the camera's moving picture and its tone.
    const auto run = peer::runWithInput({"ffmpeg", "-nostats", "-i", files.front(), "-vf",
                                         "freezedetect=n=0.001:d=0.5,blackdetect=d=0.5:pix_th=0.1", "-af",
                                         "silencedetect=n=-50dB:d=0.5", "-f", "null", "-"},
                                        "/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const double fileEnd = videoSeconds;
    const std::vector<Span> still = detected(run.output, "freeze", fileEnd);
    const std::vector<Span> black = detected(run.output, "black", fileEnd);
    const std::vector<Span> silent = detected(run.output, "silence", fileEnd);
    const double goneFrom = droppedAt + 1.5;
    const double goneTo = resumedAt - 0.5;
    EXPECT_NEAR(covered(still, goneFrom, goneTo), goneTo - goneFrom, 0.2) << describe(still);
    EXPECT_NEAR(covered(silent, goneFrom, goneTo), goneTo - goneFrom, 0.2) << describe(silent);
    EXPECT_GT(covered(black, droppedAt, resumedAt + 5.0), 1.0) << "no no-camera picture: " << describe(black);
    EXPECT_EQ(covered(black, 0.0, droppedAt), 0.0) << describe(black);
    // The held picture comes first: nothing is black in the first second after the drop.
    EXPECT_EQ(covered(black, droppedAt, droppedAt + 1.0), 0.0) << describe(black);
    for (const Span &live : {Span{1.0, droppedAt - 0.5}, Span{resumedAt + 8.0, fileEnd - 1.0}}) {
        const double length = live.to - live.from;
        EXPECT_LT(covered(still, live.from, live.to), length / 2) << live.from << ": " << describe(still);
        EXPECT_LT(covered(silent, live.from, live.to), length / 2) << live.from << ": " << describe(silent);
    }
}
