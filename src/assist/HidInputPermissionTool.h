#pragma once
// Whether the studio may read the maker's USB cameras over HID, and the page that tells the user
// how to allow it. On this system the access is the read-write permission on the cameras' hidraw
// nodes (QVHidHandler::checkInputMonitoring): granted when every such node opens, or when none is
// attached. The help page carries the udev rule that grants it to the user at the seat.
//
// Threads: any; nothing is cached, every check asks again. The page is written once, under a
// once-only guard.

#include <QUrl>

#include <functional>

namespace pravelo::assist {

class HidInputPermissionTool {
public:
    using Probe = std::function<bool()>;

    // The answer of `probe` (the real check when empty), logged at debug level as
    // "Input monitoring authorized" or "Input monitoring notDetermined".
    static bool checkHidInputPermission(const Probe &probe = {});
    // The help page as a local file (written from the application's resources on first use into
    // the cache folder); the same URL on every call. Empty when the file cannot be written.
    static QUrl inputMonitoringPermissionURL();
};

} // namespace pravelo::assist
