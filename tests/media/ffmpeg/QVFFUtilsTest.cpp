/*
 * Checks the FFmpeg helpers that pick channel layouts, measure loudness, write silence, apply gain
 * and make black pictures. The audio tests mostly follow one path: audioFrame allocates a frame,
 * fill writes a known pattern into it, the helper runs, and plane gives typed access to the
 * result. Gain and silence are written into the frame that was passed in, so these tests read the
 * same frame again afterwards. convertBlack instead takes over its input and hands back a new
 * frame that the test must free.
 */
#include "media/ffmpeg/QVFFUtils.h"

#include "media/ffmpeg/AVPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

using pravelo::media::AVFramePtr;
using pravelo::media::makeFrame;

namespace {

// An audio frame with its own buffers (planar formats get one per channel).
AVFramePtr audioFrame(AVSampleFormat format, int channels, int samples)
{
    AVFramePtr frame = makeFrame();
    frame->format = format;
    frame->nb_samples = samples;
    frame->sample_rate = 48000;
    av_channel_layout_default(&frame->ch_layout, channels);
    // av_frame_get_buffer fails for an audio frame without samples, so such a frame is returned
    // with its data pointers still null. The empty-frame test depends on that state.
    if (samples > 0) {
        EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    }
    return frame;
}

template <typename T>
T *plane(AVFrame *frame, int index)
{
    // extended_data also reaches planes beyond the fixed-size data array, which planar audio with
    // many channels needs. Interleaved audio has plane 0 only.
    return reinterpret_cast<T *>(frame->extended_data[index]);
}

// Interleaved: every value of the first plane. Planar: each plane's samples.
template <typename T>
void fill(AVFrame *frame, const std::vector<T> &pattern)
{
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    const int planes = planar ? frame->ch_layout.nb_channels : 1;
    // For 480 stereo samples this gives one plane of 960 values when interleaved, or two planes of
    // 480 values when planar.
    const int count = frame->nb_samples * (planar ? 1 : frame->ch_layout.nb_channels);
    // The pattern repeats through a plane and starts over in the next one. It must not be empty,
    // because its size is the divisor of the modulo.
    for (int p = 0; p < planes; ++p)
        for (int i = 0; i < count; ++i)
            plane<T>(frame, p)[i] = pattern[static_cast<std::size_t>(i) % pattern.size()];
}

} // namespace

TEST(QVFFUtils, OnlyTwoChannelsGiveStereo)
{
    // Zero, negative and surround counts fall back to mono on the front centre speaker, so the
    // caller gets a valid layout for odd input too.
    for (int channels : {0, 1, 3, 6, -1}) {
        const AVChannelLayout layout = QVFFUtils::channelLayout(channels);
        EXPECT_EQ(layout.order, AV_CHANNEL_ORDER_NATIVE);
        EXPECT_EQ(layout.nb_channels, 1) << channels;
        EXPECT_EQ(layout.u.mask, AV_CH_FRONT_CENTER) << channels;
    }
    const AVChannelLayout stereo = QVFFUtils::channelLayout(2);
    EXPECT_EQ(stereo.nb_channels, 2);
    EXPECT_EQ(stereo.u.mask, AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT);
}

TEST(QVFFUtils, DecibelIsTheLogOfTheMeanMagnitude)
{
    // The expected value is 20 * log10 of the mean absolute sample: 1000 gives 60 dB, and the
    // pattern 0, 20 has mean 10 and gives 20 dB. The alternating row would average to zero if
    // signs were kept. Silence is defined as 0.0, since the logarithm of zero is minus infinity.
    struct Case {
        const char *name;
        AVSampleFormat format;
        int channels;
        std::vector<int16_t> pattern;
        double dB;
    } cases[] = {
        {"all 1000", AV_SAMPLE_FMT_S16, 2, {1000}, 60.0},
        {"all -1000", AV_SAMPLE_FMT_S16, 2, {-1000}, 60.0},
        {"alternating", AV_SAMPLE_FMT_S16, 1, {1000, -1000}, 60.0},
        {"mean 10", AV_SAMPLE_FMT_S16, 1, {0, 20}, 20.0},
        {"silent", AV_SAMPLE_FMT_S16, 2, {0}, 0.0},
        // Planar: only the first channel's plane is read.
        {"planar stereo", AV_SAMPLE_FMT_S16P, 2, {-1000}, 60.0},
    };
    for (const Case &c : cases) {
        AVFramePtr frame = audioFrame(c.format, c.channels, 480);
        fill(frame.get(), c.pattern);
        EXPECT_NEAR(QVFFUtils::computeDecibelBy16bit(frame.get()), c.dB, 1e-9) << c.name;
    }
}

