#include "output/virtualcamera/VirtualCameraExtension.h"

#include <QTimer>

#include "output/virtualcamera/OperationLog.h"

namespace pravelo::output {

using pravelo::log::Level;
using platform::PrivilegedOutcome;

namespace {

constexpr const char *kInstallOperation = "installExtension()";
constexpr const char *kUninstallOperation = "uninstallExtension()";

// pkexec's own exit codes: the user dismissed the prompt, or was not allowed.
constexpr int kExitCancelled = 126;
constexpr int kExitNotAuthorized = 127;
// The helper's exit codes when modprobe failed, and when the module is not installed at all.
constexpr int kExitModuleFailed = 1;
constexpr int kExitModuleMissing = 4;

// pkexec exits 127 both when the account was refused and when nothing could ask for a password;
// only its message tells them apart. Nothing could ask when no authentication agent runs (in its
// own words, or as its failed terminal prompt when it was started without --disable-internal-agent)
// or when polkit itself does not answer, so that no agent can be found either.
bool noPromptAgent(const QString &detail)
{
    static const char *const signs[] = {"no authentication agent", "textual authentication agent",
                                        "error getting authority"};
    for (const char *sign : signs) {
        if (detail.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString withDetail(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QStringLiteral(")");
}

ExtensionError errorFrom(bool install, const PrivilegedOutcome &outcome)
{
    switch (outcome.kind) {
    case PrivilegedOutcome::Kind::LauncherMissing:
        return {ExtensionError::LauncherMissing,
                withDetail(QStringLiteral("The administrator prompt cannot be shown: install the package pkexec."),
                           outcome.detail)};
    case PrivilegedOutcome::Kind::HelperUnusable:
        return {ExtensionError::HelperUnusable, outcome.detail};
    case PrivilegedOutcome::Kind::Crashed:
        return {ExtensionError::Failed, withDetail(QStringLiteral("The virtual-camera helper stopped unexpectedly."),
                                                   outcome.detail)};
    case PrivilegedOutcome::Kind::Exited:
        break;
    }
    switch (outcome.exitCode) {
    case kExitCancelled:
        return {ExtensionError::Cancelled, QStringLiteral("The administrator password was not given.")};
    case kExitNotAuthorized:
        if (noPromptAgent(outcome.detail))
            return {ExtensionError::NoPromptAgent,
                    withDetail(QStringLiteral("No password prompt could be shown: no authentication agent runs."),
                               outcome.detail)};
        return {ExtensionError::NotAuthorized,
                withDetail(QStringLiteral("Not authorised to change the virtual camera."), outcome.detail)};
    case kExitModuleMissing:
        return {ExtensionError::ModuleMissing,
                withDetail(QStringLiteral("The v4l2loopback module is not installed: install the package "
                                          "v4l2loopback-dkms and try again."),
                           outcome.detail)};
    case kExitModuleFailed:
        return {ExtensionError::ModuleFailed,
                withDetail(install ? QStringLiteral("The v4l2loopback module is installed but could not be loaded.")
                                   : QStringLiteral("The v4l2loopback module could not be unloaded: close every app "
                                                    "that uses the virtual camera and try again."),
                           outcome.detail)};
    default:
        return {ExtensionError::Failed,
                withDetail(QStringLiteral("The virtual-camera helper failed with exit code %1.").arg(outcome.exitCode),
                           outcome.detail)};
    }
}

} // namespace

QString ExtensionError::domain()
{
    return QStringLiteral("com.tovan.Pravelo.VirtualCameraExtension");
}

QString ExtensionError::description() const
{
    return QStringLiteral("%1 error %2: %3").arg(domain()).arg(code).arg(localizedDescription);
}

VirtualCameraExtension::VirtualCameraExtension(Config config, QObject *parent)
    : QObject(parent), identifier(ExtensionError::domain()), config(std::move(config)),
      runner(new platform::PrivilegedRunner(this->config.runner, this))
{
}

// Pending waiters belong to owners that go with this object: they are dropped, not called.
VirtualCameraExtension::~VirtualCameraExtension() = default;

std::optional<VirtualCameraExtension::Waiter> &VirtualCameraExtension::slot(Kind kind)
{
    return kind == Kind::Activation ? activationRequestContinuation : deactivationRequestContinuation;
}

void VirtualCameraExtension::installExtension(ExtensionCompletion completion)
{
    submit(Kind::Activation, std::move(completion));
}

void VirtualCameraExtension::uninstallExtension(ExtensionCompletion completion)
{
    submit(Kind::Deactivation, std::move(completion));
}

void VirtualCameraExtension::submit(Kind kind, ExtensionCompletion completion)
{
    const char *operation = kind == Kind::Activation ? kInstallOperation : kUninstallOperation;
    const std::uint64_t requestId = nextRequestId++;

    // The waiter is in place before the helper starts, so no outcome can arrive without it.
    std::optional<Waiter> displaced = std::exchange(slot(kind), Waiter{requestId, operation, std::move(completion)});
    if (displaced && displaced->completion) {
        const ExtensionError error{ExtensionError::Superseded, QStringLiteral("superseded by a newer request")};
        PV_VCAM_LOG(Level::Warn, displaced->operation, "request failed: {}", error.description().toStdString());
        displaced->completion(error);
    }

    PV_VCAM_LOG(Level::Debug, operation, "Extension needs user request!");
    const auto action = kind == Kind::Activation ? platform::PrivilegedRunner::Action::Install
                                                 : platform::PrivilegedRunner::Action::Uninstall;
    runner->run(action, [this, kind, requestId](const PrivilegedOutcome &outcome) {
        onHelperEnded(kind, requestId, outcome);
    });
}

void VirtualCameraExtension::onHelperEnded(Kind kind, std::uint64_t requestId, const PrivilegedOutcome &outcome)
{
    const bool succeeded = outcome.kind == PrivilegedOutcome::Kind::Exited && outcome.exitCode == 0;
    if (!succeeded) {
        complete(kind, requestId, errorFrom(kind == Kind::Activation, outcome));
        return;
    }
    if (kind == Kind::Activation && config.cameraPresent) {
        awaitNode(requestId, 0);
        return;
    }
    complete(kind, requestId, std::nullopt);
}

// modprobe succeeds without creating our node when a loopback module is already loaded with
// other devices: that is a failure to report, not an install.
void VirtualCameraExtension::awaitNode(std::uint64_t requestId, int waitedMs)
{
    if (config.cameraPresent()) {
        complete(Kind::Activation, requestId, std::nullopt);
        return;
    }
    if (waitedMs >= config.nodeWaitMs) {
        complete(Kind::Activation, requestId,
                 ExtensionError{ExtensionError::NodeMissing,
                                QStringLiteral("The v4l2loopback module is loaded, but no \"Tovan Virtual Camera\" "
                                               "device appeared: the module was probably loaded earlier with other "
                                               "devices. Uninstall, then install again.")});
        return;
    }
    QTimer::singleShot(config.nodePollMs, this,
                       [this, requestId, waitedMs] { awaitNode(requestId, waitedMs + config.nodePollMs); });
}

void VirtualCameraExtension::complete(Kind kind, std::uint64_t requestId, const std::optional<ExtensionError> &error)
{
    const char *operation = kind == Kind::Activation ? kInstallOperation : kUninstallOperation;
    if (error)
        PV_VCAM_LOG(Level::Error, operation, "request failed: {}", error->description().toStdString());
    else
        PV_VCAM_LOG(Level::Debug, operation, "Request finished with result: {}", 0);

    // Only this request's own waiter: a newer one of the same kind waits for its own outcome.
    std::optional<Waiter> &waiter = slot(kind);
    if (!waiter || waiter->requestId != requestId)
        return;
    ExtensionCompletion completion = std::move(waiter->completion);
    waiter.reset();
    if (completion)
        completion(error);
}

} // namespace pravelo::output
