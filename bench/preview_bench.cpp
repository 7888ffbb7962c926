// The preview's cost against ffplay: a network camera (the camera peer of tools/camera-sim over
// TLS, its ffmpeg pushing a moving 1280 x 720 test picture at 30 frames a second over RIST) shown
// in the preview pane for 30 s on a private Xvfb, then ffplay showing the same kind of RIST stream
// from its own ffmpeg push in the same X server for 30 s. Prints the CPU seconds of the studio's
// process (receive, decode, hub, draw) and of ffplay, of the X server in each phase, and the
// pictures each drew a second. The pushing ffmpeg processes are not counted on either side.
// Run the Release build: pravelo_bench_preview_bench [seconds]

#include "BenchCpu.h"
#include "support/BenchDisplay.h"
#include "BenchStudio.h"
#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"
#include "output/hub/MediaOutputService.h"
#include "output/render/MRMetalView.h"
#include "screen/PreviewVideoViewController.h"
#include "output/render/VideoRenderingView.h"
#include "support/LanCamera.h"
#include "support/PeerProcess.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace pravelo;

namespace {

struct Phase {
    double cpu = 0;
    double x = 0;
    int draws = 0;
    int handed = 0; // pictures handed to the pane
};

// What ffplay's log says so far: pictures its filter passed to the display, and those it let go
// as late (the last "fd=" of its status line).
struct PlayerCounts {
    int shown = 0;
    int dropped = 0;
};

PlayerCounts playerCounts(const std::string &logPath)
{
    PlayerCounts counts;
    std::ifstream in(logPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = text.find("Parsed_showinfo"); at != std::string::npos; at = text.find("Parsed_showinfo", at + 1))
        if (text.compare(text.find(']', at) + 1, 3, " n:") == 0)
            ++counts.shown;
    if (const size_t fd = text.rfind("fd="); fd != std::string::npos)
        counts.dropped = std::atoi(text.c_str() + fd + 3);
    return counts;
}

void print(const char *who, const Phase &p, int seconds)
{
    std::printf("%-8s CPU %6.2f s (%5.1f %%), Xvfb %6.2f s, %5.1f pictures drawn a second", who, p.cpu,
                100.0 * p.cpu / seconds, p.x, static_cast<double>(p.draws) / seconds);
    if (p.handed > 0)
        std::printf(" of %.1f handed to the pane", static_cast<double>(p.handed) / seconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    pravelo::test::Process xvfb;
    if (!pravelo::test::startPrivateDisplay(xvfb))
        return 1;
    QApplication app(argc, argv);

    // The studio: settings, database, the connected-camera service, the hub and the preview pane.
    bench::BenchStudio bed;
    QTemporaryDir &home = bed.home;
    devices::StudioSettings &settings = bed.settings;
    devices::QVConnectedService &cameras = bed.cameras;
    output::MediaOutputService &hub = bed.hub;
    QMainWindow window;
    screen::ScreenServices services;
    services.cameras = &cameras;
    services.output = &hub;
    services.settings = &settings;
    auto *pane = new screen::PreviewVideoViewController(services);
    window.setCentralWidget(pane);
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !pane->videoView()->metalView()->isSupported()) {
        std::fprintf(stderr, "no OpenGL window\n");
        return 1;
    }

    test::LanCamera sim = test::startLanCamera(QStringLiteral("127.0.0.1"), QStringLiteral("Bench Cam"), home.path());
    if (!sim.error.isEmpty()) {
        std::fprintf(stderr, "the camera peer does not listen: %s\n", qPrintable(sim.error));
        return 1;
    }
    cameras.connectDevice(test::lanEntryOf(sim), devices::QVDeviceEntity::Network);
    output::MRMetalView *view = pane->videoView()->metalView();
    if (!QTest::qWaitFor([&] { return view->drawsMade() > 60; }, 120'000)) {
        std::fprintf(stderr, "the camera's pictures did not arrive\n");
        return 1;
    }
    QTest::qWait(3000); // past the start-up
    Phase studio;
    {
        const double cpu = bench::selfCpu(), x = bench::processCpu(xvfb.pid());
        const int draws = view->drawsMade(), handed = view->picturesHanded();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        studio = {bench::selfCpu() - cpu, bench::processCpu(xvfb.pid()) - x, view->drawsMade() - draws,
                  view->picturesHanded() - handed};
    }
    window.hide();
    sim.control.reset();
    QTest::qWait(500);

    // ffplay listening for RIST, fed by its own ffmpeg push of the same picture.
    const std::string port = std::to_string(pravelo::test::freeUdpPortPair());
    pravelo::test::Process player;
    // showinfo logs each picture that reaches ffplay's display queue and the status line counts the
    // ones it let go as late ("fd="): the difference is what it drew.
    const std::string playerLog = home.path().toStdString() + "/ffplay.log";
    player.start({"ffplay", "-hide_banner", "-loglevel", "info", "-stats", "-vf", "showinfo", "-x", "1280", "-y", "720",
                  "rist://@127.0.0.1:" + port},
                 playerLog);
    QTest::qWait(1000);
    pravelo::test::Process push;
    push.start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
                "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-c:v",
                "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "30", "-c:a", "aac", "-f", "mpegts", "-pes_payload_size", "0",
                "rist://127.0.0.1:" + port},
               home.path().toStdString() + "/push.log");
    QTest::qWait(5000); // ffplay finds the stream and fills its queues
    Phase ffplay;
    {
        const double cpu = bench::processCpu(player.pid()), x = bench::processCpu(xvfb.pid());
        const PlayerCounts before = playerCounts(playerLog);
        QTest::qWait(seconds * 1000);
        const PlayerCounts after = playerCounts(playerLog);
        ffplay = {bench::processCpu(player.pid()) - cpu, bench::processCpu(xvfb.pid()) - x,
                  (after.shown - before.shown) - (after.dropped - before.dropped), 0};
    }
    std::printf("%d s of a 1280x720 30 fps RIST camera on screen\n", seconds);
    print("studio", studio, seconds);
    print("ffplay", ffplay, seconds);
    std::printf("load %.1f; ffplay's pictures drawn are those its filter passed less those it let go late; studio / "
                "ffplay CPU: %.2f\n",
                bench::loadAverage(),
                ffplay.cpu > 0 ? studio.cpu / ffplay.cpu : 0.0);
    return 0;
}
