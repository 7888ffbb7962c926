#pragma once
// Shared by the devices tests: the development certificates, a camera peer on 127.0.0.1, a
// settings store of the test's own, and the log written since a mark.

#include "camera-sim/ControlServer.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/CameraAddress.h"
#include "support/TestPaths.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace pravelo::platform;

namespace pravelo::test {

// The log file of the test program (TestEnvironment.cpp) and its whole text.
inline QString &logFile()
{
    static QString path;
    return path;
}
inline QString logText()
{
    pravelo::log::flush();
    QFile file(logFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline pravelo::camsim::TlsFiles cameraTls()
{
    return {pravelo::test::devCertPath("camera.pem"), pravelo::test::devCertPath("camera.key"), pravelo::test::devCertPath("ca.pem")};
}

// A camera listening on a free port at this test process's first camera address.
inline std::unique_ptr<pravelo::camsim::ControlServer> startCamera(pravelo::camsim::CameraProfile profile = {})
{
    auto camera = std::make_unique<pravelo::camsim::ControlServer>(std::move(profile), cameraTls());
    if (!camera->listen(QHostAddress(pravelo::test::cameraAddress()), 0))
        ADD_FAILURE() << "camera-sim does not listen: " << camera->errorString().toStdString();
    return camera;
}

// The log lines written from now on.
class LogMark {
public:
    LogMark() : start_(logText().size()) {}
    QString text() const { return logText().mid(start_); }

private:
    qsizetype start_;
};

// A settings store in a folder of the test's own.
class TestSettings {
public:
    TestSettings() : store_(dir_.path() + "/settings.ini") {}
    pravelo::platform::UserDefaults &store() { return store_; }
    pravelo::platform::UserDefaults *operator->() { return &store_; }

private:
    QTemporaryDir dir_;
    pravelo::platform::UserDefaults store_;
};


} // namespace pravelo::test
