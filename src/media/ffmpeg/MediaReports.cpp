/*
 * Builds brace-delimited report texts for errors, debug notes and packet timing. Every report goes
 * through one bounded formatter, which sets the length limit, and null texts are turned into empty
 * ones before they reach it. For a packet trace, packetValueTexts first turns the timestamps into
 * strings, and makePacketInfo then places them in the report.
 */
#include "media/ffmpeg/MediaReports.h"

#include <cstdint>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

namespace pravelo::media {

namespace {

// One byte more than the limit, for the terminating zero.
constexpr std::size_t kReportBufferBytes = kReportMaxChars + 1;
// Enough for both forms: a 64-bit integer takes at most 20 characters with its sign, and "%.6g"
// takes fewer.
constexpr std::size_t kValueBufferBytes = 32;
constexpr std::size_t kErrorTextBytes = 64;

// Passing a null pointer to "%s" is undefined behaviour, so every text argument goes through here.
const char *orEmpty(const char *text) { return text ? text : ""; }

// The attribute lets the compiler check the arguments against the format, which is parameter 1,
// with the values starting at 2.
__attribute__((format(printf, 1, 2))) std::string boundedFormat(const char *format, ...)
{
    char buffer[kReportBufferBytes];
    va_list args;
    va_start(args, format);
    // A result larger than the buffer means the text was cut; it is still terminated, so only a
    // negative result counts as failure.
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return written < 0 ? std::string() : std::string(buffer);
}

// With a time base of 1/90000, the value 3003 gives "3003" and "0.0333667".
void valueTexts(int64_t value, double timeBase, std::string &integerText, std::string &timeText)
{
    // Tested before the multiplication, because the marker is an ordinary 64-bit number and would
    // otherwise print as a huge negative time.
    if (value == AV_NOPTS_VALUE) {
        integerText = timeText = "NOPTS";
        return;
    }
    char buffer[kValueBufferBytes];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    integerText = buffer;
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(value) * timeBase);
    timeText = buffer;
}

} // namespace

std::string makeFFmpegError(const char *file, int line, const char *description, const char *errorApi,
                            int errorCode)
{
    // The description moves to the end here. Both it and errorApi are const char*, so the compiler
    // would not notice if they were swapped.
    return boundedFormat("FFmpegError{\n\tfile:%s;\n\tline:%d;\n\terror_api:%s;\n\terror_code:%d;\n\tdescription:%s;\n}",
                         orEmpty(file), line, orEmpty(errorApi), errorCode, orEmpty(description));
}

std::string makeDebugInfo(const char *file, int line, const char *info)
{
    return boundedFormat("DebugInfo{\n\tfile:%s;\n\tline:%d;\n\tinfo:%s;\n}", orEmpty(file), line, orEmpty(info));
}

std::string makePacketInfo(int kind, const char *pts, const char *ptsTime, const char *dts, const char *dtsTime,
                           const char *duration, const char *durationTime)
{
    if (kind == kPacketKindNone)
        return {};
    return boundedFormat("%s{\n\tpts:%s;\n\tpts_time:%s;\n\tdts:%s;\n\tdts_time:%s;\n\tduration:%s;\n\tduration_time:%s;\n}",
                         kind == kPacketKindVideo ? "VideoPacket" : "AudioPacket", orEmpty(pts), orEmpty(ptsTime),
                         orEmpty(dts), orEmpty(dtsTime), orEmpty(duration), orEmpty(durationTime));
}

std::string makePacketInfo(int kind, const PacketValueTexts &values)
{
    // The pointers stay valid for the call because the caller's strings outlive it.
    return makePacketInfo(kind, values.pts.c_str(), values.ptsTime.c_str(), values.dts.c_str(),
                          values.dtsTime.c_str(), values.duration.c_str(), values.durationTime.c_str());
}

std::string errorDescription(int errorCode)
{
    char buffer[kErrorTextBytes] = {};
    // The result is not needed: av_strerror writes a generic text for codes it does not know.
    av_strerror(errorCode, buffer, sizeof buffer);
    return buffer;
}

PacketValueTexts packetValueTexts(const AVPacket &packet, AVRational timeBase)
{
    // Numerator over denominator in double precision, as the trace has always shown it.
    const double base = static_cast<double>(timeBase.num) / static_cast<double>(timeBase.den);
    PacketValueTexts texts;
    valueTexts(packet.pts, base, texts.pts, texts.ptsTime);
    valueTexts(packet.dts, base, texts.dts, texts.dtsTime);
    valueTexts(packet.duration, base, texts.duration, texts.durationTime);
    return texts;
}

} // namespace pravelo::media
