// One Qt application object for the live tests, a private home for their files (settings, secrets,
// logs), and no session bus, so that secrets go to the private file and never to a real keyring.

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

class LiveEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home_->isValid());
        qputenv(pravelo::platform::AppPaths::kHomeEnv, QFile::encodeName(home_->path() + "/home"));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QDir().mkpath(home_->path() + "/run");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home_->path() + "/run"));
        static int argc = 1;
        static char name[] = "pravelo_live_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        pravelo::log::LogConfig config;
        config.directory = QFile::encodeName(home_->path() + "/home/logs").toStdString();
        config.level = pravelo::log::Level::Trace;
        ASSERT_TRUE(pravelo::log::init(config));
    }
    void TearDown() override
    {
        pravelo::log::shutdown();
        app_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QCoreApplication> app_;
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new LiveEnvironment);

} // namespace
