#pragma once
// Routes FFmpeg's own messages (av_log) into the studio's logger, so that what the media
// libraries say ends up in the same rolling file as everything else, and hands the warnings and
// errors about one FFmpeg context to the object that owns that context.
//
// An owner marks its contexts by storing itself (as an FFmpegLogListener pointer) in the `opaque`
// field of its AVFormatContext and AVCodecContext and registers itself here for as long as those
// contexts live. A decoder's frame threads work on copies of its AVCodecContext, opaque included,
// so their complaints reach the same owner. Messages of other contexts reach no listener.

#include <string>
#include <string_view>

namespace pravelo::media {

class FFmpegLogListener {
public:
    virtual ~FFmpegLogListener() = default;
    // A message at FFmpeg's panic, fatal, error or warning level (flag bits removed) about one of
    // the listener's contexts. Runs on whatever thread FFmpeg logs from while the bridge holds its
    // registry lock: keep it short, never log through FFmpeg and never (un)register from here.
    virtual void onFFmpegMessage(int level) noexcept = 0;
    // True when the owner tells what these messages mean in its own, rarer log lines (a decoder
    // tells a burst of damage once): the bridge then writes them at debug level only.
    virtual bool summarisesMessages() const noexcept { return false; }
};

// Installs the bridge process-wide. Messages below FFmpeg's warning level are dropped
// unless the logger admits debug messages. Installing again is harmless.
void installLogBridge();

// Starts / ends routing to `listener`. Once unregisterLogListener returns, the listener is not
// being called and never will be again.
void registerLogListener(FFmpegLogListener *listener);
void unregisterLogListener(FFmpegLogListener *listener);

// The line with the path and query of every rtmp* or rist URL replaced by "/<redacted>": stream
// keys travel in an RTMP path, RIST secrets in the query. Scheme and host:port stay readable.
std::string redactStreamUrls(std::string_view line);

} // namespace pravelo::media
