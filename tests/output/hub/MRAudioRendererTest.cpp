// The sound renderers against a PulseAudio server of the test's own: a 1 kHz tone handed over by
// the fetch is recorded from the null sink's monitor (parec) and measured (level and frequency); the sink chosen by UID, the default one otherwise; both implementations and
// the planar codes; volume 0.

#include "output/hub/MRAudioRenderer.h"
#include "output/hub/MRAudioSinkRenderers.h"

#include "platform/Log.h"
#include "support/PeerProcess.h"
#include "support/TestPulseAudio.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace pravelo::output;
using pravelo::test::TestPulseAudio;

namespace {

constexpr double kToneAmplitude = 0.5;

// A continuous 1 kHz tone at 44.1 kHz in the renderer's format code, both channels alike.
class Tone {
public:
    explicit Tone(int32_t code) : code_(code) {}
    uint32_t fill(uint8_t *buffers[2], uint32_t bytes)
    {
        const bool planar = MRAudioRenderer::isPlanar(code_);
        const int sample = MRAudioRenderer::bytesPerSample(code_);
        const uint32_t frames = bytes / (planar ? sample : 2 * sample);
        for (uint32_t i = 0; i < frames; ++i, ++n_) {
            const double value = kToneAmplitude * std::sin(2 * M_PI * 1000.0 * double(n_) / 44100.0);
            for (int channel = 0; channel < 2; ++channel) {
                uint8_t *at = planar ? buffers[channel] + i * sample : buffers[0] + (2 * i + channel) * sample;
                if (sample == 2) {
                    const auto s = static_cast<int16_t>(std::lround(value * 32767));
                    std::memcpy(at, &s, 2);
                } else {
                    const auto f = static_cast<float>(value);
                    std::memcpy(at, &f, 4);
                }
            }
        }
        return frames * (planar ? sample : 2 * sample);
    }

private:
    const int32_t code_;
    int64_t n_ = 0;
};

struct Measure {
    double rms = 0;       // over the 10 ms blocks full of the tone
    double frequency = 0; // by zero crossings in those blocks
    int soundBlocks = 0;
    double wholeRms = 0;  // over the whole recording
};

// The left channel of a raw 16-bit stereo recording, measured in 10 ms blocks: a busy machine may
// start the sink late or leave gaps, which only change how many blocks are full of the tone, not
// their level or frequency.
Measure measure(const std::string &raw)
{
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<double> x(bytes.size() / 4);
    for (size_t i = 0; i < x.size(); ++i) {
        int16_t v = 0;
        std::memcpy(&v, bytes.data() + 4 * i, 2);
        x[i] = v / 32768.0;
    }
    Measure result;
    constexpr size_t kBlock = 441;
    double sum = 0, soundSum = 0;
    int crossings = 0;
    for (size_t start = 0; start + kBlock <= x.size(); start += kBlock) {
        double block = 0;
        for (size_t i = start; i < start + kBlock; ++i)
            block += x[i] * x[i];
        sum += block;
        // Only blocks full of sound: one with a gap or the start in it is lower.
        if (std::sqrt(block / kBlock) < 0.8 * kToneAmplitude / std::sqrt(2.0))
            continue;
        int blockCrossings = 0;
        for (size_t i = std::max<size_t>(start, 1); i < start + kBlock; ++i) // into each of its samples
            blockCrossings += (x[i - 1] < 0) != (x[i] < 0) ? 1 : 0;
        // A 1 kHz tone crosses zero 20 times in 10 ms; a block with a gap of silence in it fewer.
        if (std::abs(blockCrossings - 20) > 2)
            continue;
        ++result.soundBlocks;
        soundSum += block;
        crossings += blockCrossings;
    }
    result.wholeRms = x.empty() ? 0 : std::sqrt(sum / double(x.size()));
    if (result.soundBlocks > 0) {
        result.rms = std::sqrt(soundSum / double(result.soundBlocks * kBlock));
        result.frequency = crossings / 2.0 / (double(result.soundBlocks) * kBlock / 44100.0);
    }
    return result;
}

std::string logText()
{
    pravelo::log::flush();
    std::ifstream in(pravelo::log::currentFile());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Played {
    Measure defaultSink;
    Measure virtualSink;
    QString name;
};

// Plays the tone through a renderer made with these arguments until the sink it should reach
// holds 20 blocks of it (or, for silence, a second has been recorded), and measures both sinks.
Played play(int32_t code, bool preferQueue, const QString &uid, float volume, bool onVirtual)
{
    TestPulseAudio *pulse = TestPulseAudio::shared();
    QTemporaryDir dir;
    const std::string defaultRaw = dir.filePath("default.raw").toStdString();
    const std::string virtualRaw = dir.filePath("virtual.raw").toStdString();
    TestPulseAudio::Recorder defaultRec(*pulse, TestPulseAudio::kDefaultSink, defaultRaw);
    TestPulseAudio::Recorder virtualRec(*pulse, TestPulseAudio::kVirtualSink, virtualRaw);
    EXPECT_TRUE(defaultRec.started() && virtualRec.started());

    Played played;
    {
        MRAudioRenderer renderer(code, preferQueue, 44100, uid);
        played.name = renderer.name();
        auto tone = std::make_shared<Tone>(code);
        renderer.onFetchSamples([tone](uint8_t *buffers[2], uint32_t bytes) { return tone->fill(buffers, bytes); });
        renderer.setOutputVolume(volume);
        renderer.play();
        const std::string &expected = onVirtual ? virtualRaw : defaultRaw;
        const auto size = [](const std::string &path) {
            std::error_code error;
            const auto bytes = std::filesystem::file_size(path, error);
            return error ? 0 : bytes;
        };
        EXPECT_TRUE(pravelo::test::waitUntil(
            [&] {
                return volume > 0 ? measure(expected).soundBlocks >= 20
                                  : size(defaultRaw) > 44100 * 4 && size(virtualRaw) > 44100 * 4;
            }));
        EXPECT_FALSE(renderer.failed());
        renderer.stop();
    }
    defaultRec.stop();
    virtualRec.stop();
    played.defaultSink = measure(defaultRaw);
    played.virtualSink = measure(virtualRaw);
    return played;
}

class MRAudioRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestPulseAudio::shared())
            GTEST_SKIP() << "no PulseAudio server could be started";
    }
};

} // namespace

