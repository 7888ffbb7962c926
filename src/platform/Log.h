#pragma once
// The studio's levelled logger. Plain C++ (no Qt) so that every layer, media included,
// logs through it. Backed by spdlog: a rolling file plus, in debug builds, the console.

#include <cstddef>
#include <string>
#include <string_view>

#include <spdlog/fmt/fmt.h>

namespace pravelo::log {

enum class Level { Trace = 0, Debug, Info, Warn, Error, Critical, Off };

struct LogConfig {
    std::string directory;                      // empty: no file, console only
    std::string fileName = "Pravelo.log";
    std::size_t maxFileBytes = 7u * 1024u * 1024u;
    std::size_t maxFiles = 10;                  // the current file included
    bool console = false;
    Level level = Level::Info;
};

// Sets up the sinks. Returns false (and keeps logging to the console) when the file
// cannot be opened. Safe to call again: the previous sinks are replaced.
bool init(const LogConfig &config);
void shutdown();

void setLevel(Level level);
Level level();
bool shouldLog(Level level);
void flush();

// Full path of the file being written, empty when logging to the console only.
std::string currentFile();

void write(Level level, const char *file, int line, const char *function, std::string_view message);

#define PV_LOG(lvl, ...)                                                                      \
    do {                                                                                      \
        if (::pravelo::log::shouldLog(lvl))                                                   \
            ::pravelo::log::write(lvl, __FILE__, __LINE__, __func__, fmt::format(__VA_ARGS__)); \
    } while (0)

#define PV_LOG_TRACE(...) PV_LOG(::pravelo::log::Level::Trace, __VA_ARGS__)
#define PV_LOG_DEBUG(...) PV_LOG(::pravelo::log::Level::Debug, __VA_ARGS__)
#define PV_LOG_INFO(...) PV_LOG(::pravelo::log::Level::Info, __VA_ARGS__)
#define PV_LOG_WARN(...) PV_LOG(::pravelo::log::Level::Warn, __VA_ARGS__)
#define PV_LOG_ERROR(...) PV_LOG(::pravelo::log::Level::Error, __VA_ARGS__)

} // namespace pravelo::log