TEST(QVFFUtils, DecibelOfAnEmptyFrameIsSilenceNotNaN)
{
    // With no samples the mean would be 0 / 0, which is NaN in floating point.
    AVFramePtr noSamples = audioFrame(AV_SAMPLE_FMT_S16, 2, 0);
    const double dB = QVFFUtils::computeDecibelBy16bit(noSamples.get());
    EXPECT_FALSE(std::isnan(dB));
    EXPECT_EQ(dB, 0.0);

    // This frame claims 512 samples but never gets a buffer, so the sample count alone must not
    // lead to a read through the null plane pointer.
    AVFramePtr noData = makeFrame();
    noData->format = AV_SAMPLE_FMT_S16;
    noData->nb_samples = 512;
    av_channel_layout_default(&noData->ch_layout, 2);
    EXPECT_EQ(QVFFUtils::computeDecibelBy16bit(noData.get()), 0.0);
    EXPECT_EQ(QVFFUtils::computeDecibelBy16bit(nullptr), 0.0);
}

TEST(QVFFUtils, SilenceIsZeroForSignedAndMidpointForUnsigned)
{
    AVFramePtr flt = audioFrame(AV_SAMPLE_FMT_FLTP, 2, 64);
    fill<float>(flt.get(), {0.5f});
    // The returned pointer is the input itself: the samples are overwritten in place and no second
    // frame has to be freed.
    EXPECT_EQ(QVFFUtils::convertSilence(flt.get()), flt.get());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(plane<float>(flt.get(), ch)[i], 0.0f);

    AVFramePtr u8 = audioFrame(AV_SAMPLE_FMT_U8, 2, 64);
    fill<uint8_t>(u8.get(), {7});
    QVFFUtils::convertSilence(u8.get());
    // 64 interleaved stereo samples are 128 bytes in plane 0. Unsigned audio swings around 0x80,
    // so zero bytes would be full negative deflection instead of silence.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(plane<uint8_t>(u8.get(), 0)[i], 0x80);
}

TEST(QVFFUtils, GainScalesAndClampsSixteenBitSamples)
{
    // 6 dB is a factor of 10^(6/20), about 1.99526. 20000 becomes about 39905 and is held at
    // 32767, where a plain cast to 16 bits could wrap to a negative value. At -6 dB, -1000 becomes
    // -501.19 and is cut toward zero to -501; rounding down would give -502.
    struct Case {
        AVSampleFormat format;
        double gainDb;
        int16_t in;
        int16_t out;
    } cases[] = {
        {AV_SAMPLE_FMT_S16, 6.0, 20000, 32767},
        {AV_SAMPLE_FMT_S16, 6.0, -20000, -32768},
        {AV_SAMPLE_FMT_S16, 6.0, 1000, 1995}, // 1995.26 truncated
        {AV_SAMPLE_FMT_S16, -6.0, -1000, -501},
        {AV_SAMPLE_FMT_S16P, 6.0, 20000, 32767},
        {AV_SAMPLE_FMT_S16P, 0.0, 1234, 1234},
    };
    for (const Case &c : cases) {
        AVFramePtr frame = audioFrame(c.format, 2, 32);
        fill<int16_t>(frame.get(), {c.in});
        QVFFUtils::increaseGain(c.gainDb, frame.get());
        const bool planar = av_sample_fmt_is_planar(c.format);
        // Planar stereo has two planes of 32 values and interleaved stereo one plane of 64, so
        // both layouts have all 64 values checked.
        for (int p = 0; p < (planar ? 2 : 1); ++p)
            for (int i = 0; i < (planar ? 32 : 64); ++i)
                ASSERT_EQ(plane<int16_t>(frame.get(), p)[i], c.out) << av_get_sample_fmt_name(c.format) << " " << c.in;
    }
}

