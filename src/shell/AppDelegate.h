#pragma once
// The application's start-up: what exists before the first window is shown, and in which order.
// The rolling file logger is set up by the entry point before this object, so that everything
// said during start-up lands in the log file.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

#include "output/jobs/ConnectedJobCameras.h"
#include "devices/QVConnectedService.h"
#include "shell/UpdateChecker.h"

namespace pravelo::shell {

class MainWindowController;
class Studio;

struct AppStartOptions {
    // The parts of the connected-camera service the start-up makes in the studio (unless made
    // already): the studio's own (time service on UDP 2021, search client on 2022, discovery and
    // USB) when empty; tests give it free ports. Its cameras read the studio's settings unless
    // the options name others.
    std::optional<pravelo::devices::QVConnectedServiceOptions> connectedService;
    // Whether the main window the delegate makes, when there is none, has the assist panel
    // (tests that do not drive it leave it out).
    bool assistPanel = false;
};

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // User-defaults key that exists once the user has accepted the first-run terms.
    static constexpr const char *kTermsKey = "terms";

    // Listens to the studio's update checks, sets the interface language on first run, turns on the dark
    // appearance and starts the studio's connected-camera service (which reconnects the
    // remembered cameras). A QApplication must exist. One delegate per process; the service, once
    // made, stays with the studio. `studio` outlives the delegate.
    explicit AppDelegate(Studio &studio, AppStartOptions options = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Runs once the event loop is up: configures and starts the studio's update checks.
    void applicationDidFinishLaunching();
    // Runs once the event loop has ended, before the main window goes: stops the live push, the
    // local recording (its file finished), the cameras' streams and the output hub
    // (StudioShutdown.h), so that no media thread outlives what it hands its frames to.
    void applicationWillTerminate();
    void configureUpdater();

    // The first-run language rule: while the terms have not been accepted, the system's first
    // preferred language decides the interface language; afterwards the chosen one stays.
    void setDefaultLanguage();
    void setDefaultLanguage(const QStringList &preferredLanguages);

    // The main window, made when there is none.
    MainWindowController *mainWindowController();

    // A dark Fusion look over the design's palette, for every window.
    static void applyDarkAppearance();

private:
    void tellUpdateResult(const UpdateCheckResult &result);

    Studio &studio_;
    bool assistPanel_ = false;
    std::unique_ptr<pravelo::output::ConnectedJobCameras> jobCameras_; // what the output jobs see of the cameras
    QPointer<MainWindowController> ownedMainWindow_;
};

} // namespace pravelo::shell
