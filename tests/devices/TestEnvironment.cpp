// One Qt application object for the devices tests, a private home for their files (settings,
// secrets, logs), and no session bus, so that secrets go to the private file and never to the
// developer's keyring.

#include "TestSupport.h"

#include "platform/AppPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkProxyFactory>

#include <memory>

using namespace pravelo::platform;

namespace devtest {

namespace {

class DevicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home_->isValid());
        qputenv(pravelo::platform::AppPaths::kHomeEnv, QFile::encodeName(home_->path() + "/home"));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        QDir().mkpath(home_->path() + "/run");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home_->path() + "/run"));

        static int argc = 1;
        static char name[] = "pravelo_devices_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        // The tests' own helper sockets stay on loopback; no system proxy lookups for them.
        QNetworkProxyFactory::setUseSystemConfiguration(false);

        pravelo::log::LogConfig config;
        config.directory = QFile::encodeName(home_->path() + "/logs").toStdString();
        config.level = pravelo::log::Level::Trace; // even debug lines must not carry a password
        ASSERT_TRUE(pravelo::log::init(config));
        logFile() = home_->path() + "/logs/" + QString::fromStdString(config.fileName);
    }

    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pravelo::log::shutdown();
        app_.reset();
        qunsetenv(pravelo::platform::AppPaths::kHomeEnv);
    }

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new DevicesEnvironment);

} // namespace

QString &logFile()
{
    static QString path;
    return path;
}

QString logText()
{
    pravelo::log::flush();
    QFile file(logFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace devtest
