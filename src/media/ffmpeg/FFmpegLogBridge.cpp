#include "media/ffmpeg/FFmpegLogBridge.h"

#include "platform/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace pravelo::media {

namespace {

// FFmpeg levels carry a colour tint in their upper bits.
constexpr int kLevelMask = 0xff;

struct ListenerRegistry {
    std::shared_mutex mutex;
    std::vector<FFmpegLogListener *> listeners; // guarded by mutex
};

// Never destroyed: FFmpeg and librist threads may still log while the process exits.
ListenerRegistry &registry()
{
    static auto *instance = new ListenerRegistry;
    return *instance;
}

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

// The opaque field of a format or codec context; null for every other kind of context.
void *contextOpaque(void *avcl)
{
    if (!avcl)
        return nullptr;
    const AVClass *avClass = *static_cast<const AVClass *const *>(avcl);
    if (avClass == avformat_get_class())
        return static_cast<AVFormatContext *>(avcl)->opaque;
    if (avClass == avcodec_get_class())
        return static_cast<AVCodecContext *>(avcl)->opaque;
    return nullptr;
}

// Hands the message to the context's listener; true when that listener summarises its messages.
bool route(void *avcl, int level)
{
    void *opaque = contextOpaque(avcl);
    if (!opaque)
        return false;
    ListenerRegistry &reg = registry();
    std::shared_lock lock(reg.mutex);
    // Only a registered listener is called: the opaque of a context we do not own may be anything.
    const auto found = std::find(reg.listeners.begin(), reg.listeners.end(), opaque);
    if (found == reg.listeners.end())
        return false;
    if (level <= AV_LOG_WARNING)
        (*found)->onFFmpegMessage(level);
    return (*found)->summarisesMessages();
}

void bridge(void *avcl, int avLevel, const char *format, va_list args)
{
    const int level = avLevel & kLevelMask;
    // Quieter messages that the logger drops anyway need no listener.
    if (level > AV_LOG_WARNING && !pravelo::log::shouldLog(levelFor(level)))
        return;
    const bool summarised = route(avcl, level);
    const pravelo::log::Level logLevel = summarised ? pravelo::log::Level::Debug : levelFor(level);
    if (!pravelo::log::shouldLog(logLevel))
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, avLevel, format, args, line, sizeof line, &prefix);
    std::size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
        line[--len] = '\0';
    if (len > 0)
        pravelo::log::write(logLevel, "ffmpeg", 0, "av_log", redactStreamUrls(std::string_view(line, len)));
}

bool isSchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

bool endsUrl(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\''; }

bool isRedactedScheme(std::string_view scheme)
{
    std::string lower(scheme);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // rtmp and its variants (rtmps, rtmpt, rtmpe, rtmpte, rtmpts) all carry the key in the path.
    return lower == "rist" || lower.rfind("rtmp", 0) == 0;
}

} // namespace

void installLogBridge() { av_log_set_callback(&bridge); }

void registerLogListener(FFmpegLogListener *listener)
{
    if (!listener)
        return;
    ListenerRegistry &reg = registry();
    std::unique_lock lock(reg.mutex);
    if (std::find(reg.listeners.begin(), reg.listeners.end(), listener) == reg.listeners.end())
        reg.listeners.push_back(listener);
}

void unregisterLogListener(FFmpegLogListener *listener)
{
    ListenerRegistry &reg = registry();
    // The exclusive lock waits for every routing call in progress.
    std::unique_lock lock(reg.mutex);
    reg.listeners.erase(std::remove(reg.listeners.begin(), reg.listeners.end(), listener), reg.listeners.end());
}

std::string redactStreamUrls(std::string_view line)
{
    static constexpr std::string_view kSeparator = "://";
    static constexpr std::string_view kMarker = "/<redacted>";
    std::string out;
    out.reserve(line.size());
    std::size_t copied = 0;
    std::size_t searchFrom = 0;
    while (true) {
        const std::size_t sep = line.find(kSeparator, searchFrom);
        if (sep == std::string_view::npos)
            break;
        std::size_t schemeStart = sep;
        while (schemeStart > 0 && isSchemeChar(line[schemeStart - 1]))
            --schemeStart;
        std::size_t authorityEnd = sep + kSeparator.size();
        while (authorityEnd < line.size() && !endsUrl(line[authorityEnd]) && line[authorityEnd] != '/' &&
               line[authorityEnd] != '?' && line[authorityEnd] != '#')
            ++authorityEnd;
        std::size_t urlEnd = authorityEnd;
        while (urlEnd < line.size() && !endsUrl(line[urlEnd]))
            ++urlEnd;
        if (isRedactedScheme(line.substr(schemeStart, sep - schemeStart)) && urlEnd > authorityEnd) {
            out.append(line.substr(copied, authorityEnd - copied));
            out.append(kMarker);
            copied = urlEnd;
        }
        searchFrom = std::max(urlEnd, sep + kSeparator.size());
    }
    out.append(line.substr(copied));
    return out;
}

} // namespace pravelo::media
