// The whole studio with its window: the real main window and the studio's shared services, built
// as the application's entry point builds them, on a private Xvfb (1600 x 1000, software OpenGL),
// with `cameras` network cameras (the camera peer of tools/camera-sim over TLS, each on its own
// loopback address, its ffmpeg pushing FFmpeg's testsrc2 at 1280 x 720, 30 pictures a second, and
// a tone over RIST) live in the window (the first in the preview, every one in its list), while the global manager pushes live to nginx-RTMP on loopback and records
// locally, both at 720p and 30 pictures a second: the job of the whole-job benchmark
// (studio_job_bench), started through the same calls instead of a click. The loudspeaker and the
// virtual camera are what the studio makes of them on this machine.
//
// The peer: one ffmpeg doing the same job from its own RIST stream of the same pictures (the
// whole-job benchmark's chained command) and showing the pictures in an SDL window on the same
// X server, as a preview; with more cameras, one more ffmpeg per camera receiving its own RIST
// stream and showing it in a small SDL window (the studio shows every camera too). The peer's CPU
// and resident memory are the sums of its processes.
//
// The sides take turns run by run (studio, peer, studio, ...), so that a change in the machine's
// load meets both alike. Each run: `warm-up` seconds, then a window of `seconds` in which the
// side's CPU (user + system) and resident memory (sampled every 100 ms) are measured, with the
// X server's CPU, the pictures the studio's window drew and the load average beside them. The
// studio's window is hidden (its camera stays connected) while the peer runs. The pushing ffmpeg
// processes are counted on neither side.
//
// Usage (Release build): pravelo_bench_studio_window_bench [seconds=45] [warm-up=15] [runs=3] [cameras=1]

#include "support/BenchDisplay.h"
#include "BenchFigures.h"
#include "BenchJob.h"
#include "output/render/MRMetalView.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/PictureMemory.h"
#include "shell/AppDelegate.h"
#include "support/TestStudio.h"
#include "shell/HomeViewController.h"
#include "shell/MainWindowController.h"
#include "shell/StorageSetup.h"
#include "shell/StudioAssistPanel.h"
#include "shell/UpdateChecker.h"
#include "storage/DatabaseManager.h"
#include "support/PrivateTestHome.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace pravelo;

