/*
 * Exercises the bridge that takes over FFmpeg's log callback: what it writes to the log file, how
 * it hides parts of stream URLs, and which registered listener hears of a message. The callback
 * and the log level belong to the whole process, so the tests that install the bridge put FFmpeg's
 * default callback back at the end. Listeners are found through the opaque pointer of the FFmpeg
 * context that logs, and they must be registered first.
 */
#include "media/ffmpeg/FFmpegLogBridge.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

using namespace pravelo::media;

namespace {

// Records what the bridge delivers. The fields are atomic because FFmpeg may log from decoder
// threads, and a lastLevel of -1 means nothing has arrived yet.
class CountingListener : public pravelo::media::FFmpegLogListener {
public:
    void onFFmpegMessage(int level) noexcept override
    {
        ++count;
        lastLevel = level;
    }
    std::atomic<int> count{0};
    std::atomic<int> lastLevel{-1};
};

} // namespace

TEST(FFmpegLogBridge, LibraryMessagesLandInTheLogFileAtTheirLevelWithStreamSecretsHidden)
{
    namespace fs = std::filesystem;
    // The process id keeps simultaneous runs apart, and clearing the directory first keeps lines
    // of an earlier run out of the searches below.
    const fs::path dir = fs::temp_directory_path() / ("pravelo-avlog-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    pravelo::log::LogConfig config;
    config.directory = dir.string();
    config.level = pravelo::log::Level::Warn;
    ASSERT_TRUE(pravelo::log::init(config));

    pravelo::media::installLogBridge();
    av_log(nullptr, AV_LOG_ERROR, "fail scale video\n");
    av_log(nullptr, AV_LOG_INFO, "chatty detail\n");
    av_log(nullptr, AV_LOG_WARNING, "cannot open 'rtmp://live.example.com/app/sk-4242' nor rist://@10.0.0.2:9000?secret=hunter2\n");
    // The file is read back right away, so buffered lines have to be written out first.
    pravelo::log::flush();

    std::ifstream in(dir / "Pravelo.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[error]"), std::string::npos);
    EXPECT_NE(text.str().find("fail scale video"), std::string::npos);
    EXPECT_EQ(text.str().find("chatty detail"), std::string::npos);
    // Scheme, host and port stay readable and the closing quote survives. The second URL has a
    // query but no path, and its query is still replaced, with a slash put in front of the marker.
    EXPECT_NE(text.str().find("'rtmp://live.example.com/<redacted>' nor rist://@10.0.0.2:9000/<redacted>"),
              std::string::npos)
        << text.str();
    EXPECT_EQ(text.str().find("sk-4242"), std::string::npos);
    EXPECT_EQ(text.str().find("hunter2"), std::string::npos);

    // The default callback returns before the log shuts down, so that no later FFmpeg message is
    // sent through the bridge to a closed log.
    av_log_set_callback(av_log_default_callback);
    pravelo::log::shutdown();
    fs::remove_all(dir);
}

TEST(FFmpegLogBridge, RedactsThePathAndQueryOfStreamUrlsOnly)
{
    struct Case {
        const char *line;
        const char *expected;
    };
    // Schemes match in any letter case, a URL ends at a space or quote, and one with nothing after
    // its port is left alone. The udp and http rows pass through unchanged.
    const Case cases[] = {
        {"rtmp://a.rtmp.youtube.com/live2/abcd-efgh", "rtmp://a.rtmp.youtube.com/<redacted>"},
        {"RTMPS://live.example.com:443/app/key?x=1 failed", "RTMPS://live.example.com:443/<redacted> failed"},
        {"rist://@0.0.0.0:10020?secret=abc&aes-type=128", "rist://@0.0.0.0:10020/<redacted>"},
        {"rist://192.168.1.20:10020", "rist://192.168.1.20:10020"},
        {"open \"rist://1.2.3.4:5/x\", then udp://1.2.3.4:5/keep", "open \"rist://1.2.3.4:5/<redacted>\", then udp://1.2.3.4:5/keep"},
        {"http://example.com/path?q=1", "http://example.com/path?q=1"},
        {"no url here", "no url here"},
        {"dangling ://", "dangling ://"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pravelo::media::redactStreamUrls(c.line), c.expected) << c.line;
}

TEST(FFmpegLogBridge, RoutesWarningsToTheListenerThatOwnsTheContext)
{
    pravelo::media::installLogBridge();
    const pravelo::log::Level savedLevel = pravelo::log::level();
    pravelo::log::setLevel(pravelo::log::Level::Off); // only the routing is under test

    CountingListener formatOwner, codecOwner, unregistered;
    pravelo::media::registerLogListener(&formatOwner);
    pravelo::media::registerLogListener(&codecOwner);

    AVFormatContext *format = avformat_alloc_context();
    AVCodecContext *codec = avcodec_alloc_context3(nullptr);
    AVCodecContext *stranger = avcodec_alloc_context3(nullptr);
    ASSERT_TRUE(format && codec && stranger);
    // opaque is a void pointer, so the cast fixes which address is stored: that of the listener
    // base, the same one that was registered.
    format->opaque = static_cast<pravelo::media::FFmpegLogListener *>(&formatOwner);
    codec->opaque = static_cast<pravelo::media::FFmpegLogListener *>(&codecOwner);
    // Points at a live object that was never registered, so a delivery would show up in its count.
    stranger->opaque = static_cast<pravelo::media::FFmpegLogListener *>(&unregistered);

    av_log(format, AV_LOG_WARNING, "damaged packet\n");
    EXPECT_EQ(formatOwner.count, 1);
    EXPECT_EQ(formatOwner.lastLevel, AV_LOG_WARNING);
    EXPECT_EQ(codecOwner.count, 0);

    av_log(codec, AV_LOG_ERROR, "error while decoding MB\n");
    // A decoder's frame threads log with copies of its context, opaque included.
    AVCodecContext threadCopy = *codec;
    // The copy lives at another address than codec, so a count of 2 shows that the owner is found
    // through opaque and not by the context's own address.
    av_log(&threadCopy, AV_LOG_WARNING, "concealing errors\n");
    EXPECT_EQ(codecOwner.count, 2);
    EXPECT_EQ(formatOwner.count, 1);

    // Chatter, messages of nobody's context and of unknown owners reach no one.
    av_log(codec, AV_LOG_INFO, "detail\n");
    av_log(nullptr, AV_LOG_ERROR, "someone else's trouble\n");
    av_log(stranger, AV_LOG_ERROR, "not registered\n");
    EXPECT_EQ(codecOwner.count, 2);
    EXPECT_EQ(formatOwner.count, 1);
    EXPECT_EQ(unregistered.count, 0);

    // The context still carries the listener's address afterwards. The count staying at 1 shows
    // that registration, not opaque alone, decides delivery.
    pravelo::media::unregisterLogListener(&formatOwner);
    av_log(format, AV_LOG_ERROR, "after unregister\n");
    EXPECT_EQ(formatOwner.count, 1);

    pravelo::media::unregisterLogListener(&codecOwner);
    avformat_free_context(format);
    avcodec_free_context(&codec);
    avcodec_free_context(&stranger);
    // The level was switched off for the whole process, so the saved one is put back for later
    // tests.
    pravelo::log::setLevel(savedLevel);
    av_log_set_callback(av_log_default_callback);
}
