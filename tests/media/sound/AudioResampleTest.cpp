/*
 * Pushes constant-valued audio through three resamplers and checks the samples, counts and
 * timestamps that come out. Because monoFloat and stereoS16 fill their frames with one value, the
 * expected output can be worked out by hand. QVFFAudioResample comes from create, which gives null
 * for a bad setup, and delivers through an out parameter; AudioResample gives frames once init has
 * returned 0. QVStreamAudioResample is constructed directly and reports an unusable frame as
 * success with a null result. Output frames are borrowed: the tests read them and do not free
 * them.
 */
#include "media/sound/AudioResample.h"
#include "media/sound/QVFFAudioResample.h"

#include "media/ffmpeg/AVPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

using pravelo::media::AVFramePtr;
using pravelo::media::makeFrame;

namespace {

// These are channel masks, not counts: mono is 4 (front centre) and stereo is 3 (left plus right).
// AudioResample's descriptions take masks, whereas QVFFAudioResample::create takes the counts 1
// and 2.
constexpr int kMono = AV_CH_LAYOUT_MONO;
constexpr int kStereo = AV_CH_LAYOUT_STEREO;
// A centre channel of 0.5 reaches each side 3 dB down: 0.5 x 32768 x sqrt(1/2).
constexpr int kHalfCentreOnEachSide = 11585;

// A mono float frame holding exactly `samples` values of `value`: the buffer has no
// slack, so reading past it trips the address sanitizer.
AVFramePtr monoFloat(int samples, float value, int64_t pts = 0, int rate = 48000)
{
    AVFramePtr frame = makeFrame();
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    frame->pts = pts;
    frame->pkt_dts = pts;
    frame->time_base = AVRational{1, rate};
    // Allocated by hand because av_frame_get_buffer may pad for alignment; 512 samples take
    // exactly 2048 bytes here. The frame owns the reference, so the memory goes with it.
    frame->buf[0] = av_buffer_alloc(static_cast<std::size_t>(samples) * sizeof(float));
    frame->data[0] = frame->buf[0]->data;
    // Audio planes are read through extended_data, which must match data when the planes fit
    // there; packed mono has a single plane.
    frame->extended_data = frame->data;
    frame->linesize[0] = samples * static_cast<int>(sizeof(float));
    auto *values = reinterpret_cast<float *>(frame->data[0]);
    for (int i = 0; i < samples; ++i)
        values[i] = value;
    return frame;
}

// Interleaved 16-bit stereo with both channels at `value`. The timestamp is not set here, so a
// test that checks it assigns it afterwards.
AVFramePtr stereoS16(int samples, int16_t value, int rate)
{
    AVFramePtr frame = makeFrame();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    frame->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns a frame.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    auto *values = reinterpret_cast<int16_t *>(frame->data[0]);
    // Two values per sample: 441 samples mean 882 writes.
    for (int i = 0; i < samples * 2; ++i)
        values[i] = value;
    return frame;
}

} // namespace

TEST(QVFFAudioResample, ConvertsEachFrameWithItsOwnSampleCount)
{
    // Equal rates on both sides mean no rate filter holds samples back, so input and output counts
    // can be compared exactly.
    auto resample = QVFFAudioResample::create(AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16, 1, 2, 48000, 48000);
    ASSERT_NE(resample, nullptr);
    EXPECT_EQ(resample->outSampleFormat(), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(resample->outChannels(), 2);

    // Shorter and longer than the capture's usual 512.
    for (int samples : {512, 100, 1024}) {
        // The timestamp differs for each size (5120, 1000, 10240), so one left over from the
        // previous frame would show.
        AVFramePtr in = monoFloat(samples, 0.5f, samples * 10);
        AVFrame *out = nullptr;
        ASSERT_TRUE(resample->resampleFrame(in.get(), &out)) << samples;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->nb_samples, samples);
        EXPECT_EQ(out->pts, samples * 10);
        EXPECT_EQ(out->ch_layout.nb_channels, 2);
        EXPECT_EQ(out->sample_rate, 48000);
        const auto *values = reinterpret_cast<const int16_t *>(out->data[0]);
        EXPECT_NEAR(values[0], kHalfCentreOnEachSide, 1);
        // The last interleaved value, index 1023 for 512 samples, is the right side of the final
        // sample; it shows that the conversion reached the end.
        EXPECT_NEAR(values[2 * samples - 1], kHalfCentreOnEachSide, 1);
    }
}

