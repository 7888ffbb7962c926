#pragma once
// Installs and uninstalls the virtual camera: the privileged helper loads the loopback module
// with the studio's camera (and makes it load at every boot), or unloads it and removes those
// entries. Each request is awaited through a callable that is completed exactly once.
//
// A request:
//   1. a waiter (the callable) goes into the slot of its kind; a waiter it displaces fails at
//      once ("superseded by a newer request");
//   2. the helper runs through pkexec ("Extension needs user request!" while the password prompt
//      is up);
//   3. its exit status becomes the outcome: 0 success (an install only once the camera's node has
//      appeared, within nodeWaitMs), 126 cancelled by the user, 127 not authorised or, when pkexec
//      says so, no authentication agent to show the prompt, 4 the module is not installed, 1 it
//      could not be loaded or unloaded; pkexec missing is an error of its own;
//   4. the outcome completes that request's own waiter, if it is still in its slot.
// Nothing here runs at launch: only a user's action calls install or uninstall.
//
// Main thread only (the object's thread); the callables are called on it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/PrivilegedRunner.h"

namespace pravelo::output {

// Error of a request, in the extension's error domain.
struct ExtensionError {
    enum Code {
        Cancelled = 1,        // the user closed the password prompt
        NotAuthorized = 2,    // the password was refused, or the account may not administer
        ModuleFailed = 3,     // the helper could not load or unload the module
        LauncherMissing = 4,  // pkexec is not installed
        HelperUnusable = 5,   // the helper is missing or not safe to run as root
        NodeMissing = 6,      // the module loaded but the studio's camera did not appear
        Superseded = 7,       // a newer request of the same kind took this one's place
        Failed = 8,           // anything else the helper reported
        NoPromptAgent = 9,    // no authentication agent runs to show the password prompt
        ModuleMissing = 10,   // the loopback module is not installed (its package is missing)
    };
    int code = Failed;
    QString localizedDescription;

    static QString domain();
    // "<domain> error <code>: <localized description>", as logs show it.
    QString description() const;
};

using ExtensionCompletion = std::function<void(const std::optional<ExtensionError> &)>;

class VirtualCameraExtension : public QObject {
    Q_OBJECT
public:
    struct Config {
        platform::PrivilegedRunnerConfig runner;
        // Whether the studio's camera node is present now (the sink stream's device search).
        std::function<bool()> cameraPresent;
        int nodeWaitMs = 3000;
        int nodePollMs = 100;
    };

    explicit VirtualCameraExtension(Config config, QObject *parent = nullptr);
    ~VirtualCameraExtension() override;

    // "com.tovan.Pravelo.VirtualCameraExtension".
    const QString identifier;

    virtual void installExtension(ExtensionCompletion completion);
    virtual void uninstallExtension(ExtensionCompletion completion);

private:
    enum class Kind { Activation, Deactivation };
    struct Waiter {
        std::uint64_t requestId = 0;
        const char *operation = "";
        ExtensionCompletion completion;
    };

    void submit(Kind kind, ExtensionCompletion completion);
    void onHelperEnded(Kind kind, std::uint64_t requestId, const platform::PrivilegedOutcome &outcome);
    void awaitNode(std::uint64_t requestId, int waitedMs);
    void complete(Kind kind, std::uint64_t requestId, const std::optional<ExtensionError> &error);
    std::optional<Waiter> &slot(Kind kind);

    const Config config;
    platform::PrivilegedRunner *runner; // a child: its helper runs end with this object
    std::optional<Waiter> activationRequestContinuation;
    std::optional<Waiter> deactivationRequestContinuation;
    std::uint64_t nextRequestId = 1;
};

} // namespace pravelo::output
