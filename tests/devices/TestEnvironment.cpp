// One Qt application object for the devices tests, a private home for their files (settings,
// secrets, logs), and no session bus, so that secrets go to the private file and never to the
// developer's keyring.

#include "support/TestSupport.h"

#include "support/PrivateTestHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkProxyFactory>

#include <memory>

using namespace pravelo::platform;

namespace pravelo::test {

namespace {

class DevicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(home_.enter());
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");

        static int argc = 1;
        static char name[] = "pravelo_devices_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        // The tests' own helper sockets stay on loopback; no system proxy lookups for them.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        logFile() = home_.startLog();
        ASSERT_FALSE(logFile().isEmpty());
    }

    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home_.leave();
        app_.reset();
    }

private:
    pravelo::test::PrivateTestHome home_;
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new DevicesEnvironment);

} // namespace

} // namespace pravelo::test