TEST_F(MRAudioRendererTest, TheToneComesOutOfTheChosenSink)
{
    const double toneRms = kToneAmplitude / std::sqrt(2.0);
    struct Case {
        const char *what;
        int32_t code;
        bool preferQueue;
        QString uid;
        const char *name;
        bool onVirtual;
    };
    const Case cases[] = {
        {"unit, default device", MRAudioRenderer::kS16, false, {}, "AudioUnit", false},
        {"unit, virtual microphone", MRAudioRenderer::kS16, false, QStringLiteral("TOVAN_VirtualAudio_UID"),
         "AudioUnit", true},
        {"unknown device: the default one", MRAudioRenderer::kS16, false, QStringLiteral("no-such-device"),
         "AudioUnit", false},
        {"queue, 16-bit", MRAudioRenderer::kS16, true, {}, "AudioQueue", false},
        {"queue, float", MRAudioRenderer::kFloat, true, {}, "AudioQueue", false},
        {"planar 16-bit: the unit plays it", MRAudioRenderer::kS16Planar, true, {}, "AudioUnit", false},
        {"planar float", MRAudioRenderer::kFloatPlanar, false, QStringLiteral("TOVAN_VirtualAudio_UID"),
         "AudioUnit", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Played played = play(c.code, c.preferQueue, c.uid, 1.0f, c.onVirtual);
        EXPECT_EQ(played.name, QString::fromLatin1(c.name));
        const Measure &tone = c.onVirtual ? played.virtualSink : played.defaultSink;
        const Measure &quiet = c.onVirtual ? played.defaultSink : played.virtualSink;
        EXPECT_GE(tone.soundBlocks, 20); // at least 0.2 s of it
        EXPECT_NEAR(tone.rms, toneRms, 0.02);
        EXPECT_NEAR(tone.frequency, 1000, 30);
        EXPECT_LT(quiet.wholeRms, 0.01);
    }
    EXPECT_NE(logText().find("audio queue not support planar fmt, will use audio unit!"), std::string::npos);
    EXPECT_NE(logText().find("Virtual microphone device found"), std::string::npos);
}

TEST_F(MRAudioRendererTest, VolumeZeroPlaysSilence)
{
    for (const bool queue : {false, true}) {
        SCOPED_TRACE(queue ? "queue" : "unit");
        const Played played = play(MRAudioRenderer::kS16, queue, {}, 0.0f, false);
        EXPECT_LT(played.defaultSink.wholeRms, 0.01);
    }
}

TEST_F(MRAudioRendererTest, WhatTheFetchLeavesOutIsSilent)
{
    struct Case {
        int32_t code;
        uint32_t bytes;
    };
    for (const Case &c : {Case{MRAudioRenderer::kS16, 4096}, Case{MRAudioRenderer::kS16Planar, 4096}}) {
        SCOPED_TRACE(c.code);
        MRAudioUnitRenderer renderer;
        renderer.setupAudioRender(c.code, 44100, {});
        // Fills the first half of what is asked with 0x7f.
        renderer.onFetchSamples([](uint8_t *buffers[2], uint32_t bytes) {
            for (int plane = 0; plane < 2 && buffers[plane]; ++plane)
                std::memset(buffers[plane], 0x7f, bytes / 2);
            return bytes / 2;
        });
        std::vector<uint8_t> out(c.bytes, 0x55);
        EXPECT_EQ(renderer.fetchInterleaved(out.data(), c.bytes), c.bytes / 2);
        const auto half = out.begin() + c.bytes / 2;
        // Planar: each plane half filled, interleaved into the first half as well.
        EXPECT_TRUE(std::all_of(out.begin(), half, [](uint8_t b) { return b == 0x7f; }));
        EXPECT_TRUE(std::all_of(half, out.end(), [](uint8_t b) { return b == 0; }));
    }
}
