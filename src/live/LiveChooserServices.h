#pragma once
// What the live chooser, its account rows and the live status strip work with: the live-platform
// manager (records, count, storage, notices), the global manager (live state, qualities,
// recording), the HTTP client of the Facebook chooser, and what only higher layers can open (the
// global settings, the recording settings), handed down as callables.
//
// Threads: GUI thread only.

#include <functional>

namespace pravelo::output {
class QVGlobalManger;
}

namespace pravelo::uikit {
class RemoteImageLoader;
}

namespace pravelo::live {

class LiveDialogs;
class LivePlatformsManager;
class PlatformHttpClient;

struct LiveChooserServices {
    LivePlatformsManager *platforms = nullptr;
    output::QVGlobalManger *global = nullptr;
    PlatformHttpClient *http = nullptr; // the studio's; the Facebook chooser needs it
    uikit::RemoteImageLoader *pictures = nullptr; // the account pictures; none: the delivered icons stay
    // Opens the global settings at a page index; none: the confirm only closes the alert.
    std::function<void(int)> showGlobalSettings;
    // Opens the recording settings; none: the confirm only closes the alert.
    std::function<void()> showRecorderSetting;

    // The manager's notices; the interface's dialogs when the manager has none.
    LiveDialogs &dialogs() const;
};

} // namespace pravelo::live
