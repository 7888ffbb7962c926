// The whole studio with its window: the real main window and the studio's shared services, built
// as the application's entry point builds them, on a private Xvfb (1600 x 1000, software OpenGL),
// with one network camera (the camera peer of tools/camera-sim over TLS, its ffmpeg pushing
// FFmpeg's testsrc2 at 1280 x 720, 30 pictures a second, and a tone over RIST) live in the
// window's preview, while the global manager pushes live to nginx-RTMP on loopback and records
// locally, both at 720p and 30 pictures a second: the job of the whole-job benchmark
// (studio_job_bench), started through the same calls instead of a click. The loudspeaker and the
// virtual camera are what the studio makes of them on this machine.
//
// The peer: one ffmpeg doing the same job from its own RIST stream of the same pictures (the
// whole-job benchmark's chained command) and showing the pictures in an SDL window on the same
// X server, as a preview.
//
// The sides take turns run by run (studio, peer, studio, ...), so that a change in the machine's
// load meets both alike. Each run: `warm-up` seconds, then a window of `seconds` in which the
// side's CPU (user + system) and resident memory (sampled every 100 ms) are measured, with the
// X server's CPU, the pictures the studio's window drew and the load average beside them. The
// studio's window is hidden (its camera stays connected) while the peer runs. The pushing ffmpeg
// processes are counted on neither side.
//
// Usage (Release build): pravelo_bench_studio_window_bench [seconds=45] [warm-up=15] [runs=3]

#include "support/BenchDisplay.h"
#include "BenchFigures.h"
#include "BenchJob.h"
#include "output/render/MRMetalView.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "shell/AppDelegate.h"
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
};

// One run of the peer: ffmpeg doing the job and previewing, fed by its own pushing ffmpeg.
Run peerRun(const peer::NginxRtmpServer &server, pid_t xServer, const std::string &dir, int run, int seconds, int warmUp)
{
    const std::string port = std::to_string(peer::freeUdpPortPair());
    peer::Process chained;
    chained.start(bench::chainedFfmpeg(port, server.url("peer" + std::to_string(run)),
                                       dir + "/peer" + std::to_string(run) + ".mp4",
                                       {"-map", "0:v:0", "-pix_fmt", "yuv420p", "-window_size", "960x540", "-f",
                                        "sdl2", "Peer preview"}),
                  dir + "/peer.log");
    QTest::qWait(1000);
    peer::Process push;
    push.start(bench::cameraPush(port), dir + "/push.log");
    QTest::qWait(warmUp * 1000);
    Run one;
    one.load = bench::loadAverage();
    const double x = bench::processCpu(xServer);
    const pid_t pid = chained.pid();
    one.side = bench::measure(seconds, [pid] { return bench::processCpu(pid); }, [pid] { return bench::residentKiB(pid); });
    one.xCpu = bench::processCpu(xServer) - x;
    if (!chained.running())
        std::fprintf(stderr, "peer run %d: ffmpeg ended before its window did (see %s/peer.log)\n", run + 1, dir.c_str());
    chained.kill(SIGINT);
    push.kill(SIGTERM);
    return one;
}


} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 45;
    const int warmUp = argc > 2 ? std::max(3, std::atoi(argv[2])) : 15;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    test::PrivateTestHome home; // settings, secrets, database and logs; no keyring
    if (!home.enter())
        return 1;
    log::LogConfig logConfig;
    logConfig.directory = platform::AppPaths::logDir().toStdString();
    log::init(logConfig);
    peer::Process xvfb;
    if (!bench::startPrivateDisplay(xvfb, "1600x1000x24"))
        return 1;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // as the studio's entry point
    QApplication app(argc, argv);
    peer::NginxRtmpServer server;
    if (!bench::startRtmpServer(server))
        return 1;

    platform::SecretStore secrets;
    shell::StorageSetup::configure(secrets, platform::AppPaths::dataDir());
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setValue(QString::fromLatin1(shell::AppDelegate::kTermsKey), 1);
    defaults.setValue(QString::fromLatin1(shell::UpdateChecker::kFeedURLKey), QStringLiteral("http://127.0.0.1:9/"));
    output::QVGlobalManger &manager = output::QVGlobalManger::shared();
    QTemporaryDir outputs;
    bench::jobAt720p(manager.settings(), outputs.path());
    test::TestLivePlatforms platforms;

    std::vector<Run> measured, peers;
    qsizetype videoViews = 0;
    {
        // The camera service keeps off the cameras' real ports; the rest is the studio's own.
        shell::AppDelegate delegate(shell::AppStartOptions{test::studioCameraOptions(manager.settings(), &secrets, &defaults)});
        shell::HomeViewController::setAssistPanelFactory(&shell::makeStudioAssistPanel);
        shell::MainWindowController *window = delegate.mainWindowController();
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            std::fprintf(stderr, "the main window was not shown\n");
            return 1;
        }
        delegate.applicationDidFinishLaunching();

        test::LanCamera camera = test::startLanCamera(QStringLiteral("127.0.0.1"), QStringLiteral("Bench Cam"),
                                                      platform::AppPaths::logDir());
        if (!camera.error.isEmpty()) {
            std::fprintf(stderr, "the camera peer does not listen: %s\n", qPrintable(camera.error));
            return 1;
        }
        if (!bench::connectCamera(*devices::QVConnectedService::shared(), camera) ||
            !QTest::qWaitFor([&] { return drawsIn(*window) > 60; }, 120'000)) {
            std::fprintf(stderr, "the camera's pictures did not reach the window's preview\n");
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
            measured.push_back(one);
            bench::stopLiveAndRecording(manager);
            window->hide();
            QTest::qWait(1000);
            peers.push_back(peerRun(server, xvfb.pid(), outputs.path().toStdString(), run, seconds, warmUp));
            window->show();
            (void)QTest::qWaitForWindowExposed(window);
        }
        // The shared services live for the process: the camera leaves them as when the user
        // forgets it, so that no picture or sound is under way while the process ends.
        window->close();
        for (const devices::EntityPtr &listed : devices::QVConnectedService::shared()->connectedDevices())
            devices::QVConnectedService::shared()->deleteDevice(listed);
        QTest::qWait(1000);
        camera.control.reset();
    }

    std::printf("%d s window after %d s warm-up, %d runs; main window on Xvfb 1600x1000 previewing a 1280x720 30 fps "
                "RIST camera, live to nginx-RTMP + fragmented MP4 at 720p30\n",
                seconds, warmUp, runs);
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
        if (run < peers.size()) {
            peerCores.push_back(peers[run].side.cpu / seconds);
            peerPeaks.push_back(peers[run].side.peakMiB);
            print(run, "ffmpeg", peers[run], false);
        }
    }
    std::printf("studio: median %.2f cores (aim: under about %.1f), median peak %.1f MiB\n", bench::quantile(cores, 0.5),
                kAimCores, bench::quantile(peaks, 0.5));
    std::printf("ffmpeg job + SDL preview: median %.2f cores, median peak %.1f MiB\n", bench::quantile(peerCores, 0.5),
                bench::quantile(peerPeaks, 0.5));
    std::fflush(stdout);
    storage::DatabaseManager::configure({}, {});
    home.leave();
    return 0;
}
