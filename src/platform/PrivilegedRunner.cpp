/*
 * Checks the helper program and runs it through the configured launcher, with a QProcess of its
 * own for each run. The path from helperPath first goes through unusableHelperReason, and a reason
 * found there ends the run before a process is made. Otherwise the signals of the process are
 * turned into one PrivilegedOutcome for the caller's callable.
 */
#include "platform/PrivilegedRunner.h"

#include "platform/ResourceLocator.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace pravelo::platform {

namespace {

constexpr const char *kHelperName = "pravelo-virtual-camera-helper";
constexpr qsizetype kDetailLimit = 2000;

} // namespace

PrivilegedRunner::PrivilegedRunner(PrivilegedRunnerConfig config, QObject *parent)
    : QObject(parent), config_(std::move(config))
{
}

QString PrivilegedRunner::helperPath() const
{
    if (!config_.helper.isEmpty())
        return config_.helper;
    return QString::fromStdString(ResourceLocator::helper(kHelperName).string());
}

// An empty text means that the helper may be run. The absolute path is required first, since a
// relative one would be looked up from the working folder.
QString PrivilegedRunner::unusableHelperReason(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return QStringLiteral("The virtual-camera helper path is not absolute: %1").arg(path);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("The virtual-camera helper is missing: %1 (reinstall the studio)").arg(path);
    if (!info.isExecutable())
        return QStringLiteral("The virtual-camera helper is not executable: %1").arg(path);
    if (config_.requireRootOwnedHelper) {
        // Whoever can write the file decides what root runs: mode 0755 passes, 0775 is refused.
        const bool othersMayWrite = info.permission(QFileDevice::WriteGroup) || info.permission(QFileDevice::WriteOther);
        if (info.ownerId() != 0 || othersMayWrite)
            return QStringLiteral("The virtual-camera helper must belong to root and be writable by root only: %1")
                .arg(path);
    }
    return {};
}

void PrivilegedRunner::run(Action action, std::function<void(const PrivilegedOutcome &)> done)
{
    const QString helper = helperPath();
    if (const QString reason = unusableHelperReason(helper); !reason.isEmpty()) {
        // Reported from the event loop, like every other outcome.
        QTimer::singleShot(0, this, [done = std::move(done), reason] {
            done(PrivilegedOutcome{PrivilegedOutcome::Kind::HelperUnusable, -1, reason});
        });
        return;
    }

    // As a child of the runner, the process is destroyed with it.
    auto *process = new QProcess(this);
    process->setProgram(config_.launcher);
    process->setArguments({helper, action == Action::Install ? QStringLiteral("install") : QStringLiteral("uninstall")});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // A helper that reads its input meets the end of file at once instead of waiting on the
    // studio's input.
    process->setStandardInputFile(QProcess::nullDevice());
    // Shared, because both signal handlers hold a copy of finish and must see the same callable
    // emptied.
    auto callable = std::make_shared<std::function<void(const PrivilegedOutcome &)>>(std::move(done));

    auto finish = [process, callable](const PrivilegedOutcome &outcome) {
        if (!*callable)
            return;
        // Taken out and cleared before it is called, so a further signal finds nothing to call.
        // The process is freed later because this runs inside one of its own signals.
        auto once = std::move(*callable);
        *callable = nullptr;
        process->deleteLater();
        once(outcome);
    };
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        // A failed start is not followed by finished, so it must be reported here. A crash raises
        // both signals and is left to finished, which also collects the error output.
        if (error == QProcess::FailedToStart)
            finish(PrivilegedOutcome{PrivilegedOutcome::Kind::LauncherMissing, -1,
                                     QStringLiteral("%1: %2").arg(process->program(), process->errorString())});
    });
    connect(process, &QProcess::finished, this, [process, finish](int exitCode, QProcess::ExitStatus status) {
        QString detail = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        // The end of the output is kept: of 2500 characters, the last 2000.
        if (detail.size() > kDetailLimit)
            detail = detail.right(kDetailLimit);
        if (status == QProcess::CrashExit)
            finish(PrivilegedOutcome{PrivilegedOutcome::Kind::Crashed, -1, detail});
        else
            finish(PrivilegedOutcome{PrivilegedOutcome::Kind::Exited, exitCode, detail});
    });
    process->start(QIODevice::ReadOnly);
}

} // namespace pravelo::platform
