#pragma once
// For the programs that run the sign-in page's real browser engine: what must be set before the
// application object. The engine shares the window's OpenGL contexts (as in the studio), draws in
// software (no GPU on the X server of the test) and runs without its sandbox as root (CI).
// Use: `const bool kEngineSetUp = pravelo::test::prepareWebEngine();` at namespace scope.

#include <QCoreApplication>

#include <unistd.h>

namespace pravelo::test {

inline bool prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage --renderer-process-limit=1");
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

} // namespace pravelo::test
