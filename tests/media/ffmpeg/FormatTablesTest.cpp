/*
 * Pins the tables that translate between the renderer's format numbers and FFmpeg's, along with
 * the format names and the plane size calculation. Expected values are written as plain integers,
 * so a change in either numbering shows up as a failure. The two directions answer bad input
 * differently: towards FFmpeg an index outside the table gives a default format, towards the
 * renderer an unknown format gives 0.
 */
#include "media/ffmpeg/FormatTables.h"

#include "media/ffmpeg/AVPtr.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

TEST(FormatTables, PixelTableMapsEveryRendererNumberAndBack)
{
    const int expected[20] = {-1, 0, 23, 24, 101, 15, 68, 1, 2, 118, 119, 26, 25, 39, 121, 28, 27, 120, 3, -1};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(MRPixelFormat2AV(i), expected[i]) << "renderer " << i;
        // Entries 0 and 19 both hold -1, which maps back to 0, so only 1 to 18 can make the round
        // trip; for example 2 gives 23 and 23 gives 2.
        if (i >= 1 && i <= 18) {
            EXPECT_EQ(AVPixelFormat2MR(expected[i]), i) << "ffmpeg " << expected[i];
        }
    }
    EXPECT_EQ(AVPixelFormat2MR(AV_PIX_FMT_NONE), 0);
}

TEST(FormatTables, SampleTableMapsEveryRendererNumberAndBack)
{
    const int expected[6] = {-1, 1, 3, 6, 8, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(MRSampleFormat2AV(i), expected[i]) << "renderer " << i;
    EXPECT_EQ(AVSampleFormat2MR(-1), 0);
    EXPECT_EQ(AVSampleFormat2MR(1), 1);
    EXPECT_EQ(AVSampleFormat2MR(3), 2);
    EXPECT_EQ(AVSampleFormat2MR(6), 3);
    EXPECT_EQ(AVSampleFormat2MR(8), 4);
}

TEST(FormatTables, ValuesOutsideEitherEndGiveTheDefaultOrNone)
{
    // 20 is the first index past the pixel table. Indexes 0 and 19 are inside it and give -1, not
    // this default.
    for (int index : {-1, -1000, 20, 25, 1 << 30}) {
        EXPECT_EQ(MRPixelFormat2AV(index), AV_PIX_FMT_YUV420P) << index;
        EXPECT_EQ(MRSampleFormat2AV(index), AV_SAMPLE_FMT_S16) << index;
    }
    // Kept out of the loop because 9 is past the end of the sample table but a valid pixel index,
    // where it gives 118.
    EXPECT_EQ(MRSampleFormat2AV(9), AV_SAMPLE_FMT_S16);
    // Formats without a renderer number, negative ones and ones FFmpeg lacks.
    for (int format : {int(AV_PIX_FMT_YUVJ420P), int(AV_PIX_FMT_GRAY8), -2, -1000, 100000})
        EXPECT_EQ(AVPixelFormat2MR(format), 0) << format;
    for (int format : {int(AV_SAMPLE_FMT_U8), int(AV_SAMPLE_FMT_S32), int(AV_SAMPLE_FMT_DBL), -2, 100000})
        EXPECT_EQ(AVSampleFormat2MR(format), 0) << format;
}

TEST(FormatTables, NamesAreFFmpegsAndNeverNull)
{
    EXPECT_EQ(std::string(avPixelFormatName(AV_PIX_FMT_NV12)), "nv12");
    EXPECT_EQ(std::string(avSampleFormatName(AV_SAMPLE_FMT_FLTP)), "fltp");
    for (int bad : {-1, -7, 100000}) {
        EXPECT_EQ(std::string(avPixelFormatName(bad)), "none");
        EXPECT_EQ(std::string(avSampleFormatName(bad)), "none");
    }
}

TEST(FormatTables, AudioPlaneSizeIsOnePlaneWithoutPadding)
{
    // Interleaved formats hold all channels in one plane, so stereo S16 takes 512 * 2 * 2 = 2048
    // bytes. Planar ones count a single channel: S16P takes 512 * 2 = 1024, and six-channel FLTP
    // 512 * 4 = 2048.
    struct Case {
        AVSampleFormat format;
        int channels;
        int samples;
        int bytes;
    } cases[] = {
        {AV_SAMPLE_FMT_S16, 2, 512, 2048},
        {AV_SAMPLE_FMT_S16P, 2, 512, 1024},
        {AV_SAMPLE_FMT_FLT, 1, 441, 1764},
        {AV_SAMPLE_FMT_FLTP, 6, 512, 2048},
    };
    for (const Case &c : cases) {
        // No sample buffers are allocated: the size has to come from the format, sample count and
        // layout alone.
        AVFramePtr frame = makeFrame();
        frame->format = c.format;
        frame->nb_samples = c.samples;
        av_channel_layout_default(&frame->ch_layout, c.channels);
        EXPECT_EQ(audioPlaneSize(frame.get()), c.bytes) << av_get_sample_fmt_name(c.format);
    }
    AVFramePtr unknown = makeFrame();
    unknown->format = -1;
    unknown->nb_samples = 10;
    // Both an unknown format and a null frame must give a negative result, which cannot be
    // mistaken for a size.
    EXPECT_LT(audioPlaneSize(unknown.get()), 0);
    EXPECT_LT(audioPlaneSize(nullptr), 0);
}