TEST(QVFFAudioResample, RateChangeKeepsTheSampleCountAndPlanarLineSizes)
{
    // The Linux capture hands 16-bit stereo; the converter takes the format it is given.
    auto resample = QVFFAudioResample::create(AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, 2, 2, 44100, 48000);
    ASSERT_NE(resample, nullptr);
    int total = 0;
    for (int i = 0; i < 20; ++i) {
        AVFramePtr in = stereoS16(441, 1000, 44100);
        in->pts = i * 441;
        AVFrame *out = nullptr;
        ASSERT_TRUE(resample->resampleFrame(in.get(), &out));
        // The timestamp passes through without rescaling to the output rate: the third frame keeps
        // 882, not 960.
        EXPECT_EQ(out->pts, i * 441);
        EXPECT_EQ(out->format, AV_SAMPLE_FMT_FLTP);
        EXPECT_EQ(out->linesize[1], out->linesize[0]);
        total += out->nb_samples;
    }
    // 20 x 480 minus what the filter still holds.
    EXPECT_LE(total, 9600);
    EXPECT_GE(total, 9600 - 64);
}

TEST(QVFFAudioResample, RefusesAFrameOfAnotherFormatAndBadSetups)
{
    auto resample = QVFFAudioResample::create(AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16, 1, 2, 48000, 44100);
    ASSERT_NE(resample, nullptr);
    // Differs from the setup in sample format and channel count but has the right rate, so the
    // refusal does not come from the rate.
    AVFramePtr s16 = stereoS16(512, 1, 48000);
    AVFrame *out = nullptr;
    EXPECT_FALSE(resample->resampleFrame(s16.get(), &out));
    EXPECT_EQ(out, nullptr);
    // Still usable after a failure.
    AVFramePtr good = monoFloat(512, 0.1f);
    EXPECT_TRUE(resample->resampleFrame(good.get(), &out));

    // An output rate of 0 and the format -1 (AV_SAMPLE_FMT_NONE) are both caught at creation, so
    // callers have to check for null.
    EXPECT_EQ(QVFFAudioResample::create(AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16, 1, 2, 48000, 0), nullptr);
    EXPECT_EQ(QVFFAudioResample::create(AV_SAMPLE_FMT_FLT, -1, 1, 2, 48000, 44100), nullptr);
}

TEST(AudioResample, OffersItsWholeBufferToEveryConversion)
{
    // One instance serves all four sizes. The largest comes first and fixes the capacity at 1024,
    // and the 1000 that follows 256 must still be offered all of it.
    AudioResample resample({AV_SAMPLE_FMT_FLT, 48000, kMono}, {AV_SAMPLE_FMT_S16, 48000, kStereo});
    ASSERT_EQ(resample.init(), 0);
    // Without a rate change every input sample comes out at once; a larger frame after a
    // smaller one must not be cut to the smaller one's count.
    for (int samples : {1024, 256, 1000, 1024}) {
        AVFramePtr in = monoFloat(samples, -0.5f, 77 + samples);
        AVFrame *out = resample.resample(in.get());
        ASSERT_NE(out, nullptr) << samples;
        EXPECT_EQ(out->nb_samples, samples);
        EXPECT_EQ(out->pts, 77 + samples);
        EXPECT_EQ(out->pkt_dts, 77 + samples);
        const auto *values = reinterpret_cast<const int16_t *>(out->data[0]);
        EXPECT_NEAR(values[2 * samples - 1], -kHalfCentreOnEachSide, 1);
    }
    EXPECT_EQ(resample.capacity(), 1024); // the buffer grew once
}