TEST(QVFFUtils, GainScalesAndClampsFloatSamples)
{
    // Float samples are limited to the range -1.0 to 1.0: 0.8 * 1.99526 is about 1.596 and ends at
    // 1.0. The 0.25 row stays inside the range at about 0.4988, which shows the factor itself.
    struct Case {
        AVSampleFormat format;
        float in;
        float out;
    } cases[] = {
        {AV_SAMPLE_FMT_FLT, 0.8f, 1.0f},
        {AV_SAMPLE_FMT_FLT, -0.8f, -1.0f},
        {AV_SAMPLE_FMT_FLTP, 0.8f, 1.0f},
        {AV_SAMPLE_FMT_FLTP, 0.25f, 0.25f * 1.9952623f},
    };
    for (const Case &c : cases) {
        AVFramePtr frame = audioFrame(c.format, 2, 32);
        fill<float>(frame.get(), {c.in});
        QVFFUtils::increaseGain(6.0, frame.get());
        const bool planar = av_sample_fmt_is_planar(c.format);
        for (int p = 0; p < (planar ? 2 : 1); ++p)
            for (int i = 0; i < (planar ? 32 : 64); ++i)
                ASSERT_NEAR(plane<float>(frame.get(), p)[i], c.out, 1e-6) << av_get_sample_fmt_name(c.format);
    }
}

TEST(QVFFUtils, GainLeavesOtherSampleFormatsAlone)
{
    AVFramePtr s32 = audioFrame(AV_SAMPLE_FMT_S32, 2, 32);
    // The two values alternate, so even indexes hold 20000 and odd ones -7. A gain applied to this
    // format would change both.
    fill<int32_t>(s32.get(), {20000, -7});
    QVFFUtils::increaseGain(6.0, s32.get());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(plane<int32_t>(s32.get(), 0)[i], i % 2 ? -7 : 20000);
}

TEST(QVFFUtils, BlackFrameIsLimitedRangeBlackAndFreesTheInput)
{
    AVFramePtr picture = makeFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    // The 34x18 picture has chroma planes of 17x9, because YUV420P halves both directions. The
    // loops below use these sizes.
    picture->width = 34;
    picture->height = 18;
    picture->pts = 4242;
    picture->time_base = AVRational{1, 90000};
    ASSERT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
    // The fill covers whole lines including padding. 200 is neither the expected luma 16 nor the
    // expected chroma 128, so a pixel carried over from the input would be noticed.
    for (int p = 0; p < 3; ++p)
        std::fill_n(picture->data[p], picture->linesize[p] * (p ? 9 : 18), uint8_t{200});

    // Ownership passes to convertBlack; the leak checker sees it if the input survives.
    AVFrame *black = QVFFUtils::convertBlack(picture.release());
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(black->width, 34);
    EXPECT_EQ(black->height, 18);
    EXPECT_EQ(black->pts, 4242);
    EXPECT_EQ(black->time_base.den, 90000);
    // Only visible pixels are compared; lines are stepped by linesize because a line can be longer
    // than the picture is wide.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 34; ++x)
            ASSERT_EQ(black->data[0][y * black->linesize[0] + x], 16);
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x)
                ASSERT_EQ(black->data[p][y * black->linesize[p] + x], 128);
    // The pixel memory is released through data[0] first, since av_frame_free drops the references
    // in buf and does not free bare plane pointers. After it the frame pointer is null and the
    // planes could no longer be reached.
    av_freep(&black->data[0]);
    av_frame_free(&black);
}

TEST(QVFFUtils, BlackFrameOfAnUnusableFrameIsNullAndStillFreesIt)
{
    // An audio frame has no picture size to build from. release() gives up ownership before the
    // call, so the frame leaks unless convertBlack frees it on this failing path as well.
    AVFramePtr audio = audioFrame(AV_SAMPLE_FMT_S16, 2, 16);
    EXPECT_EQ(QVFFUtils::convertBlack(audio.release()), nullptr);
    EXPECT_EQ(QVFFUtils::convertBlack(nullptr), nullptr);
}
