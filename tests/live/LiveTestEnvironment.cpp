// One Qt application object for the live tests (widgets drawn offscreen unless a display is asked for), a private home for their files (settings, secrets,
// logs), and no session bus, so that secrets go to the private file and never to a real keyring.

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <QApplication>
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
        QFile::setPermissions(home_->path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home_->path() + "/run"));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pravelo_live_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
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
    std::unique_ptr<QApplication> app_;
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new LiveEnvironment);

} // namespace
