// Entry point of the renderer's tests. OpenGL widgets need a real window system, so the first
// test that asks for one (windowSystem()) starts an X server of its own (Xvfb, on a display it
// picks itself) and one QApplication on it (Mesa's software OpenGL); tests that need no window
// start nothing. Settings, logs and data go to a folder of this run.

#include "RenderFixtures.h"
#include "support/QuietLeakCheck.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>

namespace {

struct WindowSystem {
    pravelo::test::Process xvfb;
    std::unique_ptr<QApplication> app;
    bool tried = false;
};

WindowSystem &windowSystemState()
{
    static WindowSystem state;
    return state;
}

int gArgc = 0;
char **gArgv = nullptr;

} // namespace

bool pravelo::test::windowSystem()
{
    WindowSystem &state = windowSystemState();
    if (!state.tried) {
        state.tried = true;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            std::string display;
            if (!state.xvfb.start({"Xvfb", "-displayfd", "1", "-screen", "0", "2000x1200x24", "-nolisten", "tcp"}, {},
                                  true) ||
                !state.xvfb.readLine(display, std::chrono::seconds(30)) || display.empty()) {
                return false;
            }
            qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(display));
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        state.app = std::make_unique<QApplication>(gArgc, gArgv);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // The first OpenGL window makes the GL driver keep a few small blocks for the life
            // of the process: made here once, out of the leak check's sight.
            __lsan::ScopedDisabler driverStartup;
            QOpenGLWidget first;
            first.resize(16, 16);
            first.show();
            (void)QTest::qWaitForWindowExposed(&first);
            first.grabFramebuffer();
        }
    }
    return state.app && QGuiApplication::platformName() == QLatin1String("xcb");
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("PRAVELO_HOME", home.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    gArgc = argc;
    gArgv = argv;
    const int result = RUN_ALL_TESTS();
    windowSystemState().app.reset(); // before its X server goes
    pravelo::test::leakCheckWhenQuiet();
    return result;
}
