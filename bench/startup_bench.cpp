// The studio's start-up: from the exec of the application to its main window mapped on a private
// Xvfb (1600 x 1000), with an empty database, with 20 remembered network cameras, and on a first
// start beside a desktop keyring that answers late or never. The first two cases have a private
// home of their own (settings, secret file, database, logs; no session bus, so secrets go to the
// private file and no keyring is asked); the terms are accepted and the update feed points at a
// closed local port, as on a user's everyday start. One unmeasured launch per case makes the
// database and its passphrase as the studio does; the 20 cameras (on TEST-NET addresses nothing
// answers) are then written through the storage library with the passphrase the studio will read.
// The keyring cases run a session bus of their own whose Secret Service (fake-secret-service.py)
// answers every call with an error after 4 s, or never; each launch there is a new user's first
// start (a fresh home), the one start that must ask the keyring for the database's key.
// The moment of the map is read from this program's own X connection (no polling); the time to the
// log's first line ("starting": libraries loaded, application object made) from the log's stamp.
// Each launch ends by closing the main window, as a user would.
//
// Usage (Release build): pravelo_bench_startup_bench [runs=7] [application=<build>/app/pravelo]

#include "support/BenchApplication.h"
#include "BenchCpu.h"
#include "BenchFigures.h"
#include "support/BenchDisplay.h"
#include "shell/MainWindowController.h"
#include "support/PeerProcess.h"
#include "support/PrivateTestHome.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace pravelo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSavedCameras = 20;
constexpr double kTargetSeconds = 1.0;

// The wall-clock time of the log's last line holding `words` (its stamp is local time to the
// millisecond); nothing when there is none.
std::optional<std::chrono::system_clock::time_point> lastStamp(const QString &logFile, const std::string &words)
{
    std::ifstream in(logFile.toStdString());
    std::optional<std::chrono::system_clock::time_point> found;
    for (std::string line; std::getline(in, line);) {
        std::tm fields{};
        int millis = 0;
        if (line.find(words) == std::string::npos ||
            std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                        &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &millis) != 7)
            continue;
        fields.tm_year -= 1900;
        fields.tm_mon -= 1;
        fields.tm_isdst = -1;
        found = std::chrono::system_clock::from_time_t(std::mktime(&fields)) + std::chrono::milliseconds(millis);
    }
    return found;
}

struct Launch {
    double toLog = -1;    // seconds from exec to the log's first line; -1 when unread
    double toMapped = -1; // seconds from exec to the main window mapped; -1 when it never was
};

// Starts the studio, waits for its main window, closes it and waits for the process to end.
Launch launch(pravelo::test::MapWatch &watch, const std::string &application, const QString &logFile)
{
    Launch result;
    pravelo::test::Process studio;
    watch.forgetEarlier();
    const auto wallStart = std::chrono::system_clock::now();
    const auto start = Clock::now();
    if (!studio.start({application}, QFile::encodeName(logFile + ".console").toStdString())) {
        std::fprintf(stderr, "%s does not start\n", application.c_str());
        return result;
    }
    const auto mapped =
        watch.waitForMapped("Pravelo", shell::MainWindowController::kMinimumWidth, std::chrono::seconds(60));
    if (mapped) {
        result.toMapped = std::chrono::duration<double>(mapped->second - start).count();
        watch.close(mapped->first);
    }
    // Closing the window ends the event loop; the log is complete once the process has ended.
    if (!studio.waitExit(std::chrono::seconds(30))) {
        std::fprintf(stderr, "the studio did not end within 30 s of its window closing; killed\n");
        studio.kill(SIGKILL);
    }
    if (const auto stamp = lastStamp(logFile, " starting"))
        result.toLog = std::chrono::duration<double>(*stamp - wallStart).count();
    return result;
}

// `count` network cameras on TEST-NET-1 addresses, where nothing answers.
std::vector<storage::DeviceStorageEntity> unreachableCameras(int count)
{
    std::vector<storage::DeviceStorageEntity> cameras;
    for (int i = 0; i < count; ++i) {
        storage::DeviceStorageEntity camera;
        camera.connectType = 1; // network
        camera.deviceName = "Stage Cam " + std::to_string(i + 1);
        camera.serial = "bench-" + std::to_string(i + 1);
        camera.ssid = "studio-net";
        camera.ip = "192.0.2." + std::to_string(i + 1);
        camera.port = 9527;
        cameras.push_back(camera);
    }
    return cameras;
}

