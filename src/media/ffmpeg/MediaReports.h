#pragma once
// Report texts that the media classes hand to their owner's error callable together with an
// integer code: an FFmpeg failure, a debug note, or a packet's timing. Each text is built in a
// 512-byte buffer, so it is at most 511 characters; longer content is cut there (the code still
// travels separately).

#include <string>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/rational.h>
}

namespace pravelo::media {

// Largest report text, in characters.
inline constexpr int kReportMaxChars = 511;

// Packet kinds of a packet trace.
inline constexpr int kPacketKindNone = 0;
inline constexpr int kPacketKindVideo = 1;
inline constexpr int kPacketKindAudio = 2; // any non-zero kind other than video

// "FFmpegError{...}". file/line name the calling place, errorApi the FFmpeg function that failed
// (or the reporting operation), errorCode its return value (0 when there is none). Note the order:
// the description comes before the API name but is printed last. Null texts print as empty.
std::string makeFFmpegError(const char *file, int line, const char *description, const char *errorApi,
                            int errorCode);

// "DebugInfo{...}" for a note such as "stop ready...".
std::string makeDebugInfo(const char *file, int line, const char *info);

// "VideoPacket{...}" for kind 1, "AudioPacket{...}" for any other non-zero kind, empty for kind 0.
std::string makePacketInfo(int kind, const char *pts, const char *ptsTime, const char *dts, const char *dtsTime,
                           const char *duration, const char *durationTime);

// FFmpeg's text for an error code (av_strerror into 64 bytes, so at most 63 characters): the
// description of an FFmpeg error report.
std::string errorDescription(int errorCode);

// The six value texts of a packet trace: integers as "%lld", times as "%.6g" of the value times the
// time base; FFmpeg's no-timestamp marker gives "NOPTS" in both forms.
struct PacketValueTexts {
    std::string pts, ptsTime, dts, dtsTime, duration, durationTime;
};

PacketValueTexts packetValueTexts(const AVPacket &packet, AVRational timeBase);

// makePacketInfo over the value texts of a packet.
std::string makePacketInfo(int kind, const PacketValueTexts &values);

} // namespace pravelo::media
