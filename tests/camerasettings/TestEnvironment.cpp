// One Qt application for the camera-settings tests (offscreen: the pages are widgets) in a private
// home (support/PrivateTestHome.h), with the log the tests search.

#include "support/TestSupport.h"

#include "support/PrivateTestHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNetworkProxyFactory>

#include <memory>

namespace pravelo::test {
namespace {

class CameraSettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(home_.enter());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pravelo_camerasettings_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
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
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new CameraSettingsEnvironment);

} // namespace
} // namespace pravelo::test
