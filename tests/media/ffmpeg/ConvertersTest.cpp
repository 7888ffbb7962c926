/*
 * Checks makeResampler and makeScaler by feeding them tables of source and destination formats and
 * inspecting the FFmpeg contexts that come back. Accepted sound pairs are read back through the
 * resampler's own options; refused ones are judged by their error code and the name of the FFmpeg
 * call that refused. A scaler comes back as a context or null with no further detail, so the
 * accepted ones are put to work on one picture. SCOPED_TRACE adds the table row's label to a
 * failing check.
 */
#include "media/ffmpeg/Converters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

using namespace pravelo::media;

using pravelo::media::makeResampler;
using pravelo::media::makeScaler;
using pravelo::media::PictureFormat;
using pravelo::media::SoundFormat;

namespace {

// The lookup's return code is dropped: value starts at -1, so an option that cannot be read comes
// back as -1 and fails the comparison with the rates and formats in the table.
int64_t optionOf(SwrContext *resampler, const char *name)
{
    int64_t value = -1;
    av_opt_get_int(resampler, name, 0, &value);
    return value;
}

// FFmpeg hands out its own copy of the layout, which the caller must release. The count is taken
// first because av_channel_layout_uninit clears the struct. A failed lookup gives -1, which
// matches no expected count.
int channelsOf(SwrContext *resampler, const char *name)
{
    AVChannelLayout layout{};
    if (av_opt_get_chlayout(resampler, name, 0, &layout) < 0)
        return -1;
    const int channels = layout.nb_channels;
    av_channel_layout_uninit(&layout);
    return channels;
}

} // namespace

