// Entry point of the output hub tests: one QGuiApplication (offscreen; the overlay compositor
// draws text into pictures), and the home folder, settings and log of this run in a temporary
// folder.

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv(pravelo::platform::AppPaths::kHomeEnv, home.path().toUtf8());
    pravelo::log::LogConfig config;
    config.directory = (home.path() + "/Logs").toStdString();
    config.level = pravelo::log::Level::Info;
    pravelo::log::init(config);
#if defined(__SANITIZE_THREAD__)
    // OpenCV's worker pool (face detection) synchronises inside uninstrumented code, which
    // ThreadSanitizer reports as races; with one OpenCV thread only the studio's own are left.
    cv::setNumThreads(1);
#endif
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    pravelo::log::shutdown();
    return result;
}
