#pragma once
// The real studio application as the benchmarks launch it: on a private X server (BenchDisplay.h),
// in a private home whose desktop folders are its own, with the settings of a user who has started
// it before, and with cameras remembered in its database; and the X notices of its windows, read
// on the benchmark's own connection, with the polite close a window manager sends.

#include "support/BenchDisplay.h"
#include "platform/AppPaths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/StorageSetup.h"
#include "shell/UpdateChecker.h"
#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pravelo::test {

// The X server's notices of top-level windows being mapped, read on this program's own
// connection, and the polite close of such a window.
class MapWatch {
public:
    using Clock = std::chrono::steady_clock;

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

// A private Xvfb (1600 x 1000) in `xvfb`, made the display Qt uses, and the watch on its windows;
// none, said on standard error, when either does not come up. Before the application object.
inline std::unique_ptr<MapWatch> watchPrivateDisplay(pravelo::test::Process &xvfb)
{
    if (!startPrivateDisplay(xvfb, "1600x1000x24"))
        return nullptr;
    auto watch = std::make_unique<MapWatch>(qgetenv("DISPLAY").toStdString());
    if (!watch->ok()) {
        std::fprintf(stderr, "no connection to the private X server\n");
        return nullptr;
    }
    return watch;
}

// HOME and the XDG folders inside the private home, so that nothing the studio or its libraries
// keep (caches included) is shared with the user or with the other case.
inline void privateDesktopFolders()
{
    const QByteArray home = qgetenv(platform::AppPaths::kHomeEnv);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
}

// The settings of a user who has started the studio before: terms accepted, and the update feed
// on a closed local port so that no launch waits on the Internet.
inline void everydaySettings()
{
    platform::UserDefaults settings(platform::AppPaths::settingsFile());
    settings.setValue(QString::fromLatin1(shell::AppDelegate::kTermsKey), 1);
    settings.setValue(QString::fromLatin1(shell::UpdateChecker::kFeedURLKey), QStringLiteral("http://127.0.0.1:9/"));
    settings.sync();
}

// Writes `cameras` into the database an earlier launch made, opened as the studio opens it; false
// when it cannot be read.
inline bool rememberCameras(const std::vector<storage::DeviceStorageEntity> &cameras)
{
    platform::SecretStore secrets;
    storage::DatabaseManager database;
    if (shell::StorageSetup::configure(database, secrets, platform::AppPaths::dataDir())
        != shell::StorageSetup::Outcome::Ready) {
        std::fprintf(stderr, "the database the studio made does not open here\n");
        return false;
    }
    storage::DeviceDao dao(database);
    dao.insertArrayWithDevices(cameras);
    return dao.queryAll().size() == cameras.size();
}

} // namespace pravelo::test