TEST(AudioResample, RateChangeRoundTripsTheSampleCount)
{
    AudioResample down({AV_SAMPLE_FMT_FLT, 48000, kMono}, {AV_SAMPLE_FMT_S16, 44100, kStereo});
    AudioResample up({AV_SAMPLE_FMT_S16, 44100, kStereo}, {AV_SAMPLE_FMT_FLT, 48000, kMono});
    ASSERT_EQ(down.init(), 0);
    ASSERT_EQ(up.init(), 0);
    int downTotal = 0;
    int upTotal = 0;
    for (int i = 0; i < 50; ++i) {
        AVFramePtr in = monoFloat(480, 0.25f, i * 480);
        // `mid` belongs to `down`, so it is consumed by `up` before `down` converts the next
        // frame.
        AVFrame *mid = down.resample(in.get());
        ASSERT_NE(mid, nullptr);
        EXPECT_EQ(mid->pts, i * 480);
        downTotal += mid->nb_samples;
        AVFrame *back = up.resample(mid);
        ASSERT_NE(back, nullptr);
        upTotal += back->nb_samples;
    }
    // 24000 samples in; each stage holds back at most a filter's length.
    EXPECT_NEAR(downTotal, 22050, 64);
    // 24000 x 44100 / 48000 gives the 22050 of the middle stage. The tolerance here is twice as
    // wide because two filters hold samples back.
    EXPECT_NEAR(upTotal, 24000, 128);
}

TEST(AudioResample, FailsCleanlyWithoutAConverterOrWithTheWrongInput)
{
    AudioResample bad({AV_SAMPLE_FMT_FLT, 48000, kMono}, {-1, 44100, kStereo});
    EXPECT_EQ(bad.init(), -1);
    AVFramePtr in = monoFloat(256, 0.0f);
    EXPECT_EQ(bad.resample(in.get()), nullptr);

    // A layout mask of 0 names no channels, so init refuses it just as it refuses the output
    // format -1 above.
    AudioResample noLayout({AV_SAMPLE_FMT_FLT, 48000, 0}, {AV_SAMPLE_FMT_S16, 44100, kStereo});
    EXPECT_EQ(noLayout.init(), -1);

    // Valid descriptions are not enough: without a call to init, resample yields null.
    AudioResample never({AV_SAMPLE_FMT_FLT, 48000, kMono}, {AV_SAMPLE_FMT_S16, 44100, kStereo});
    EXPECT_EQ(never.resample(in.get()), nullptr);

    AudioResample good({AV_SAMPLE_FMT_FLT, 48000, kMono}, {AV_SAMPLE_FMT_S16, 44100, kStereo});
    ASSERT_EQ(good.init(), 0);
    AVFramePtr stereo = stereoS16(256, 5, 48000);
    EXPECT_EQ(good.resample(stereo.get()), nullptr);
    // The refused stereo frame leaves the converter usable. `in` has already been offered to two
    // other resamplers, so resample does not consume its input.
    EXPECT_NE(good.resample(in.get()), nullptr);
}

TEST(QVStreamAudioResample, ConvertsToTheDescriptionItWasGiven)
{
    QVStreamAudioResample resample(AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT, 2, 1, 44100, 44100);
    EXPECT_EQ(resample.outSampleFormat(), AV_SAMPLE_FMT_FLT);
    EXPECT_EQ(resample.outSampleRate(), 44100);
    EXPECT_EQ(resample.outChannels(), 1);

    AVFramePtr in = stereoS16(300, 8192, 44100);
    AVFrame *out = nullptr;
    ASSERT_TRUE(resample.resampleFrame(in.get(), &out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->format, resample.outSampleFormat());
    EXPECT_EQ(out->sample_rate, resample.outSampleRate());
    EXPECT_EQ(out->ch_layout.nb_channels, resample.outChannels());
    EXPECT_EQ(out->nb_samples, 300);
    // 8192 of 32768 is 0.25 in each channel. The loose bound allows for how the mix weighs the
    // two, and index 299 shows that the last sample was written.
    EXPECT_GT(reinterpret_cast<const float *>(out->data[0])[299], 0.2f);

    // A frame the converter cannot take yields nothing, not an over-read.
    AVFramePtr mono = monoFloat(300, 0.5f);
    // Unlike QVFFAudioResample, which returns false here, this returns true. `out` still held the
    // earlier frame, so it must be overwritten with null, and callers have to check both results.
    ASSERT_TRUE(resample.resampleFrame(mono.get(), &out));
    EXPECT_EQ(out, nullptr);
}
