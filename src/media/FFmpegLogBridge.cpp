/*
 * Maps FFmpeg's log levels to the logger's own and writes each message there, skipping the
 * formatting when the logger would drop the level.
 */
#include "FFmpegLogBridge.h"

#include "Log.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace qv::ffmpeg {
namespace {

// FFmpeg's numbers grow with verbosity, so the first bound not exceeded decides: AV_LOG_VERBOSE
// (40) is past AV_LOG_INFO (32) and becomes Debug.
pravelo::log::Level levelFor(int avLevel)
{
    using pravelo::log::Level;
    if (avLevel <= AV_LOG_FATAL)
        return Level::Critical;
    if (avLevel <= AV_LOG_ERROR)
        return Level::Error;
    if (avLevel <= AV_LOG_WARNING)
        return Level::Warn;
    if (avLevel <= AV_LOG_INFO)
        return Level::Info;
    if (avLevel <= AV_LOG_DEBUG)
        return Level::Debug;
    return Level::Trace;
}

void bridge(void *avcl, int avLevel, const char *format, va_list args)
{
    const pravelo::log::Level level = levelFor(avLevel);
    if (!pravelo::log::shouldLog(level))
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, avLevel, format, args, line, sizeof line, &prefix);
    std::size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
        line[--len] = '\0';
    // A message made only of line breaks is empty by now and is not written.
    if (len > 0)
        pravelo::log::write(level, "ffmpeg", 0, "av_log", line);
}

} // namespace

void installLogBridge() { av_log_set_callback(&bridge); }

} // namespace qv::ffmpeg
