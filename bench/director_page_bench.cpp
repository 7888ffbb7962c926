// The director page's cost per camera: 1, 2 and 4 network cameras (the camera peer of
// tools/camera-sim over TLS, each ffmpeg pushing a moving 1280 x 720 test picture at 30 frames a
// second over RIST) connected to the studio, whose hub takes their pictures as in the running
// studio, on a private Xvfb. With each count, the studio's CPU seconds with the settings dialog's
// director page closed, then open in per-camera mode (a live 160 x 90 thumbnail on each card);
// the difference per camera is what the page adds. Beside it, in the same run, two ffmpeg
// processes receive the same kind of RIST stream (each from its own push with the camera peer's
// arguments) at the same time: `ffmpeg -i rist://… -f null -`, and the same with
// `-vf fps=15,scale=160:90`; their difference is what that filter adds to ffmpeg. The pushing
// ffmpeg processes are counted on neither side.
// Run the Release build: pravelo_bench_director_page_bench [seconds per phase]

#include "BenchCpu.h"
#include "support/BenchDisplay.h"
#include "BenchStudio.h"
#include "devices/QVConnectedService.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/hub/MediaOutputService.h"
#include "output/render/VideoRenderingView.h"
#include "shell/SettingDirectorView.h"
#include "support/LanCamera.h"
#include "support/PeerProcess.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

using namespace pravelo;

namespace {

constexpr int kCounts[] = {1, 2, 4};

// The studio derives a camera's stream ports from the last number of its address: four
// addresses of their own, above the block the test programs take.
QString benchCameraAddress(int index) { return QStringLiteral("127.0.0.%1").arg(241 + index); }

// CPU seconds of this process and of the X server while `seconds` pass with events served.
struct Spent {
    double self = 0;
    double x = 0;
};

Spent measure(pid_t xServer, int seconds)
{
    const double self = bench::selfCpu(), x = bench::processCpu(xServer);
    QTest::qWait(seconds * 1000);
    return {bench::selfCpu() - self, bench::processCpu(xServer) - x};
}

// The camera peer's push of its 720p30 test picture to a RIST listener at `port`.
bool startPush(pravelo::test::Process &push, int port, const std::string &log)
{
    return push.start({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "warning", "-re", "-f", "lavfi", "-i",
                       "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000",
                       "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "30", "-c:a", "aac",
                       "-f", "mpegts", "rist://127.0.0.1:" + std::to_string(port)},
                      log);
}

// ffmpeg receiving at `port` and throwing the pictures away, through `filter` when given.
bool startReceiver(pravelo::test::Process &receiver, int port, const std::string &filter, const std::string &log)
{
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error",
                                  "-i",     "rist://@127.0.0.1:" + std::to_string(port)};
    if (!filter.empty())
        argv.insert(argv.end(), {"-vf", filter});
    argv.insert(argv.end(), {"-f", "null", "-"});
    return receiver.start(argv, log);
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
    pravelo::test::Process xvfb;
    if (!pravelo::test::startPrivateDisplay(xvfb))
        return 1;
    QApplication app(argc, argv);