// A launch that did not get as far as a measure holds -1 there.
std::string spread(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    return bench::minMedianMax(std::move(values), 3);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string application = argc > 2 ? argv[2] : PRAVELO_APPLICATION;
    pravelo::test::Process xvfb;
    const std::unique_ptr<pravelo::test::MapWatch> watch = pravelo::test::watchPrivateDisplay(xvfb);
    if (!watch)
        return 1;
    QCoreApplication app(argc, argv);

    enum class Keyring { None, Slow, Hung };
    struct Case {
        const char *name;
        int cameras;
        Keyring keyring;
        std::vector<Launch> launches;
    };
    std::vector<Case> cases{{"empty database", 0, Keyring::None, {}},
                            {"20 saved cameras", kSavedCameras, Keyring::None, {}},
                            {"keyring answers in 4 s", 0, Keyring::Slow, {}},
                            {"keyring never answers", 0, Keyring::Hung, {}}};
    for (Case &each : cases) {
        if (each.keyring != Keyring::None) {
            // A session bus of its own with a keyring that is late or stuck; every launch is a
            // first start in a fresh home.
            pravelo::test::Process bus;
            std::string address;
            if (!bus.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, true) ||
                !bus.readLine(address, std::chrono::seconds(30))) {
                std::fprintf(stderr, "no private session bus\n");
                return 1;
            }
            for (int run = 0; run < runs; ++run) {
                test::PrivateTestHome home;
                if (!home.enter())
                    return 1;
                qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
                pravelo::test::privateDesktopFolders();
                pravelo::test::everydaySettings();
                pravelo::test::Process keyring;
                std::string ready;
                std::vector<std::string> command{"/usr/bin/python3", PRAVELO_FAKE_SECRET_SERVICE};
                command.push_back(each.keyring == Keyring::Slow ? "slow" : "hung");
                command.push_back("4");
                if (!keyring.start(command, {}, true) || !keyring.readLine(ready, std::chrono::seconds(30))) {
                    std::fprintf(stderr, "the fake keyring did not start\n");
                    return 1;
                }
                each.launches.push_back(
                    launch(*watch, application, platform::AppPaths::logDir() + QStringLiteral("/Pravelo.log")));
                home.leave();
            }
            continue;
        }
        test::PrivateTestHome home; // the studio inherits its environment
        if (!home.enter())
            return 1;
        home.startLog(); // this program's own lines (the database it fills), apart from the studio's
        pravelo::test::privateDesktopFolders();
        pravelo::test::everydaySettings();
        const QString logFile = platform::AppPaths::logDir() + QStringLiteral("/Pravelo.log");
        if (launch(*watch, application, logFile).toMapped < 0) {
            std::fprintf(stderr, "the studio's main window never showed (its log: %s)\n", qPrintable(logFile));
            return 1;
        }
        if (each.cameras > 0 && !pravelo::test::rememberCameras(unreachableCameras(each.cameras)))
            return 1;
        for (int run = 0; run < runs; ++run)
            each.launches.push_back(launch(*watch, application, logFile));
        home.leave();
    }

    std::printf("start-up of %s on Xvfb 1600x1000, %d launches a case after an unmeasured one, load average %.1f\n",
                application.c_str(), runs, bench::loadAverage());
    std::printf("%-24s %-25s %-25s %s\n", "s (min median max)", "exec -> first log line", "exec -> window mapped",
                "target <= 1 s");
    for (const Case &each : cases) {
        std::vector<double> toLog, toMapped;
        for (const Launch &one : each.launches) {
            toLog.push_back(one.toLog);
            toMapped.push_back(one.toMapped);
        }
        const double median = bench::quantile(toMapped, 0.5);
        std::printf("%-24s %s   %s   %s\n", each.name, spread(toLog).c_str(), spread(toMapped).c_str(),
                    median >= 0 && median <= kTargetSeconds ? "met" : "missed");
    }
    return 0;
}
