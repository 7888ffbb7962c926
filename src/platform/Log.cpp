/*
 * Sends the program's messages to one process-wide spdlog logger kept behind a mutex. Setting up
 * builds a complete logger first and then swaps it in, and shutting down drops it. Writing,
 * flushing and level calls fetch the current logger each time, and a stderr-only one is made when
 * there is none, so messages also get through before init() and after shutdown().
 */
#include "platform/Log.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace pravelo::log {

namespace {

spdlog::level::level_enum toSpd(Level level)
{
    switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Critical: return spdlog::level::critical;
    case Level::Off: break;
    }
    return spdlog::level::off;
}

struct State {
    std::mutex mutex; // guards logger and filePath while they are replaced
    std::shared_ptr<spdlog::logger> logger;
    std::string filePath;
};

// Never destroyed: a thread that is still running while the process exits (a decoder inside
// FFmpeg, whose messages come here) may log after the static destructors have begun, and must not
// find the logger freed under it. shutdown() flushes the file at the regular end.
State &state()
{
    static State *s = new State;
    return *s;
}

std::shared_ptr<spdlog::logger> makeConsoleOnly()
{
    auto logger = std::make_shared<spdlog::logger>("pravelo", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    logger->set_level(spdlog::level::info);
    return logger;
}

// The caller gets its own shared_ptr, so the logger stays alive while in use even if init() or
// shutdown() replaces it meanwhile. The mutex is held only for the fetch, not while a message is
// written.
std::shared_ptr<spdlog::logger> currentLogger()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.logger)
        s.logger = makeConsoleOnly();
    return s.logger;
}

} // namespace

bool init(const LogConfig &config)
{
    std::vector<spdlog::sink_ptr> sinks;
    std::string path;
    bool fileOk = true;
    if (!config.directory.empty()) {
        // Creating the folder and opening the file both report failure by throwing. The catch
        // leaves the list of sinks empty, so the console is added below, and clears path so that
        // currentFile() does not name a file nobody writes.
        try {
            std::filesystem::create_directories(config.directory);
            path = (std::filesystem::path(config.directory) / config.fileName).string();
            // spdlog counts rotated files beside the current one.
            const std::size_t rotated = config.maxFiles > 0 ? config.maxFiles - 1 : 0;
            // With maxFiles 10 this keeps 9 rotated files beside the current one; 0 and 1 both
            // keep none.
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, config.maxFileBytes, rotated));
        } catch (const std::exception &) {
            fileOk = false;
            path.clear();
        }
    }
    if (config.console || sinks.empty())
        sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());

    auto logger = std::make_shared<spdlog::logger>("pravelo", sinks.begin(), sinks.end());
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] [%t] %s:%# %! | %v");
    logger->set_level(toSpd(config.level));
    // Warnings and worse are flushed at once, while lower levels may wait in the file buffer until
    // a later flush.
    logger->flush_on(spdlog::level::warn);

    State &s = state();
    std::lock_guard lock(s.mutex);
    // Flushes what the old logger still buffers before it is let go. A thread that fetched it
    // earlier may still finish its message there.
    if (s.logger)
        s.logger->flush();
    s.logger = std::move(logger);
    s.filePath = path;
    return fileOk;
}

void shutdown()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.logger)
        s.logger->flush();
    s.logger.reset();
    s.filePath.clear();
}

void setLevel(Level level) { currentLogger()->set_level(toSpd(level)); }

Level level()
{
    switch (currentLogger()->level()) {
    case spdlog::level::trace: return Level::Trace;
    case spdlog::level::debug: return Level::Debug;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::warn: return Level::Warn;
    case spdlog::level::err: return Level::Error;
    case spdlog::level::critical: return Level::Critical;
    default: return Level::Off;
    }
}

// Off needs its own test: it ranks above the other levels in spdlog, so should_log() would accept
// it.
bool shouldLog(Level level) { return level != Level::Off && currentLogger()->should_log(toSpd(level)); }

void flush() { currentLogger()->flush(); }

std::string currentFile()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.filePath;
}

void write(Level level, const char *file, int line, const char *function, std::string_view message)
{
    // The message is already formatted and is passed as plain text, so braces in it are printed as
    // they are.
    currentLogger()->log(spdlog::source_loc{file, line, function}, toSpd(level), message);
}

} // namespace pravelo::log
