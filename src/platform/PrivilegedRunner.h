#pragma once
// Runs the studio's one privileged helper as the administrator: `<launcher> <helper> install` or
// `<launcher> <helper> uninstall`, where the launcher is pkexec (which asks for the administrator
// password) and the helper is the fixed script installed with the studio (libexec/pravelo). The argument
// list is fixed: nothing from the interface, the settings or a device name enters it, and no shell
// runs. Each run reports its own outcome to its own callable.
//
// Main thread only (the processes live on the thread's event loop).

#include <QObject>
#include <QString>

#include <functional>

namespace pravelo::platform {

struct PrivilegedRunnerConfig {
    QString launcher = QStringLiteral("/usr/bin/pkexec");
    // Empty: "pravelo-virtual-camera-helper" in the studio's libexec/pravelo (ResourceLocator::helper).
    QString helper;
    // The helper runs as root: refuse one that is not owned by root or that others may change.
    bool requireRootOwnedHelper = true;
};

struct PrivilegedOutcome {
    enum class Kind {
        Exited,          // the launcher ran and exited with exitCode
        LauncherMissing, // the launcher could not be started (pkexec not installed)
        HelperUnusable,  // the helper is missing or not safe to run as root
        Crashed,         // the launcher died from a signal
    };
    Kind kind = Kind::Exited;
    int exitCode = 0;
    QString detail; // what went wrong, or the last lines the helper wrote to its error output
};

class PrivilegedRunner : public QObject {
    Q_OBJECT
public:
    enum class Action { Install, Uninstall };

    explicit PrivilegedRunner(PrivilegedRunnerConfig config = {}, QObject *parent = nullptr);

    const PrivilegedRunnerConfig &config() const { return config_; }
    QString helperPath() const;

    // Starts the helper; `done` is called once, on this object's thread, after the launcher has
    // ended (or could not start). A run outlives nothing: destroying the runner kills its runs
    // without calling their callables.
    void run(Action action, std::function<void(const PrivilegedOutcome &)> done);

private:
    QString unusableHelperReason(const QString &path) const;

    const PrivilegedRunnerConfig config_;
};

} // namespace pravelo::platform
