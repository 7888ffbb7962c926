/*
 * Compares the report texts with exact strings, down to tabs, separators and field order. Packet
 * reports are built in two steps: packetValueTexts turns a packet and its time base into six
 * strings, and makePacketInfo lays them out. All three report kinds are held to the same limit of
 * 511 characters.
 */
#include "media/ffmpeg/MediaReports.h"

#include "media/ffmpeg/AVPtr.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

using namespace pravelo::media;

namespace {

// One finished report beside the text it must equal. The report is built while the table is being
// filled, so the loop only compares.
struct ReportCase {
    const char *name;
    std::string text;
    std::string expected;
};

TEST(MediaReports, TextsAreExact)
{
    // The description is passed before the API name but printed last. For packets, kind 0 gives an
    // empty string, 1 is video and everything else is audio, even -7.
    const ReportCase cases[] = {
        {"ffmpeg error, description printed last",
         makeFFmpegError("QVEncoder.cpp", 321, "Invalid argument", "avcodec_send_frame", -22),
         "FFmpegError{\n\tfile:QVEncoder.cpp;\n\tline:321;\n\terror_api:avcodec_send_frame;\n\terror_code:-22;\n"
         "\tdescription:Invalid argument;\n}"},
        {"timeout report",
         makeFFmpegError("QVDecoder.cpp", 7, "blocking timeout...", "IOInterruptCB", 0),
         "FFmpegError{\n\tfile:QVDecoder.cpp;\n\tline:7;\n\terror_api:IOInterruptCB;\n\terror_code:0;\n"
         "\tdescription:blocking timeout...;\n}"},
        {"null texts print empty",
         makeFFmpegError(nullptr, 0, nullptr, nullptr, 0),
         "FFmpegError{\n\tfile:;\n\tline:0;\n\terror_api:;\n\terror_code:0;\n\tdescription:;\n}"},
        {"debug note", makeDebugInfo("QVEncoder.cpp", 88, "stop ready..."),
         "DebugInfo{\n\tfile:QVEncoder.cpp;\n\tline:88;\n\tinfo:stop ready...;\n}"},
        {"video packet", makePacketInfo(1, "1", "2", "3", "4", "5", "6"),
         "VideoPacket{\n\tpts:1;\n\tpts_time:2;\n\tdts:3;\n\tdts_time:4;\n\tduration:5;\n\tduration_time:6;\n}"},
        {"kind 2 is audio", makePacketInfo(2, "1", "2", "3", "4", "5", "6"),
         "AudioPacket{\n\tpts:1;\n\tpts_time:2;\n\tdts:3;\n\tdts_time:4;\n\tduration:5;\n\tduration_time:6;\n}"},
        {"any other non-zero kind is audio", makePacketInfo(-7, "a", "b", "c", "d", "e", "f"),
         "AudioPacket{\n\tpts:a;\n\tpts_time:b;\n\tdts:c;\n\tdts_time:d;\n\tduration:e;\n\tduration_time:f;\n}"},
        {"kind 0 is empty", makePacketInfo(0, "1", "2", "3", "4", "5", "6"), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(MediaReports, LongContentIsCutAt511Characters)
{
    const std::string longText(2000, 'x');
    // The untruncated report, built by hand: the cut must keep its first 511 characters as they
    // are, without an ellipsis or closing brace.
    const std::string full = "DebugInfo{\n\tfile:f;\n\tline:1;\n\tinfo:" + longText + ";\n}";
    const std::string debug = makeDebugInfo("f", 1, longText.c_str());
    ASSERT_EQ(debug.size(), 511u);
    EXPECT_EQ(debug, full.substr(0, 511));

    EXPECT_EQ(makeFFmpegError(longText.c_str(), 1, "d", "api", -1).size(), 511u);
    EXPECT_EQ(makePacketInfo(1, longText.c_str(), "", "", "", "", "").size(), 511u);

    // Exactly 511 characters fit whole.
    const std::string fits(511 - (full.size() - longText.size()), 'y');
    EXPECT_EQ(makeDebugInfo("f", 1, fits.c_str()).size(), 511u);
    EXPECT_EQ(makeDebugInfo("f", 1, fits.c_str()).back(), '}');
}

TEST(MediaReports, PacketValueTexts)
{
    struct Case {
        int64_t pts, dts, duration;
        AVRational timeBase;
        PacketValueTexts expected;
    };
    // Times are value times time base, printed with six significant digits: 87000 / 90000 gives
    // 0.966667. A missing value gives NOPTS for both its number and its time. The largest 64-bit
    // value keeps all its digits as a number, while its time is rounded to 9.22337e+18.
    const Case cases[] = {
        {90000, 87000, 3003, {1, 90000}, {"90000", "1", "87000", "0.966667", "3003", "0.0333667"}},
        {AV_NOPTS_VALUE, -1001, 1001, {1, 30000}, {"NOPTS", "NOPTS", "-1001", "-0.0333667", "1001", "0.0333667"}},
        {0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, {1, 1000}, {"0", "0", "NOPTS", "NOPTS", "NOPTS", "NOPTS"}},
        {INT64_MAX, 1, 0, {1, 1}, {"9223372036854775807", "9.22337e+18", "1", "1", "0", "0"}},
    };
    // One packet serves all cases; each round sets all three fields, so nothing carries over from
    // the round before.
    auto packet = makePacket();
    for (const auto &c : cases) {
        packet->pts = c.pts;
        packet->dts = c.dts;
        packet->duration = c.duration;
        const PacketValueTexts texts = packetValueTexts(*packet, c.timeBase);
        EXPECT_EQ(texts.pts, c.expected.pts);
        EXPECT_EQ(texts.ptsTime, c.expected.ptsTime);
        EXPECT_EQ(texts.dts, c.expected.dts);
        EXPECT_EQ(texts.dtsTime, c.expected.dtsTime);
        EXPECT_EQ(texts.duration, c.expected.duration);
        EXPECT_EQ(texts.durationTime, c.expected.durationTime);
    }

    packet->pts = AV_NOPTS_VALUE;
    packet->dts = 2000;
    packet->duration = 40;
    // Joins both steps with a millisecond time base: dts 2000 becomes 2 seconds and duration 40
    // becomes 0.04, while the missing pts prints NOPTS twice.
    EXPECT_EQ(makePacketInfo(1, packetValueTexts(*packet, {1, 1000})),
              "VideoPacket{\n\tpts:NOPTS;\n\tpts_time:NOPTS;\n\tdts:2000;\n\tdts_time:2;\n\tduration:40;\n"
              "\tduration_time:0.04;\n}");
}

TEST(MediaReports, ErrorDescriptionIsFFmpegsText)
{
    EXPECT_EQ(errorDescription(AVERROR_EOF), "End of file");
    EXPECT_EQ(errorDescription(AVERROR(EINVAL)), "Invalid argument");
    // An unknown code must still give some text. FFmpeg's error buffer is 64 bytes with the
    // terminator, which leaves at most 63 characters.
    EXPECT_LE(errorDescription(-123456789).size(), 63u);
    EXPECT_FALSE(errorDescription(-123456789).empty());
}

} // namespace
