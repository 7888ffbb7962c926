/*
 * Sends two FFmpeg messages through the installed bridge into a log file of level Warn, then reads
 * the file back: the error must be there with its level tag, the info message must not.
 */
#include "FFmpegLogBridge.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavutil/log.h>
}

TEST(FFmpegLogBridge, LibraryMessagesLandInTheLogFileAtTheirLevel)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pravelo-avlog-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    pravelo::log::LogConfig config;
    config.directory = dir.string();
    config.level = pravelo::log::Level::Warn;
    ASSERT_TRUE(pravelo::log::init(config));

    qv::ffmpeg::installLogBridge();
    av_log(nullptr, AV_LOG_ERROR, "fail scale video\n");
    av_log(nullptr, AV_LOG_INFO, "chatty detail\n");
    pravelo::log::flush();

    std::ifstream in(dir / "Pravelo.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[error]"), std::string::npos);
    EXPECT_NE(text.str().find("fail scale video"), std::string::npos);
    EXPECT_EQ(text.str().find("chatty detail"), std::string::npos);

    // FFmpeg's callback is global to the process, so it goes back to the default before the log it
    // writes to shuts down.
    av_log_set_callback(av_log_default_callback);
    pravelo::log::shutdown();
    fs::remove_all(dir);
}