    // The studio: settings (720p pull, per-camera director), the database, the cameras and the hub.
    bench::BenchStudio bed;
    bed.settings.setDirectorUnify(1);
    QMainWindow window;
    window.resize(552, 564);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }

    std::vector<test::LanCamera> sims;
    std::printf("director page, %d s per phase, load average at start %.1f\n", seconds, bench::loadAverage());
    std::printf("cameras  closed CPU  open CPU   added   per camera   Xvfb added  thumbnails drawn/s per camera\n");
    for (const int count : kCounts) {
        while (static_cast<int>(sims.size()) < count) {
            const int index = static_cast<int>(sims.size());
            test::LanCamera sim = test::startLanCamera(benchCameraAddress(index),
                                                       QStringLiteral("Bench Cam %1").arg(index + 1), bed.home.path());
            if (!sim.error.isEmpty()) {
                std::fprintf(stderr, "the camera peer does not listen: %s\n", qPrintable(sim.error));
                return 1;
            }
            bed.cameras.connectDevice(test::lanEntryOf(sim), devices::QVDeviceEntity::Network);
            sims.push_back(std::move(sim));
        }
        if (!QTest::qWaitFor([&] { return static_cast<int>(bed.cameras.connectedDevices().size()) == count; }, 120'000)) {
            std::fprintf(stderr, "%d cameras did not connect\n", count);
            return 1;
        }
        QTest::qWait(5000); // the new streams start and settle

        const Spent closed = measure(xvfb.pid(), seconds);
        auto *page = new shell::SettingDirectorView(bed.settings, &bed.cameras, &window);
        page->setGeometry(0, 0, 552, 564);
        page->show();
        const auto drawnEverywhere = [&] {
            for (const shell::DirectorCameraCard &card : page->cards())
                if (card.thumbnail->renderedFrames() == 0)
                    return false;
            return page->cards().size() == count;
        };
        if (!QTest::qWaitFor(drawnEverywhere, 120'000)) {
            std::fprintf(stderr, "the cards did not all get pictures with %d cameras\n", count);
            return 1;
        }
        QTest::qWait(2000);
        int before = 0;
        for (const shell::DirectorCameraCard &card : page->cards())
            before += card.thumbnail->renderedFrames();
        const Spent open = measure(xvfb.pid(), seconds);
        int drawn = -before;
        for (const shell::DirectorCameraCard &card : page->cards())
            drawn += card.thumbnail->renderedFrames();
        delete page;
        QTest::qWait(1000);
        const double added = open.self - closed.self;
        std::printf("%7d  %8.2f s  %7.2f s  %5.2f s  %5.2f s (%4.1f %%)  %6.2f s   %5.1f\n", count, closed.self,
                    open.self, added, added / count, 100.0 * added / count / seconds, open.x - closed.x,
                    static_cast<double>(drawn) / count / seconds);
    }
    window.hide();
    for (test::LanCamera &sim : sims)
        sim.control.reset();
    QTest::qWait(1000);

    // ffmpeg on the same kind of stream, with and without the thumbnail's filter, at the same time.
    const std::string logs = bed.home.path().toStdString();
    pravelo::test::Process plain, filtered, pushPlain, pushFiltered;
    const int plainPort = pravelo::test::freeUdpPortPair();
    const bool plainStarted = startReceiver(plain, plainPort, {}, logs + "/plain.log");
    QTest::qWait(500); // its ports are taken before the second pair is picked
    const int filteredPort = pravelo::test::freeUdpPortPair();
    if (!plainStarted || filteredPort == plainPort ||
        !startReceiver(filtered, filteredPort, "fps=15,scale=160:90", logs + "/filtered.log")) {
        std::fprintf(stderr, "ffmpeg did not start\n");
        return 1;
    }
    QTest::qWait(1000);
    if (!startPush(pushPlain, plainPort, logs + "/push-plain.log") ||
        !startPush(pushFiltered, filteredPort, logs + "/push-filtered.log")) {
        std::fprintf(stderr, "the pushing ffmpeg did not start\n");
        return 1;
    }
    QTest::qWait(5000); // both find the stream
    const double plainStart = bench::processCpu(plain.pid()), filteredStart = bench::processCpu(filtered.pid());
    QTest::qWait(seconds * 1000);
    const double plainCpu = bench::processCpu(plain.pid()) - plainStart;
    const double filteredCpu = bench::processCpu(filtered.pid()) - filteredStart;
    const double ffmpegAdded = filteredCpu - plainCpu;
    std::printf("ffmpeg -i rist -f null -: %.2f s; with -vf fps=15,scale=160:90: %.2f s; the filter adds %.2f s "
                "(%.1f %%)\n",
                plainCpu, filteredCpu, ffmpegAdded, 100.0 * ffmpegAdded / seconds);
    std::printf("load average at the end %.1f\n", bench::loadAverage());
    return 0;
}
