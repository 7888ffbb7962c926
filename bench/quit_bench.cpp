// The studio's quit while a camera streams: the real application on a private Xvfb, in a private
// home whose database remembers one network camera, the camera peer (tools/camera-sim) on
// loopback. Each launch waits until the camera has been asked for its stream and then lets it
// stream for a while, closes the main window as a user would, and waits for the process to end.
// What is seen: how the process ended (exit code, or the signal that ended it, or still running
// 30 s after the close) and the time from the close to its end. One unmeasured launch first makes
// the database and its passphrase, as on a first start.
//
// Usage (Release build): pravelo_bench_quit_bench [runs=5] [stream seconds=8] [application=<build>/app/pravelo]

#include "support/BenchApplication.h"
#include "BenchCpu.h"
#include "BenchFigures.h"
#include "support/BenchDisplay.h"
#include "shell/MainWindowController.h"
#include "support/PeerProcess.h"
#include "support/PrivateTestHome.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace pravelo;
using Clock = std::chrono::steady_clock;

namespace {

const char *const kCameraName = "Quit Cam";
const char *const kCameraId = "Quit Cam-ID";

struct Quit {
    bool shown = false;     // the main window was mapped
    bool streamed = false;  // the camera was asked for its stream before the close
    double seconds = -1;    // from the close to the process's end; -1 when it did not end
    std::string outcome;    // "exit 0", "signal 11 (Segmentation fault)", "hung"
};

std::string outcomeOf(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")" +
               (WCOREDUMP(status) ? ", core" : "");
    return "status " + std::to_string(status);
}

// Whether the camera peer prints, within `timeout`, the stream request the studio sends once its
// session is up.
bool streamRequested(pravelo::test::Process &camera, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (Clock::now() < deadline)
        if (camera.readLine(line, std::chrono::milliseconds(500)) &&
            line.find("set_stream_resolution") != std::string::npos)
            return true;
    return false;
}

// Starts the studio, waits for its main window, lets the camera stream for `streamSeconds` (when
// `camera` is given), closes the window and waits for the process to end.
Quit launch(pravelo::test::MapWatch &watch, const std::string &application, const QString &console, pravelo::test::Process *camera,
            int streamSeconds)
{
    Quit result;
    pravelo::test::Process studio;
    watch.forgetEarlier();
    if (!studio.start({application}, QFile::encodeName(console).toStdString())) {
        result.outcome = "did not start";
        return result;
    }
    const auto mapped =
        watch.waitForMapped("Pravelo", shell::MainWindowController::kMinimumWidth, std::chrono::seconds(60));
    if (!mapped) {
        result.outcome = "no window";
        return result;
    }
    result.shown = true;
    if (camera) {
        result.streamed = streamRequested(*camera, std::chrono::seconds(60));
        std::this_thread::sleep_for(std::chrono::seconds(streamSeconds));
    }
    const auto closed = Clock::now();
    watch.close(mapped->first);
    if (!studio.waitExit(std::chrono::seconds(30))) {
        result.outcome = "hung";
        studio.kill(SIGKILL);
        return result;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - closed).count();
    result.outcome = outcomeOf(studio.exitStatus());
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int streamSeconds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 8;
    const std::string application = argc > 3 ? argv[3] : PRAVELO_APPLICATION;
    pravelo::test::Process xvfb;
    const std::unique_ptr<pravelo::test::MapWatch> watch = pravelo::test::watchPrivateDisplay(xvfb);
    if (!watch)
        return 1;
    QCoreApplication app(argc, argv);
    test::PrivateTestHome home; // the studio and the camera peer inherit its environment
    if (!home.enter())
        return 1;
    home.startLog();
    pravelo::test::privateDesktopFolders();
    pravelo::test::everydaySettings();
    const QString console = platform::AppPaths::logDir() + QStringLiteral("/studio.console");

    pravelo::test::Process camera;
    std::string listening;
    if (!camera.start({PRAVELO_CAMERA_SIM, "--name", kCameraName, "--id", kCameraId}, {}, true) ||
        !camera.readLine(listening, std::chrono::seconds(30)) || listening.rfind(':') == std::string::npos) {
        std::fprintf(stderr, "the camera peer does not listen\n");
        return 1;
    }
    const int port = std::atoi(listening.substr(listening.rfind(':') + 1).c_str());

    if (!launch(*watch, application, console, nullptr, 0).shown) {
        std::fprintf(stderr, "the studio's first launch failed\n");
        return 1;
    }
    storage::DeviceStorageEntity remembered;
    remembered.connectType = 1; // network
    remembered.deviceName = kCameraName;
    remembered.serial = kCameraId;
    remembered.ssid = "studio-net";
    remembered.ip = "127.0.0.1";
    remembered.port = port;
    if (!pravelo::test::rememberCameras({remembered}))
        return 1;

    std::vector<Quit> quits;
    for (int run = 0; run < runs; ++run)
        quits.push_back(launch(*watch, application, console, &camera, streamSeconds));

    std::printf("quit of %s on Xvfb 1600x1000 after %d s of one streaming camera, load average %.1f\n",
                application.c_str(), streamSeconds, bench::loadAverage());
    std::printf("%-4s %-9s %-14s %s\n", "run", "streamed", "close->end s", "ended by");
    int clean = 0;
    std::vector<double> seconds;
    for (size_t i = 0; i < quits.size(); ++i) {
        const Quit &quit = quits[i];
        std::printf("%-4zu %-9s %-14s %s\n", i + 1, quit.streamed ? "yes" : "no",
                    quit.seconds < 0 ? "-" : std::to_string(quit.seconds).substr(0, 5).c_str(), quit.outcome.c_str());
        clean += quit.outcome == "exit 0";
        if (quit.seconds >= 0)
            seconds.push_back(quit.seconds);
    }
    std::printf("clean exits %d of %d; close->end s (min median max) %s\n", clean, runs,
                bench::minMedianMax(seconds, 3).c_str());
    home.leave();
    return clean == runs ? 0 : 2;
}
