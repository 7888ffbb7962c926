#pragma once
// Routes FFmpeg's own messages (av_log) into the studio's logger, so that what the media
// libraries say ends up in the same rolling file as everything else.

namespace qv::ffmpeg {

// Installs the bridge process-wide. Messages below FFmpeg's warning level are dropped
// unless the logger admits debug messages.
void installLogBridge();

} // namespace qv::ffmpeg