TEST(Converters, MakesResamplersThatConvertFromTheFirstSideToTheSecond)
{
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    struct Case {
        const char *what;
        SoundFormat from;
        SoundFormat to;
        // Expected counts have their own columns because they can differ from the count in
        // SoundFormat: the third case says 6 channels but passes a stereo layout, so the resampler
        // must report 2.
        int fromChannels;
        int toChannels;
    };
    const Case cases[] = {
        {"mono float to stereo 16-bit", {1, AV_SAMPLE_FMT_FLTP, 48000}, {2, AV_SAMPLE_FMT_S16, 44100}, 1, 2},
        {"stereo 16-bit to planar float", {2, AV_SAMPLE_FMT_S16, 44100}, {2, AV_SAMPLE_FMT_FLTP, 48000}, 2, 2},
        {"a given layout wins over the count", {6, AV_SAMPLE_FMT_S32, 32000, &stereo}, {1, AV_SAMPLE_FMT_S16, 8000},
         2, 1},
        {"5.1 down to stereo", {6, AV_SAMPLE_FMT_FLT, 48000}, {2, AV_SAMPLE_FMT_S16, 48000}, 6, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const pravelo::media::MadeResampler made = makeResampler(c.from, c.to);
        // Fatal on purpose, since the lines below read options from the context and need it to
        // exist.
        ASSERT_TRUE(made);
        EXPECT_EQ(made.error, 0);
        EXPECT_EQ(made.failedCall, nullptr);
        SwrContext *resampler = made.resampler.get();
        EXPECT_GT(swr_is_initialized(resampler), 0);
        EXPECT_EQ(optionOf(resampler, "in_sample_rate"), c.from.rateHz);
        EXPECT_EQ(optionOf(resampler, "out_sample_rate"), c.to.rateHz);
        EXPECT_EQ(optionOf(resampler, "in_sample_fmt"), c.from.format);
        EXPECT_EQ(optionOf(resampler, "out_sample_fmt"), c.to.format);
        EXPECT_EQ(channelsOf(resampler, "in_chlayout"), c.fromChannels);
        EXPECT_EQ(channelsOf(resampler, "out_chlayout"), c.toChannels);
    }
}

TEST(Converters, ARefusedResamplerIsEmptyAndSaysWhichStepRefused)
{
    // A layout that is present but names no channels. Passed with a count of 0, it leaves the
    // input side without any usable channel number.
    const AVChannelLayout unspecified{AV_CHANNEL_ORDER_UNSPEC, 0, {0}, nullptr};
    struct Case {
        const char *what;
        SoundFormat from;
        SoundFormat to;
        // Held as std::string so that the comparison with made.failedCall is by text and not by
        // pointer.
        std::string failedCall;
    };
    // The refusals come at two stages. Bad channel counts already stop swr_alloc_set_opts2, while
    // a zero rate or an out-of-range sample format is accepted as an option and refused only by
    // swr_init.
    const Case cases[] = {
        {"no input channels", {0, AV_SAMPLE_FMT_S16, 44100}, {2, AV_SAMPLE_FMT_S16, 44100}, "swr_alloc_set_opts2"},
        {"no output channels", {2, AV_SAMPLE_FMT_S16, 44100}, {-1, AV_SAMPLE_FMT_S16, 44100}, "swr_alloc_set_opts2"},
        {"an empty layout and no count", {0, AV_SAMPLE_FMT_S16, 44100, &unspecified}, {2, AV_SAMPLE_FMT_S16, 44100},
         "swr_alloc_set_opts2"},
        {"no input rate", {2, AV_SAMPLE_FMT_S16, 0}, {2, AV_SAMPLE_FMT_S16, 44100}, "swr_init"},
        {"a sample format past the table", {2, AV_SAMPLE_FMT_NB, 44100}, {2, AV_SAMPLE_FMT_S16, 44100},
         "swr_init"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const pravelo::media::MadeResampler made = makeResampler(c.from, c.to);
        EXPECT_FALSE(made);
        EXPECT_EQ(made.resampler, nullptr);
        EXPECT_LT(made.error, 0);
        // Must stop the test on null, because comparing a null character pointer with a
        // std::string is undefined.
        ASSERT_NE(made.failedCall, nullptr);
        EXPECT_EQ(made.failedCall, c.failedCall);
    }
}

TEST(Converters, MakesScalersOnlyForPositiveSizesAndKnownFormats)
{
    struct Case {
        const char *what;
        PictureFormat from;
        PictureFormat to;
        bool made;
    };
    const Case cases[] = {
        {"shrink to BGRA", {64, 48, AV_PIX_FMT_YUV420P}, {32, 24, AV_PIX_FMT_BGRA}, true},
        {"same size, other format", {64, 48, AV_PIX_FMT_UYVY422}, {64, 48, AV_PIX_FMT_YUV420P}, true},
        {"odd sizes grow", {33, 17, AV_PIX_FMT_BGR24}, {66, 34, AV_PIX_FMT_YUV420P}, true},
        {"zero width", {0, 48, AV_PIX_FMT_YUV420P}, {32, 24, AV_PIX_FMT_YUV420P}, false},
        {"zero output height", {64, 48, AV_PIX_FMT_YUV420P}, {32, 0, AV_PIX_FMT_YUV420P}, false},
        {"negative size", {-64, 48, AV_PIX_FMT_YUV420P}, {32, 24, AV_PIX_FMT_YUV420P}, false},
        {"no input format", {64, 48, AV_PIX_FMT_NONE}, {32, 24, AV_PIX_FMT_YUV420P}, false},
        {"a format past the table", {64, 48, AV_PIX_FMT_YUV420P}, {32, 24, AV_PIX_FMT_NB}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const pravelo::media::SwsContextPtr scaler = makeScaler(c.from, c.to, SWS_FAST_BILINEAR);
        // Checks both directions at once: a wanted scaler that is missing and an unwanted one that
        // was made both fail. Refused cases then have nothing to run and are skipped.
        ASSERT_EQ(scaler != nullptr, c.made);
        if (!scaler)
            continue;
        // The scaler reads a picture of the first side and writes every row of the second.
        uint8_t *src[4] = {};
        int srcStride[4] = {};
        uint8_t *dst[4] = {};
        int dstStride[4] = {};
        // Alignment 1 packs the rows without padding, so odd widths such as 33 are tried with
        // strides that are not rounded up. The call returns the buffer size, or a negative error.
        ASSERT_GE(av_image_alloc(src, srcStride, c.from.width, c.from.height, c.from.format, 1), 0);
        ASSERT_GE(av_image_alloc(dst, dstStride, c.to.width, c.to.height, c.to.format, 1), 0);
        // The whole input goes in as one slice from row 0, so the returned number of written rows
        // must be the full output height, 24 for the 64x48 to 32x24 case.
        EXPECT_EQ(sws_scale(scaler.get(), src, srcStride, 0, c.from.height, dst, dstStride), c.to.height);
        // av_image_alloc puts all planes in one block that starts at plane 0, so freeing that
        // pointer releases the others too.
        av_freep(&src[0]);
        av_freep(&dst[0]);
    }
}
