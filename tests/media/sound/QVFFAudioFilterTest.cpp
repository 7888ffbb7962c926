/*
 * Feeds generated tones into an audio filter that applies a gain and converts the format, then
 * examines what reaches its delegate. Setting the volume builds the graph, and until then enQueue
 * drops what it is given. Output arrives on another thread, so Sink gathers it under a mutex and
 * the tests poll its sample count instead of expecting results straight after enQueue. Calling
 * stop removes the graph again.
 */
#include "media/sound/QVFFAudioFilter.h"

#include "media/ffmpeg/AVPtr.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using namespace pravelo::media;

using namespace std::chrono_literals;
using pravelo::test::waitUntil;

namespace {

constexpr int kInRate = 48000;
constexpr int kSamples = 1024;
constexpr double kPi = 3.14159265358979323846;

// Mono float-planar frame of a 1 kHz tone at the given amplitude.
pravelo::media::AVFramePtr tone(int64_t index, double amplitude)
{
    pravelo::media::AVFramePtr frame = pravelo::media::makeFrame();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kInRate;
    frame->nb_samples = kSamples;
    av_channel_layout_default(&frame->ch_layout, 1);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    auto *samples = reinterpret_cast<float *>(frame->data[0]);
    // The phase continues from frame to frame, so the tone has no jumps at the joins: a period is
    // 48 samples, and frame 1 starts at sample 1024 of the same sine.
    for (int i = 0; i < kSamples; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2 * kPi * 1000.0 * (index * kSamples + i) / kInRate));
    frame->pts = index * kSamples;
    return frame;
}

// Collects totals and the highest absolute sample over all frames received. It reads the data as
// interleaved 16-bit values, so it suits only filters created with AV_SAMPLE_FMT_S16 output.
class Sink : public QVFFAudioFilterDelegate {
public:
    void audioFilterReveivedAFrame(QVFFAudioFilter *, AVFrame *frame) override
    {
        std::lock_guard lock(mutex);
        ++frames;
        samples += frame->nb_samples;
        format = frame->format;
        rate = frame->sample_rate;
        channels = frame->ch_layout.nb_channels;
        const auto *data = reinterpret_cast<const int16_t *>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples * channels; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(data[i])));
    }
    // Takes the mutex itself, so it must not be called by a thread that already holds it;
    // std::mutex is not recursive.
    int64_t sampleCount()
    {
        std::lock_guard lock(mutex);
        return samples;
    }

    std::mutex mutex;
    int frames = 0;
    int64_t samples = 0;
    int format = -1, rate = 0, channels = 0, peak = 0;
};

std::unique_ptr<QVFFAudioFilter> monoToStereo()
{
    return QVFFAudioFilter::create(AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16, 1, 2, kInRate, 44100);
}

} // namespace

TEST(QVFFAudioFilter, GainTextHasASignAndTwoDecimals)
{
    EXPECT_EQ(QVFFAudioFilter::volumeText(1.5), "+1.50");
    EXPECT_EQ(QVFFAudioFilter::volumeText(0.0), "+0.00");
}

TEST(QVFFAudioFilter, AppliesTheGainAndConvertsToStereo16BitAtTheOutputRate)
{
    auto filter = monoToStereo();
    ASSERT_TRUE(filter);
    auto sink = std::make_shared<Sink>();
    filter->setDelegate(sink);

    // No graph yet: a frame is refused and released.
    auto early = tone(0, 0.25);
    filter->enQueue(early.get());
    // The buffer reference is gone although the AVFrame itself still belongs to `early`, so the
    // caller can free it as usual.
    EXPECT_EQ(early->buf[0], nullptr);
    EXPECT_FALSE(filter->hasGraph());

    filter->setVolumeValue(2.0);
    ASSERT_TRUE(filter->hasGraph());
    EXPECT_DOUBLE_EQ(filter->volumeValue(), 2.0);
    for (int64_t i = 0; i < 50; ++i) {
        auto frame = tone(i, 0.25);
        filter->enQueue(frame.get());
    }
    // 50 x 1024 samples at 48 kHz are about 47,000 at 44.1 kHz; the converter keeps a few back.
    ASSERT_TRUE(waitUntil([&] { return sink->sampleCount() >= 46000; }));
    // Stopped before the lock is taken. A delegate call under way needs the same mutex, so holding
    // it here could block that call while stop waits for it.
    filter->stop();
    std::lock_guard lock(sink->mutex);
    EXPECT_EQ(sink->format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(sink->rate, 44100);
    EXPECT_EQ(sink->channels, 2);
    // The bound is 47,040. The 64-bit factor matters: 50 x 1024 x 44100 is 2,257,920,000, more
    // than a 32-bit int can hold.
    EXPECT_LE(sink->samples, int64_t{50} * 1024 * 44100 / 48000);
    // 0.25 doubled is half of full scale, spread from the centre over both sides at -3 dB.
    EXPECT_NEAR(sink->peak, 16384 * std::sqrt(0.5), 16384 * 0.03);
}

TEST(QVFFAudioFilter, RebuildingWhileFramesFlowNeitherBlocksNorLosesTheGraph)
{
    auto filter = monoToStereo();
    ASSERT_TRUE(filter);
    auto sink = std::make_shared<Sink>();
    filter->setDelegate(sink);
    filter->setVolumeValue(1.0);

    std::atomic<bool> producing{true};
    std::thread producer([&] {
        for (int64_t i = 0; producing.load(); ++i) {
            auto frame = tone(i, 0.1);
            filter->enQueue(frame.get());
            // Each frame holds about 21 ms of audio, so one a millisecond keeps the filter busy
            // during the rebuilds.
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int round = 0; round < 20; ++round) {
        filter->setVolumeValue(0.5 + round * 0.1);
        std::this_thread::sleep_for(5ms);
    }
    // The baseline is taken after the last rebuild, so the 4000 further samples, a little over
    // four frames' worth, show that output still flows.
    const int64_t before = sink->sampleCount();
    EXPECT_TRUE(waitUntil([&] { return sink->sampleCount() >= before + 4000; }));
    producing.store(false);
    // The producer uses the filter through a reference, so it has to be joined before the filter
    // is destroyed.
    producer.join();
    EXPECT_TRUE(filter->hasGraph());
    // Destroyed with its thread running and frames inside.
}

TEST(QVFFAudioFilter, WithoutAGraphNothingPopsAndAFailedBuildKeepsNothing)
{
    auto filter = monoToStereo();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->popFrame(), nullptr); // no graph
    ASSERT_EQ(filter->initFilterGrapheVolume(1.0, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16, 1, 2, kInRate, 44100), 0);
    filter->stop();
    EXPECT_FALSE(filter->hasGraph());
    EXPECT_EQ(filter->popFrame(), nullptr);

    // A graph that cannot be built reports the error and keeps nothing.
    EXPECT_LT(filter->initFilterGrapheVolume(1.0, AV_SAMPLE_FMT_FLTP, -5, 1, 2, kInRate, 44100), 0);
    EXPECT_FALSE(filter->hasGraph());
}
