/*
 * Drives the process-wide logger through its macros against real files in a scratch folder, then
 * reads those files back. A test that writes files fills a LogConfig, calls init, logs, and calls
 * flush before it looks at the folder. The logger is state shared by the tests, so the fixture
 * shuts it down after each one.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace pravelo::log;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart and the test name keeps neighbouring tests
        // apart; an id can be reused, hence the removal of leftovers.
        dir_ = fs::temp_directory_path() / ("pravelo-log-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override
    {
        // The logger stops first, so the folder is not deleted while logging is still active.
        shutdown();
        fs::remove_all(dir_);
    }
    static std::string readAll(const fs::path &p)
    {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
};

} // namespace

TEST_F(LogTest, DefaultsRollAtSevenMebibytesKeepingTenFiles)
{
    LogConfig config;
    EXPECT_EQ(config.maxFileBytes, 7u * 1024u * 1024u);
    EXPECT_EQ(config.maxFiles, 10u);
}

TEST_F(LogTest, WritesLevelledLinesWithSourceLocationAndFiltersBelowLevel)
{
    LogConfig config;
    config.directory = dir_.string();
    config.level = Level::Info;
    ASSERT_TRUE(init(config));
    EXPECT_EQ(currentFile(), (dir_ / "Pravelo.log").string());

    PV_LOG_DEBUG("hidden {}", 1);
    PV_LOG_ERROR("camera {} lost", "cam-1");
    flush();

    const std::string text = readAll(dir_ / "Pravelo.log");
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("[error]"), std::string::npos);
    EXPECT_NE(text.find("camera cam-1 lost"), std::string::npos);
    EXPECT_NE(text.find("LogTest.cpp"), std::string::npos);

    setLevel(Level::Debug);
    EXPECT_TRUE(shouldLog(Level::Debug));
    EXPECT_EQ(level(), Level::Debug);
}

TEST_F(LogTest, RotatesAndNeverKeepsMoreThanTheConfiguredFiles)
{
    LogConfig config;
    config.directory = dir_.string();
    // 400 lines of more than 200 bytes make over 80,000 bytes, about 20 files of 4096, so old
    // files must be dropped to end with three.
    config.maxFileBytes = 4096;
    config.maxFiles = 3;
    ASSERT_TRUE(init(config));
    const std::string line(200, 'x');
    for (int i = 0; i < 400; ++i)
        PV_LOG_INFO("{} {}", i, line);
    flush();

    int files = 0;
    for (const auto &entry : fs::directory_iterator(dir_)) {
        ++files;
        EXPECT_LE(fs::file_size(entry.path()), 4096u + 512u) << entry.path();
    }
    EXPECT_EQ(files, 3);
    // The newest lines are in the current file.
    EXPECT_NE(readAll(dir_ / "Pravelo.log").find("399 "), std::string::npos);
}

TEST_F(LogTest, UnwritableFolderFallsBackToConsole)
{
    LogConfig config;
    // /proc refuses new folders even to root, so init fails whoever runs the test.
    config.directory = "/proc/pravelo-cannot-exist";
    EXPECT_FALSE(init(config));
    EXPECT_TRUE(currentFile().empty());
    PV_LOG_WARN("still logs to the console");
}