namespace {

constexpr double kAimCores = 1.3;

// Every picture the window's video views have drawn so far.
int drawsIn(const QWidget &window)
{
    int draws = 0;
    for (const output::MRMetalView *view : window.findChildren<output::MRMetalView *>())
        draws += view->drawsMade();
    return draws;
}

struct Run {
    bench::Window side;
    double xCpu = 0;
    double drawnPerSecond = 0;
    double load = 0;
    bench::Heap heap; // the studio's, at the end of its window
};

// A camera of the peer beyond the first: ffmpeg receiving its RIST stream and showing it small.
std::vector<std::string> peerViewer(const std::string &port, int camera)
{
    return {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-fifo_size", "65536", "-overrun_nonfatal",
            "1", "-f", "mpegts", "-i", "rist://@127.0.0.1:" + port, "-map", "0:v:0", "-pix_fmt", "yuv420p",
            "-window_size", "320x180", "-f", "sdl2", "Peer camera " + std::to_string(camera + 1)};
}

// One run of the peer: ffmpeg doing the job and previewing, one more ffmpeg showing each further
// camera, each fed by its own pushing ffmpeg.
Run peerRun(const pravelo::test::NginxRtmpServer &server, pid_t xServer, const std::string &dir, int run, int seconds, int warmUp,
            int cameras)
{
    std::vector<std::unique_ptr<pravelo::test::Process>> sides, pushes;
    std::vector<std::string> ports;
    // Every camera's pair of ports is chosen before any side takes one, so a pair handed out is
    // still free to be handed out again: each must differ from those already chosen.
    std::vector<int> chosen;
    for (int attempt = 0; static_cast<int>(chosen.size()) < cameras && attempt < 256; ++attempt) {
        const int port = pravelo::test::freeUdpPortPair();
        if (port != 0 && std::none_of(chosen.begin(), chosen.end(), [port](int taken) { return std::abs(taken - port) < 2; }))
            chosen.push_back(port);
    }
    if (static_cast<int>(chosen.size()) < cameras) {
        std::fprintf(stderr, "peer run %d: no %d free pairs of UDP ports\n", run + 1, cameras);
        return {};
    }
    for (int camera = 0; camera < cameras; ++camera) {
        ports.push_back(std::to_string(chosen[static_cast<size_t>(camera)]));
        auto side = std::make_unique<pravelo::test::Process>();
        const std::string log = dir + "/peer" + std::to_string(camera) + ".log";
        if (camera == 0)
            side->start(bench::chainedFfmpeg(ports.back(), server.url("peer" + std::to_string(run)),
                                             dir + "/peer" + std::to_string(run) + ".mp4",
                                             {"-map", "0:v:0", "-pix_fmt", "yuv420p", "-window_size", "960x540", "-f",
                                              "sdl2", "Peer preview"}),
                        log);
        else
            side->start(peerViewer(ports.back(), camera), log);
        sides.push_back(std::move(side));
    }
    QTest::qWait(1000);
    for (const std::string &port : ports) {
        pushes.push_back(std::make_unique<pravelo::test::Process>());
        pushes.back()->start(bench::cameraPush(port), dir + "/push.log");
    }
    QTest::qWait(warmUp * 1000);
    Run one;
    one.load = bench::loadAverage();
    const double x = bench::processCpu(xServer);
    const auto sum = [&sides](const auto &of) {
        double total = 0;
        for (const auto &side : sides)
            total += static_cast<double>(of(side->pid()));
        return total;
    };
    one.side = bench::measure(
        seconds, [&] { return sum(bench::processCpu); },
        [&] { return static_cast<long>(sum(bench::residentKiB)); });
    one.xCpu = bench::processCpu(xServer) - x;
    for (size_t camera = 0; camera < sides.size(); ++camera) {
        if (!sides[camera]->running())
            std::fprintf(stderr, "peer run %d: ffmpeg of camera %zu ended before its window did (see %s/peer%zu.log)\n",
                         run + 1, camera + 1, dir.c_str(), camera);
        sides[camera]->kill(SIGINT);
    }
    for (const auto &push : pushes)
        push->kill(SIGTERM);
    return one;
}


} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 45;
    const int warmUp = argc > 2 ? std::max(3, std::atoi(argv[2])) : 15;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int cameraCount = argc > 4 ? std::clamp(std::atoi(argv[4]), 1, 8) : 1;
    platform::keepPictureMemoryInProcess(); // as the studio's entry point, before any thread starts
    test::PrivateTestHome home; // settings, secrets, database and logs; no keyring
    if (!home.enter())
        return 1;
    log::LogConfig logConfig;
    logConfig.directory = platform::AppPaths::logDir().toStdString();
    log::init(logConfig);
    pravelo::test::Process xvfb;
    if (!pravelo::test::startPrivateDisplay(xvfb, "1600x1000x24"))
        return 1;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // as the studio's entry point
    QApplication app(argc, argv);
    pravelo::test::NginxRtmpServer server;
    if (!bench::startRtmpServer(server))
        return 1;

    platform::SecretStore secrets;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setValue(QString::fromLatin1(shell::AppDelegate::kTermsKey), 1);
    defaults.setValue(QString::fromLatin1(shell::UpdateChecker::kFeedURLKey), QStringLiteral("http://127.0.0.1:9/"));
    shell::Studio &studio = pravelo::test::testStudio();
    shell::StorageSetup::configure(studio.database(), secrets, platform::AppPaths::dataDir());
    output::QVGlobalManger &manager = studio.jobs();
    QTemporaryDir outputs;
    bench::jobAt720p(manager.settings(), outputs.path());
    test::TestLivePlatforms platforms(manager);

    std::vector<Run> measured, peers;
    qsizetype videoViews = 0;
    {
        // The camera service keeps off the cameras' real ports; the rest is the studio's own.
        shell::AppDelegate delegate(studio, shell::AppStartOptions{test::studioCameraOptions(manager.settings(), &secrets, &defaults), true});
        shell::MainWindowController *window = delegate.mainWindowController();
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            std::fprintf(stderr, "the main window was not shown\n");
            return 1;
        }
        delegate.applicationDidFinishLaunching();

        devices::QVConnectedService &connected = studio.devices().cameras();
        std::vector<test::LanCamera> cameras;
        for (int index = 0; index < cameraCount; ++index) {
            cameras.push_back(test::startLanCamera(QStringLiteral("127.0.0.%1").arg(1 + index),
                                                   QStringLiteral("Bench Cam %1").arg(index + 1),
                                                   platform::AppPaths::logDir()));
            if (!cameras.back().error.isEmpty()) {
                std::fprintf(stderr, "the camera peer does not listen: %s\n", qPrintable(cameras.back().error));
                return 1;
            }
            connected.connectDevice(test::lanEntryOf(cameras.back()), devices::QVDeviceEntity::Network);
        }
        const auto sessions = [&connected] {
            const std::vector<devices::EntityPtr> listed = connected.connectedDevices();
            return std::count_if(listed.begin(), listed.end(),
                                 [](const devices::EntityPtr &entity) { return entity->sessionConnected(); });
        };
        if (!QTest::qWaitFor([&] { return sessions() == cameraCount; }, 120'000) ||
            !QTest::qWaitFor([&] { return drawsIn(*window) > 60; }, 120'000)) {
            std::fprintf(stderr, "the cameras' pictures did not reach the window's preview\n");
            return 1;
        }
        videoViews = window->findChildren<output::MRMetalView *>().size();
        for (int run = 0; run < runs; ++run) {
            if (!bench::startLiveAndRecording(manager, platforms, server.url("window" + std::to_string(run)))) {
                std::fprintf(stderr, "the studio's live push did not start\n");
                return 1;
            }
            QTest::qWait(warmUp * 1000);
            Run one;
            one.load = bench::loadAverage();
            const double x = bench::processCpu(xvfb.pid());
            const int draws = drawsIn(*window);
            one.side = bench::measure(seconds, bench::selfCpu, [] { return bench::residentKiB(::getpid()); });
            one.xCpu = bench::processCpu(xvfb.pid()) - x;
            one.drawnPerSecond = static_cast<double>(drawsIn(*window) - draws) / seconds;
            one.heap = bench::heapNow();
            measured.push_back(one);
            bench::stopLiveAndRecording(manager);
            window->hide();
            QTest::qWait(1000);
            peers.push_back(
                peerRun(server, xvfb.pid(), outputs.path().toStdString(), run, seconds, warmUp, cameraCount));
            window->show();
            (void)QTest::qWaitForWindowExposed(window);
        }
        // The shared services live for the process: the camera leaves them as when the user
        // forgets it, so that no picture or sound is under way while the process ends.
        window->close();
        for (const devices::EntityPtr &listed : connected.connectedDevices())
            connected.deleteDevice(listed);
        QTest::qWait(1000);
        cameras.clear();
    }

    std::printf("%d s window after %d s warm-up, %d runs; main window on Xvfb 1600x1000 showing %d 1280x720 30 fps "
                "RIST camera(s), live to nginx-RTMP + fragmented MP4 at 720p30\n",
                seconds, warmUp, runs, cameraCount);
    std::printf("run  side    CPU s (cores)  peak MiB   Xvfb CPU s  drawn/s (%lld video views)  load\n",
                static_cast<long long>(videoViews));
    std::vector<double> cores, peaks, peerCores, peerPeaks;
    const auto print = [seconds](size_t run, const char *side, const Run &one, bool drawn) {
        std::printf("%3zu  %-6s %7.1f (%4.2f)  %7.1f   %8.1f   %6s                   %4.1f\n", run + 1, side, one.side.cpu,
                    one.side.cpu / seconds, one.side.peakMiB, one.xCpu,
                    drawn ? QByteArray::number(one.drawnPerSecond, 'f', 1).constData() : "-", one.load);
    };
    for (size_t run = 0; run < measured.size(); ++run) {
        cores.push_back(measured[run].side.cpu / seconds);
        peaks.push_back(measured[run].side.peakMiB);
        print(run, "studio", measured[run], true);
        const bench::Heap &heap = measured[run].heap;
        std::printf("     studio's heap: %.1f MiB in use, %.1f MiB kept free, %.1f MiB mapped\n", heap.inUseMiB,
                    heap.keptFreeMiB, heap.mappedMiB);
        if (run < peers.size()) {
            peerCores.push_back(peers[run].side.cpu / seconds);
            peerPeaks.push_back(peers[run].side.peakMiB);
            print(run, "ffmpeg", peers[run], false);
        }
    }
    std::printf("studio: median %.2f cores (aim: under about %.1f), median peak %.1f MiB\n", bench::quantile(cores, 0.5),
                kAimCores, bench::quantile(peaks, 0.5));
    std::printf("ffmpeg job + SDL preview (+ one SDL viewer per further camera): median %.2f cores, median peak %.1f MiB\n", bench::quantile(peerCores, 0.5),
                bench::quantile(peerPeaks, 0.5));
    std::fflush(stdout);
    home.leave();
    return 0;
}
