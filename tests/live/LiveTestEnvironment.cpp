// One Qt application object for the live tests (widgets drawn offscreen unless a display is asked
// for), in a private home for their files (settings, secrets, logs) with no session bus, so that
// secrets go to the private file and never to a real keyring.

#include "support/PrivateTestHome.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class LiveEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(home_.enter());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pravelo_live_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        ASSERT_FALSE(home_.startLog().isEmpty());
    }
    void TearDown() override
    {
        home_.leave();
        app_.reset();
    }

private:
    pravelo::test::PrivateTestHome home_;
    std::unique_ptr<QApplication> app_;
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new LiveEnvironment);

} // namespace
