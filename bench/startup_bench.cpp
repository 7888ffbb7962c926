// The studio's start-up: from the exec of the application to its main window mapped on a private
// Xvfb (1600 x 1000), with an empty database and with 20 remembered network cameras. Each case has
// a private home of its own (settings, secret file, database, logs; no session bus, so secrets go
// to the private file and no keyring is asked); the terms are accepted and the update feed points
// at a closed local port, as on a user's everyday start. One unmeasured launch per case makes the
// database and its passphrase as the studio does; the 20 cameras (on TEST-NET addresses nothing
// answers) are then written through the storage library with the passphrase the studio will read.
// The moment of the map is read from this program's own X connection (no polling); the time to the
// log's first line ("starting": libraries loaded, application object made) from the log's stamp.
// Each launch ends by closing the main window, as a user would.
//
// Usage (Release build): pravelo_bench_startup_bench [runs=7] [application=<build>/app/pravelo]

#include "BenchCpu.h"
#include "BenchFigures.h"
#include "BenchDisplay.h"
#include "platform/AppPaths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowController.h"
#include "shell/StorageSetup.h"
#include "shell/UpdateChecker.h"
#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"
#include "support/PeerProcess.h"
#include "support/PrivateTestHome.h"

#include <QCoreApplication>
#include <QFile>

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pravelo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSavedCameras = 20;
constexpr double kTargetSeconds = 1.0;

// The X server's notices of top-level windows being mapped, read on this program's own
// connection, and the polite close of such a window.
class MapWatch {
public:
    explicit MapWatch(const std::string &display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        protocols_ = atom("WM_PROTOCOLS");
        deleteWindow_ = atom("WM_DELETE_WINDOW");
    }
    ~MapWatch() { xcb_disconnect(connection_); }
    MapWatch(const MapWatch &) = delete;
    MapWatch &operator=(const MapWatch &) = delete;

    bool ok() const { return root_ != XCB_NONE; }

    // Drops the notices of earlier launches.
    void forgetEarlier()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    // The window whose title holds `title` and which is at least `width` wide, once it is mapped,
    // and when its notice came; nothing after `timeout`. (Qt titles any untitled window, a toast
    // for one, with the application's name: the width tells the main window.)
    std::optional<std::pair<xcb_window_t, Clock::time_point>> waitForMapped(const std::string &title, int width,
                                                                             std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                const auto now = Clock::now();
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    continue;
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
                if (widthOf(window) >= width && titleOf(window).find(title) != std::string::npos)
                    return std::make_pair(window, now);
            }
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            ::poll(&ready, 1, static_cast<int>(std::max<long>(1, left.count())));
        }
        return std::nullopt;
    }

    // Asks the window to close, as a window manager does for the user.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols_;
        message.data.data32[0] = deleteWindow_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : XCB_NONE;
    }

    int widthOf(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
        return reply ? reply->width : 0;
    }

    std::string titleOf(xcb_window_t window)
    {
        const auto cookie =
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        if (!reply)
            return {};
        return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t protocols_ = XCB_NONE;
    xcb_atom_t deleteWindow_ = XCB_NONE;
};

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
Launch launch(MapWatch &watch, const std::string &application, const QString &logFile)
{
    Launch result;
    peer::Process studio;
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

// HOME and the XDG folders inside the private home, so that nothing the studio or its libraries
// keep (caches included) is shared with the user or with the other case.
void privateDesktopFolders()
{
    const QByteArray home = qgetenv(platform::AppPaths::kHomeEnv);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
}

// The settings of a user who has started the studio before: terms accepted, and the update feed
// on a closed local port so that no launch waits on the Internet.
void everydaySettings()
{
    platform::UserDefaults settings(platform::AppPaths::settingsFile());
    settings.setValue(QString::fromLatin1(shell::AppDelegate::kTermsKey), 1);
    settings.setValue(QString::fromLatin1(shell::UpdateChecker::kFeedURLKey), QStringLiteral("http://127.0.0.1:9/"));
    settings.sync();
}

// Writes `count` network cameras into the database the unmeasured launch made, opened as the
// studio opens it; false when it cannot be read.
bool rememberCameras(int count)
{
    platform::SecretStore secrets;
    if (shell::StorageSetup::configure(secrets, platform::AppPaths::dataDir()) != shell::StorageSetup::Outcome::Ready) {
        std::fprintf(stderr, "the database the studio made does not open here\n");
        return false;
    }
    std::vector<storage::DeviceStorageEntity> cameras;
    for (int i = 0; i < count; ++i) {
        storage::DeviceStorageEntity camera;
        camera.connectType = 1; // network
        camera.deviceName = "Stage Cam " + std::to_string(i + 1);
        camera.serial = "bench-" + std::to_string(i + 1);
        camera.ssid = "studio-net";
        camera.ip = "192.0.2." + std::to_string(i + 1); // TEST-NET-1: nothing answers there
        camera.port = 9527;
        cameras.push_back(camera);
    }
    storage::DeviceDao dao;
    dao.insertArrayWithDevices(cameras);
    const bool stored = static_cast<int>(dao.queryAll().size()) == count;
    storage::DatabaseManager::configure({}, {});
    return stored;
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
    peer::Process xvfb;
    if (!bench::startPrivateDisplay(xvfb, "1600x1000x24"))
        return 1;
    MapWatch watch(qgetenv("DISPLAY").toStdString());
    if (!watch.ok()) {
        std::fprintf(stderr, "no connection to the private X server\n");
        return 1;
    }
    QCoreApplication app(argc, argv);

    struct Case {
        const char *name;
        int cameras;
        std::vector<Launch> launches;
    };
    std::vector<Case> cases{{"empty database", 0, {}}, {"20 saved cameras", kSavedCameras, {}}};
    for (Case &each : cases) {
        test::PrivateTestHome home; // the studio inherits its environment
        if (!home.enter())
            return 1;
        home.startLog(); // this program's own lines (the database it fills), apart from the studio's
        privateDesktopFolders();
        everydaySettings();
        const QString logFile = platform::AppPaths::logDir() + QStringLiteral("/Pravelo.log");
        if (launch(watch, application, logFile).toMapped < 0) {
            std::fprintf(stderr, "the studio's main window never showed (its log: %s)\n", qPrintable(logFile));
            return 1;
        }
        if (each.cameras > 0 && !rememberCameras(each.cameras))
            return 1;
        for (int run = 0; run < runs; ++run)
            each.launches.push_back(launch(watch, application, logFile));
        home.leave();
    }

    std::printf("start-up of %s on Xvfb 1600x1000, %d launches a case after an unmeasured one, load average %.1f\n",
                application.c_str(), runs, bench::loadAverage());
    std::printf("%-18s %-25s %-25s %s\n", "s (min median max)", "exec -> first log line", "exec -> window mapped",
                "target <= 1 s");
    for (const Case &each : cases) {
        std::vector<double> toLog, toMapped;
        for (const Launch &one : each.launches) {
            toLog.push_back(one.toLog);
            toMapped.push_back(one.toMapped);
        }
        const double median = bench::quantile(toMapped, 0.5);
        std::printf("%-18s %s   %s   %s\n", each.name, spread(toLog).c_str(), spread(toMapped).c_str(),
                    median >= 0 && median <= kTargetSeconds ? "met" : "missed");
    }
    return 0;
}
