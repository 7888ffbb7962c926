/*
 * Runs the extension's install and uninstall requests against a shell script that takes the place
 * of pkexec, so the tests need neither privileges nor a password prompt. Each test writes such a
 * script, builds a configuration that points at it, submits requests and collects what their
 * waiters receive. The script's exit code and error output decide the outcome, and the arguments
 * it records show what was really launched. Processes and timers report through Qt events, so a
 * test has to keep processing events while it waits.
 */
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "output/virtualcamera/VirtualCameraExtension.h"
#include "support/Wait.h"
#include "support/TestPaths.h"

using namespace pravelo;
using namespace pravelo::output;

namespace {

// A stand-in for pkexec that writes its arguments, one a line, waits until the test lets it go
// (when asked to), writes the test's message to its error output and exits with the code the
// test chose.
class StandInLauncher {
public:
    // The script is complete and executable when the constructor returns. Its parts are in running
    // order: record the arguments, wait for the release file, write the message, exit.
    explicit StandInLauncher(int exitCode, bool waitForRelease = false, const QString &message = {})
    {
        QFile script(path());
        script.open(QIODevice::WriteOnly);
        // QString::arg replaces only the numbered %1, so the shell's printf still gets its own %s.
        // The quoted "$@" keeps an argument with spaces in it on one line.
        QString text = QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                           .arg(folder.filePath(QStringLiteral("argv")));
        if (waitForRelease)
            text += QStringLiteral("while [ ! -e '%1' ]; do sleep 0.02; done\n").arg(releasePath());
        // The message stands inside single quotes in the script, so each quote within it becomes
        // '\'' (close, escaped quote, reopen). The message that names `/dev/tty' needs this.
        if (!message.isEmpty())
            text += QStringLiteral("printf '%s\\n' '%1' >&2\n")
                        .arg(QString(message).replace(QLatin1Char('\''), QStringLiteral("'\\''")));
        text += QStringLiteral("exit %1\n").arg(exitCode);
        script.write(text.toUtf8());
        // Closing flushes the text and must come before any launch: Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return folder.filePath(QStringLiteral("pkexec")); }
    QString releasePath() const { return folder.filePath(QStringLiteral("release")); }
    // Opening creates the empty file and the temporary QFile closes it again. The script's loop
    // tests only that the file exists.
    void release() const { QFile(releasePath()).open(QIODevice::WriteOnly); }
    // Gives an empty list when the script has not run, since the file is first created by the
    // script itself. Runs append, so two runs of one launcher would show up in one list.
    QStringList argv() const
    {
        QFile file(folder.filePath(QStringLiteral("argv")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Deleted with this object, script included, so a launcher must outlive the extension that
    // starts it. The tests declare it first for that reason.
    QTemporaryDir folder;
};

// With cameraAppears false the camera is never reported as present, which makes even a successful
// install end in an error.
VirtualCameraExtension::Config configFor(const QString &launcher, bool cameraAppears = true)
{
    VirtualCameraExtension::Config config;
    config.runner.launcher = launcher;
    config.runner.helper = QString::fromStdString(test::virtualCameraHelper());
    // Lets a helper that root does not own be used. The test of unusable helpers turns the check
    // back on.
    config.runner.requireRootOwnedHelper = false;
    // Captured by value, because the function is called long after configFor has returned.
    config.cameraPresent = [cameraAppears] { return cameraAppears; };
    // Short enough that a camera that never appears costs little time: 60 ms with a poll every 20
    // ms leaves room for about three polls.
    config.nodeWaitMs = 60;
    config.nodePollMs = 20;
    return config;
}

// The outcomes a request's waiter has received.
struct Outcomes {
    // One entry for each completion, in order of arrival; an empty optional means success.
    std::vector<std::optional<ExtensionError>> received;
    // The returned function keeps a pointer to this object, so the object must stay where it is
    // while a request can still complete.
    ExtensionCompletion waiter()
    {
        return [this](const std::optional<ExtensionError> &error) { received.push_back(error); };
    }
    // Returns once at least count outcomes are there. A surplus one does not fail here, so tests
    // that care compare the exact size afterwards.
    bool waitFor(std::size_t count)
    {
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return received.size() >= count;
        });
    }
};

} // namespace

TEST(VirtualCameraExtension, RunsTheHelperWithAFixedArgumentList)
{
    for (const bool install : {true, false}) {
        // A new launcher for each round, so that argv holds the arguments of one run only.
        StandInLauncher launcher(0);
        VirtualCameraExtension extension(configFor(launcher.path()));
        Outcomes outcomes;
        if (install)
            extension.installExtension(outcomes.waiter());
        else
            extension.uninstallExtension(outcomes.waiter());
        ASSERT_TRUE(outcomes.waitFor(1));
        EXPECT_FALSE(outcomes.received[0].has_value());
        EXPECT_EQ(launcher.argv(), QStringList({QString::fromStdString(test::virtualCameraHelper()),
                                                install ? QStringLiteral("install") : QStringLiteral("uninstall")}));
        EXPECT_EQ(extension.identifier, QStringLiteral("com.tovan.Pravelo.VirtualCameraExtension"));
    }
}

TEST(VirtualCameraExtension, ExitCodesBecomeResults)
{
    // An empty error means that the request must succeed; mentions is text the error's description
    // has to contain.
    struct Case {
        int exitCode;
        bool cameraAppears;
        std::optional<int> error;
        const char *mentions;
        const char *message = ""; // what pkexec or the helper wrote to its error output
    };
    // Exit code 127 appears with several messages because the code alone does not settle the
    // result: the error output tells a refusal from a missing prompt. Code 0 also has two results,
    // depending on whether the camera appears.
    const Case cases[] = {
        {0, true, std::nullopt, ""},
        {0, false, ExtensionError::NodeMissing, "Tovan Virtual Camera"},
        {126, true, ExtensionError::Cancelled, ""},
        {127, true, ExtensionError::NotAuthorized, "Not authorized",
         "Error executing command as another user: Not authorized"},
        // pkexec's 127 also when nothing could ask for a password: that is no refusal.
        {127, true, ExtensionError::NoPromptAgent, "no authentication agent",
         "Error executing command as another user: No authentication agent found."},
        {127, true, ExtensionError::NoPromptAgent, "no authentication agent",
         "Error creating textual authentication agent: Error opening current controlling terminal for the process "
         "(`/dev/tty'): No such device or address"},
        {127, true, ExtensionError::NoPromptAgent, "no authentication agent",
         "Error getting authority: Error initializing authority: Could not connect: No such file or directory"},
        {4, true, ExtensionError::ModuleMissing, "v4l2loopback-dkms",
         "the v4l2loopback module is not installed: install the package v4l2loopback-dkms"},
        {1, true, ExtensionError::ModuleFailed, "could not be loaded", "modprobe v4l2loopback failed"},
        {5, true, ExtensionError::Failed, "5"},
    };
    for (const Case &c : cases) {
        StandInLauncher launcher(c.exitCode, false, QString::fromUtf8(c.message));
        VirtualCameraExtension extension(configFor(launcher.path(), c.cameraAppears));
        Outcomes outcomes;
        extension.installExtension(outcomes.waiter());
        ASSERT_TRUE(outcomes.waitFor(1)) << c.exitCode;
        const auto &error = outcomes.received[0];
        // Has to stop the test on a mismatch, since *c.error below must not be read when it is
        // empty.
        ASSERT_EQ(error.has_value(), c.error.has_value()) << c.exitCode;
        if (!error)
            continue;
        EXPECT_EQ(error->code, *c.error) << c.exitCode;
        // An empty mentions is contained in every string, so the cancelled row checks the code
        // alone.
        EXPECT_TRUE(error->localizedDescription.contains(QString::fromUtf8(c.mentions))) << c.exitCode << " "
                                                                                            << error->localizedDescription.toStdString();
        EXPECT_TRUE(error->description().startsWith(QStringLiteral("com.tovan.Pravelo.VirtualCameraExtension")));
    }
}

TEST(VirtualCameraExtension, MissingLauncherOrUnsafeHelperIsAnError)
{
    {
        VirtualCameraExtension extension(configFor(QStringLiteral("/nonexistent/pkexec")));
        Outcomes outcomes;
        extension.uninstallExtension(outcomes.waiter());
        ASSERT_TRUE(outcomes.waitFor(1));
        ASSERT_TRUE(outcomes.received[0]);
        EXPECT_EQ(outcomes.received[0]->code, ExtensionError::LauncherMissing);
        EXPECT_TRUE(outcomes.received[0]->localizedDescription.contains(QStringLiteral("package pkexec")));
    }
    // This launcher works and would exit with 0, so the helper's path is the only thing that can
    // make the requests below fail.
    StandInLauncher launcher(0);
    QTemporaryDir folder;
    const QString writable = folder.filePath(QStringLiteral("helper"));
    QFile helper(writable);
    helper.open(QIODevice::WriteOnly);
    helper.write("#!/bin/sh\nexit 0\n");
    helper.close();
    // The file exists, has an absolute path and can be executed, so only its owner or its
    // permissions can be the ground for refusing it.
    helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther
                          | QFile::ExeOther | QFile::ReadOther);
    const QString helpers[] = {QStringLiteral("/nonexistent/helper"), QStringLiteral("relative/helper"), writable};
    for (const QString &path : helpers) {
        auto config = configFor(launcher.path());
        config.runner.helper = path;
        config.runner.requireRootOwnedHelper = true;
        VirtualCameraExtension extension(config);
        Outcomes outcomes;
        extension.installExtension(outcomes.waiter());
        ASSERT_TRUE(outcomes.waitFor(1)) << path.toStdString();
        ASSERT_TRUE(outcomes.received[0]);
        EXPECT_EQ(outcomes.received[0]->code, ExtensionError::HelperUnusable) << path.toStdString();
    }
    EXPECT_TRUE(launcher.argv().isEmpty()) << "an unusable helper is never run";
}

TEST(VirtualCameraExtension, DisplacedWaiterFailsAtOnceAndEachRunCompletesItsOwn)
{
    // Holding the script back keeps the runs from finishing while the three requests are
    // submitted.
    StandInLauncher launcher(0, /*waitForRelease=*/true);
    VirtualCameraExtension extension(configFor(launcher.path()));
    Outcomes first, second, uninstall;
    extension.installExtension(first.waiter());
    extension.uninstallExtension(uninstall.waiter());
    extension.installExtension(second.waiter());
    // No events have been processed since the first request, so this outcome must have been
    // delivered from within the second installExtension call.
    ASSERT_EQ(first.received.size(), 1u) << "the displaced waiter fails at once";
    ASSERT_TRUE(first.received[0]);
    EXPECT_EQ(first.received[0]->code, ExtensionError::Superseded);
    EXPECT_EQ(first.received[0]->localizedDescription, QStringLiteral("superseded by a newer request"));
    EXPECT_TRUE(second.received.empty());
    // An uninstall submitted between the two installs neither displaces the first nor is displaced
    // by the second.
    EXPECT_TRUE(uninstall.received.empty());

    launcher.release();
    ASSERT_TRUE(second.waitFor(1));
    ASSERT_TRUE(uninstall.waitFor(1));
    // Let the displaced run end too: it completes nobody.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions alone when no event loop is running, so without
        // this call a process object released by deleteLater would stay a child and the wait would
        // time out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return extension.findChildren<QProcess *>().isEmpty();
    }));
    // One more turn, so that a surplus completion would be counted by the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.received.size(), 1u);
    EXPECT_EQ(second.received.size(), 1u);
    EXPECT_EQ(uninstall.received.size(), 1u);
    EXPECT_FALSE(second.received[0]);
    EXPECT_FALSE(uninstall.received[0]);
}
