/*
 * Clicks the buttons of the virtual camera panel and checks the message it shows, the camera's
 * stream and the privileged commands it asks for. `makeManager` decides both sides of a test:
 * whether a camera is present, and the exit code of the script that takes the launcher's place.
 * That script leaves a trace which `launched` reads back, so a test can tell a refused action from
 * one never submitted. The panel works on a reference to the manager, so each test creates the
 * manager first.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "output/virtualcamera/VirtualCameraManager.h"
#include "platform/FileVirtualCameraDevice.h"
#include "platform/Log.h"
#include "shell/MacWindowManager.h"
#include "shell/VirtualCameraSettingView.h"
#include "uikit/Localization.h"

using namespace pravelo;
using namespace pravelo::shell;

namespace {

// The panel on a scripted camera, with a stand-in for pkexec that notes its arguments and exits
// with the code the test chose.
class VirtualCameraPanelTest : public ::testing::Test {
protected:
    // The expected texts below are the English ones.
    void SetUp() override { uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en")); }

    // Each call rewrites the launcher script and replaces `device`, so the fixture's counts belong
    // to the latest manager. The trace file is only appended to and lasts for the whole test.
    std::unique_ptr<output::VirtualCameraManager> makeManager(bool installed, int exitCode)
    {
        platform::FileVirtualCameraScript script;
        if (installed)
            script.devices = {platform::scriptedVirtualCamera()};
        device = std::make_shared<platform::FileVirtualCameraDevice>(script);
        QFile launcher(folder.filePath(QStringLiteral("pkexec")));
        launcher.open(QIODevice::WriteOnly);
        launcher.write(QStringLiteral("#!/bin/sh\necho \"$2\" >> '%1'\nexit %2\n")
                           .arg(launchedPath())
                           .arg(exitCode)
                           .toUtf8());
        // Closing writes out the buffered script before anything can run it.
        launcher.close();
        launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::PrivilegedRunnerConfig runner;
        runner.launcher = launcher.fileName();
        // The script only echoes and exits, so the helper is never run and the system's modules
        // stay untouched.
        runner.helper = QStringLiteral("/bin/true");
        return std::make_unique<output::VirtualCameraManager>(device, runner);
    }
    QString launchedPath() const { return folder.filePath(QStringLiteral("launched")); }
    // Empty when the launcher never ran. Each run adds a line, so comparing with a single word
    // such as "install" also proves that it ran once.
    QString launched() const
    {
        QFile file(launchedPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
    // Does nothing unless the environment variable names a directory, so ordinary runs leave no
    // pictures behind.
    static void keepScreenshot(QWidget *view, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            view->window()->grab().save(QDir(dir).filePath(name));
    }

    QTemporaryDir folder;
    std::shared_ptr<platform::FileVirtualCameraDevice> device;
};

// Doubles as the sign that the panel has not reported anything yet.
const QString kInitial = QStringLiteral("This is show some message!");

} // namespace

TEST_F(VirtualCameraPanelTest, ControlsSitWhereThePanelPutsThem)
{
    // In the studio's dark appearance the black message still stands on a light panel.
    const QPalette appPalette = QApplication::palette();
    QApplication::setPalette(QPalette(QColor(0x21, 0x47, 0x51)));
    auto manager = makeManager(true, 0);
    VirtualCameraSettingView panel(*manager, QRect(0, 0, 600, 400));
    const QImage picture = panel.grab().toImage();
    // Restored before the first expectation, so that an early return cannot leave later tests with
    // the dark palette.
    QApplication::setPalette(appPalette);
    // The panel's centre, clear of the text line, which ends at y = 80, and of the buttons, which
    // start at y = 340.
    EXPECT_GT(picture.pixelColor(300, 200).lightness(), 200);
    EXPECT_EQ(panel.size(), QSize(600, 400));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Virtual camera"));
    EXPECT_EQ(panel.windowContent(), &panel);
    EXPECT_EQ(panel.message(), kInitial);
    const auto *line = panel.findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_EQ(line->geometry(), QRect(10, 40, 580, 40));
    // The buttons lie symmetrically in the 600 wide panel: 30 free on the left, 600 - (490 + 80) =
    // 30 on the right, and the test button centred at 260 + 40 = 300.
    EXPECT_EQ(panel.installButton()->geometry(), QRect(30, 340, 80, 30));
    EXPECT_EQ(panel.uninstallButton()->geometry(), QRect(490, 340, 80, 30));
    EXPECT_EQ(panel.testButton()->geometry(), QRect(260, 340, 80, 30));
    EXPECT_EQ(panel.installButton()->text(), QStringLiteral("Install"));
    EXPECT_EQ(panel.uninstallButton()->text(), QStringLiteral("Uninstall"));
    EXPECT_EQ(panel.testButton()->text(), QStringLiteral("test"));
}

TEST_F(VirtualCameraPanelTest, InstallWhileTheCameraIsThereSubmitsNothing)
{
    // Exit code 1 would spoil the outcome if the launcher ran, so the success message can only
    // come from finding the camera.
    auto manager = makeManager(true, 1);
    VirtualCameraSettingView panel(*manager, QRect(0, 0, 600, 400));
    QTest::mouseClick(panel.installButton(), Qt::LeftButton);
    QTRY_COMPARE(panel.message(), QStringLiteral("Install successed!"));
    EXPECT_TRUE(launched().isEmpty());
}

TEST_F(VirtualCameraPanelTest, FailedInstallShowsTheErrorAndLogsIt)
{
    // Declared first so that the directory outlives the log, which is shut down at the end of the
    // test.
    QTemporaryDir logs;
    log::LogConfig config;
    config.directory = logs.path().toStdString();
    ASSERT_TRUE(log::init(config));

    auto manager = makeManager(false, 4); // the helper finds no module to load
    VirtualCameraSettingView panel(*manager, QRect(0, 0, 600, 400));
    QTest::mouseClick(panel.installButton(), Qt::LeftButton);
    QTRY_VERIFY(panel.message() != kInitial);
    EXPECT_TRUE(panel.message().contains(QStringLiteral("v4l2loopback-dkms"))) << panel.message().toStdString();
    EXPECT_EQ(launched(), QStringLiteral("install"));

    // The file is read back while the log is still open, so pending lines have to be written out
    // first.
    log::flush();
    std::ifstream in(log::currentFile());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Install faild: com.tovan.Pravelo.VirtualCameraExtension"), std::string::npos);
    EXPECT_NE(text.str().find("actionInstall"), std::string::npos);
    log::shutdown();
}

TEST_F(VirtualCameraPanelTest, UninstallAlwaysAsksAndTellsToRestart)
{
    // No camera is present, yet the request must still go out; installing, by contrast, looks for
    // the camera first.
    auto manager = makeManager(false, 0);
    VirtualCameraSettingView panel(*manager, QRect(0, 0, 600, 400));
    QTest::mouseClick(panel.uninstallButton(), Qt::LeftButton);
    QTRY_COMPARE(panel.message(), QStringLiteral("After uninstalling the driver, you need to restart the computer."));
    EXPECT_EQ(launched(), QStringLiteral("uninstall"));
    EXPECT_FALSE(manager->sinkStream().isStarting());
}

TEST_F(VirtualCameraPanelTest, UninstallThatIsCancelledShowsWhy)
{
    // pkexec exits with 126 when the user dismisses the password dialog.
    auto manager = makeManager(true, 126);
    VirtualCameraSettingView panel(*manager, QRect(0, 0, 600, 400));
    QTest::mouseClick(panel.uninstallButton(), Qt::LeftButton);
    QTRY_COMPARE(panel.message(), QStringLiteral("The administrator password was not given."));
}

TEST_F(VirtualCameraPanelTest, TestStartsTheStreamAndChangesNoText)
{
    for (const bool installed : {false, true}) {
        auto manager = makeManager(installed, 0);
        VirtualCameraSettingView panel(*manager, QRect(0, 0, 600, 400));
        QTest::mouseClick(panel.testButton(), Qt::LeftButton);
        // Nothing is expected to change, so there is no condition to wait for; the pause gives a
        // late message the chance to appear.
        QTest::qWait(20);
        EXPECT_EQ(panel.message(), kInitial);
        EXPECT_EQ(manager->sinkStream().isStarting(), installed);
        // With no camera the device is not even asked to start.
        EXPECT_EQ(device->counts().starts, installed ? 1 : 0);
        EXPECT_TRUE(launched().isEmpty());
    }
}

TEST_F(VirtualCameraPanelTest, OpensInOneWindowOfItsOwn)
{
    auto manager = makeManager(true, 0);
    MacWindowManager windows;
    auto first = std::make_unique<VirtualCameraSettingView>(*manager, QRect(0, 0, 600, 400));
    // Taken before ownership moves to the window manager; it turns null once the view is deleted,
    // which the end of the test relies on.
    QPointer<VirtualCameraSettingView> view = first.get();
    windows.open(std::move(first));
    QWidget *window = windows.window<VirtualCameraSettingView>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(600, 400));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Virtual camera"));
    // A second panel of the same type must not replace the first: the window stays the same and
    // the first view still sits in it.
    windows.open(std::make_unique<VirtualCameraSettingView>(*manager, QRect(0, 0, 600, 400)));
    EXPECT_EQ(windows.window<VirtualCameraSettingView>(), window);
    EXPECT_EQ(view->window(), window);
    keepScreenshot(view, QStringLiteral("virtual_camera_panel.png"));

    windows.close<VirtualCameraSettingView>();
    // Polled, as the view may be deleted only when the event loop runs again.
    QTRY_VERIFY(!view);
}
