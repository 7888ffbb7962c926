// The mixer end to end on real sound: sox noise bursts and espeak-ng speech as 16-bit stereo
// 44.1 kHz WAV, pushed in 1024-sample frames under millisecond time stamps, judged by what comes
// out: its samples against the input, its cross-correlation with the reference, its frames' stamps.

#include "output/mixer/QVStreamAudioMixer.h"
#include "support/MixerFeed.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

using namespace pravelo;
using namespace pravelo::output;
using namespace pravelo::test;
namespace fs = std::filesystem;

namespace {

class MixerSound : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::temp_directory_path() / ("pravelo-mixer-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        if (!makeNoiseBursts(dir_ / "bursts.wav", 4) || !makeSpeech(dir_ / "speech.wav"))
            error_ = "sox or espeak-ng failed (scripts/setup installs both)";
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        ASSERT_TRUE(error_.empty()) << error_;
        bursts_ = readStereoWav(dir_ / "bursts.wav");
        ASSERT_EQ(bursts_.size(), 2u * 4 * kMixRate);
    }

    // The bursts lagging by `samples` at `volume`.
    std::vector<int16_t> delayed(int samples, double volume = 1.0)
    {
        const fs::path out = dir_ / ("delayed-" + std::to_string(samples) + "-" + std::to_string(volume) + ".wav");
        if (!fs::exists(out)) {
            EXPECT_TRUE(makeDelayed(dir_ / "bursts.wav", out, samples, volume));
        }
        return readStereoWav(out);
    }

    // Runs the sources through a fresh mixer; the delivered left channel on the reference's grid.
    std::vector<float> mixed(const std::vector<std::vector<int16_t>> &sources, MixCollector &collector, int *packets)
    {
        QVStreamAudioMixer mixer;
        auto holder = std::shared_ptr<MixCollector>(&collector, [](MixCollector *) {});
        mixer.setDelegate(holder);
        EXPECT_TRUE(mixer.start());
        *packets = static_cast<int>(sources.front().size() / 2 / kPacketSamples);
        EXPECT_TRUE(feedInStep(mixer, cameraKeys(sources.size()), sources, 0, *packets));
        EXPECT_TRUE(waitUntil([&] { return collector.delivered() >= deliverableFrames(*packets); }));
        return collector.timeline(*packets);
    }

    static fs::path dir_;
    static std::string error_;
    std::vector<int16_t> bursts_;
};

fs::path MixerSound::dir_;
std::string MixerSound::error_;

// max |c(lag)| / c(0) of the mix against the reference, over everything after the first batch.
double secondPeakRatio(const std::vector<float> &mix, const std::vector<float> &ref, int lag)
{
    const size_t from = 5 * kPacketSamples;
    const size_t to = mix.size() - 10 * kPacketSamples; // the last two batches never come out
    return std::fabs(correlationAt(mix, ref, lag, from, to)) / correlationAt(mix, ref, 0, from, to);
}

} // namespace

TEST_F(MixerSound, OneSourceComesOutAsThatSource)
{
    const std::vector<int16_t> speech = readStereoWav(dir_ / "speech.wav");
    ASSERT_GT(speech.size(), 2u * kMixRate);
    MixCollector collector;
    int packets = 0;
    const std::vector<float> out = mixed({speech}, collector, &packets);
    EXPECT_TRUE(collector.formatOk());
    EXPECT_TRUE(collector.stereoSame()); // mono again spread over both channels
    const std::vector<float> in = monoOf(speech);
    const size_t to = static_cast<size_t>(packets - 10) * kPacketSamples;
    double same = 0, inPower = 0, outPower = 0;
    for (size_t i = 0; i < to; ++i) {
        same += static_cast<double>(out[i]) * in[i];
        inPower += static_cast<double>(in[i]) * in[i];
        outPower += static_cast<double>(out[i]) * out[i];
    }
    EXPECT_GE(same / std::sqrt(inPower * outPower), 0.99);
    // The level is kept: one camera through the mixer sounds as loud as it came in.
    EXPECT_NEAR(std::sqrt(outPower / inPower), 1.0, 0.02);
    // The first frame is already stamped in milliseconds, and duarition follows the delivered pts.
    EXPECT_EQ(collector.firstTimeBase().num, 1);
    EXPECT_EQ(collector.firstTimeBase().den, 1000);
    EXPECT_EQ(collector.firstPtsMs(), 0);
}

TEST_F(MixerSound, DelayedCopiesAreLinedUpToTheSample)
{
    const std::vector<float> ref = monoOf(bursts_);
    for (int delay : {0, 100, 441, 2000}) {
        SCOPED_TRACE(delay);
        MixCollector collector;
        int packets = 0;
        const std::vector<float> out = mixed({bursts_, delayed(delay)}, collector, &packets);
        // A plain sum would show the copy as a second peak as high as the first.
        if (delay > 0) {
            EXPECT_LT(secondPeakRatio(out, ref, delay), 0.2);
            // The same measure on the plain average of the two inputs finds the copy.
            const std::vector<float> copy = monoOf(delayed(delay));
            std::vector<float> average(out.size());
            for (size_t i = 0; i < average.size(); ++i)
                average[i] = (ref[i] + copy[i]) / 2;
            EXPECT_GT(secondPeakRatio(average, ref, delay), 0.9);
        }
        // The aligned sum is the reference itself, at its own level.
        EXPECT_NEAR(secondPeakRatio(out, ref, 0), 1.0, 1e-9);
        const size_t to = out.size() - 10 * kPacketSamples;
        EXPECT_GT(correlationAt(out, ref, 0, 5 * kPacketSamples, to) /
                      correlationAt(ref, ref, 0, 5 * kPacketSamples, to),
                  0.9);
    }
}

TEST_F(MixerSound, AOneSampleLagNeedsNoShift)
{
    // Below six samples the estimator leaves a source where it is (no echo can be heard at 23 us):
    // the sum is the reference and its one-sample neighbour, never a second, distant peak.
    const std::vector<float> ref = monoOf(bursts_);
    MixCollector collector;
    int packets = 0;
    const std::vector<float> out = mixed({bursts_, delayed(1)}, collector, &packets);
    for (int lag : {-441, -100, 100, 441, 2000})
        EXPECT_LT(secondPeakRatio(out, ref, lag), 0.2) << lag;
}

TEST_F(MixerSound, AQuieterSecondSource)
{
    const std::vector<float> ref = monoOf(bursts_);
    MixCollector collector;
    int packets = 0;
    const std::vector<float> out = mixed({bursts_, delayed(441, 0.3)}, collector, &packets);
    EXPECT_LT(secondPeakRatio(out, ref, 441), 0.2 * 0.3);
    // (1 + 0.3) / 2 of the reference's level, lined up.
    const size_t to = out.size() - 10 * kPacketSamples;
    EXPECT_NEAR(correlationAt(out, ref, 0, 5 * kPacketSamples, to) / correlationAt(ref, ref, 0, 5 * kPacketSamples, to),
                0.65, 0.05);
}

TEST_F(MixerSound, ThreeSources)
{
    const std::vector<float> ref = monoOf(bursts_);
    MixCollector collector;
    int packets = 0;
    const std::vector<float> out = mixed({bursts_, delayed(441), delayed(100, 0.5)}, collector, &packets);
    EXPECT_LT(secondPeakRatio(out, ref, 441), 0.2);
    EXPECT_LT(secondPeakRatio(out, ref, 100), 0.2);
    const size_t to = out.size() - 10 * kPacketSamples;
    EXPECT_NEAR(correlationAt(out, ref, 0, 5 * kPacketSamples, to) / correlationAt(ref, ref, 0, 5 * kPacketSamples, to),
                2.5 / 3, 0.05);
}

TEST_F(MixerSound, CamerasComeAndGo)
{
    const double tones[] = {300.0, 700.0, 1500.0};
    std::vector<std::vector<int16_t>> sources;
    for (double hz : tones) {
        const fs::path wav = dir_ / ("tone-" + std::to_string(static_cast<int>(hz)) + ".wav");
        ASSERT_TRUE(run("sox -V1 -n -r 44100 -c 2 -b 16 '" + wav.string() + "' synth 6 sine " + std::to_string(hz) + " vol 0.3"));
        sources.push_back(readStereoWav(wav));
    }
    const std::vector<QString> keys = cameraKeys(3);
    QVStreamAudioMixer mixer;
    auto first = std::make_shared<MixCollector>();
    mixer.setDelegate(first);
    ASSERT_TRUE(mixer.start());

    // Three cameras, then the first one goes: the other two keep sounding, the first is gone
    // (its queued sound is not played under another camera's name).
    ASSERT_TRUE(feedInStep(mixer, keys, sources, 0, 60));
    mixer.removeKey(keys[0]);
    ASSERT_TRUE(feedInStep(mixer, {keys[1], keys[2]}, {sources[1], sources[2]}, 60, 120));
    // Everything deliverable has reached the first delegate before it is replaced below (a batch
    // may come out short where the reference camera went, so wait for the output to rest).
    ASSERT_TRUE(waitUntil([&] {
        const int before = first->delivered();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return before >= deliverableFrames(120) - 5 && first->delivered() == before;
    })) << first->delivered();
    const std::vector<float> out = first->timeline(120);
    auto power = [&](double hz, int fromPacket, int toPacket) {
        return tonePower(out, hz, static_cast<size_t>(fromPacket) * kPacketSamples, static_cast<size_t>(toPacket) * kPacketSamples);
    };
    const double all = power(700.0, 10, 50);
    EXPECT_GT(power(300.0, 10, 50), 0.5 * all);
    EXPECT_GT(power(1500.0, 10, 50), 0.5 * all);
    EXPECT_GT(power(700.0, 60, 105), all);
    EXPECT_GT(power(1500.0, 60, 105), all);
    EXPECT_LT(power(300.0, 60, 105), 0.01 * all); // what leaks over from the other tones

    // The last camera goes: every queue empties. One camera again, with its stamps from 0: it plays.
    mixer.removeKey(keys[1]);
    mixer.removeKey(keys[2]);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(mixer.wrapper().handler().queuedPackets(slot), 0);
    auto second = std::make_shared<MixCollector>();
    mixer.setDelegate(second);
    ASSERT_TRUE(feedInStep(mixer, {keys[2]}, {sources[2]}, 0, 40));
    ASSERT_TRUE(waitUntil([&] { return second->delivered() >= 25; }));
    const std::vector<float> again = second->timeline(40);
    const double restarted = tonePower(again, 1500.0, 0, 25 * kPacketSamples);
    EXPECT_GT(restarted, 0.0);
    EXPECT_LT(tonePower(again, 700.0, 0, 25 * kPacketSamples), 0.01 * restarted);
    EXPECT_EQ(second->firstTimeBase().den, 1000);
    EXPECT_EQ(second->firstPtsMs(), 0);
    ASSERT_TRUE(waitUntil([&] { return mixer.duarition() == second->lastPtsMs(); }));
}

TEST_F(MixerSound, TimeStampsInTheStreamsOwnTicksAreTakenAsMilliseconds)
{
    // Two cameras stamping in MPEG-TS ticks (1/90000), the second 10 ms later: within the
    // +-30 ms window once converted, 900 ticks apart if not.
    std::vector<std::vector<int16_t>> sources;
    for (double hz : {300.0, 700.0}) {
        const fs::path wav = dir_ / ("ticks-" + std::to_string(static_cast<int>(hz)) + ".wav");
        ASSERT_TRUE(run("sox -V1 -n -r 44100 -c 2 -b 16 '" + wav.string() + "' synth 2 sine " + std::to_string(hz) + " vol 0.3"));
        sources.push_back(readStereoWav(wav));
    }
    QVStreamAudioMixer mixer;
    auto collector = std::make_shared<MixCollector>();
    mixer.setDelegate(collector);
    ASSERT_TRUE(mixer.start());
    const int packets = 60;
    for (int i = 0; i < packets; ++i) {
        for (int s : {i == 0 ? 0 : 1, i == 0 ? 1 : 0}) {
            media::AVFramePtr frame =
                stereoFrame(sources[static_cast<size_t>(s)], static_cast<size_t>(i) * kPacketSamples, kPacketSamples, 0);
            frame->time_base = AVRational{1, 90000};
            frame->pts = 90'000'000 + static_cast<int64_t>(i) * kPacketSamples * 90000 / kMixRate + s * 900;
            mixer.pushKey(QString("cam%1").arg(s), frame.get());
        }
        ASSERT_TRUE(waitUntil([&] { return mixer.wrapper().handler().queuedPackets(0) < 10; }));
    }
    ASSERT_TRUE(waitUntil([&] { return collector->delivered() >= deliverableFrames(packets); }));
    // The delivered stamps are the reference camera's (whichever had five packets first), in ms.
    EXPECT_TRUE(collector->firstPtsMs() == 1'000'000 || collector->firstPtsMs() == 1'000'010) << collector->firstPtsMs();
    EXPECT_EQ(collector->firstTimeBase().den, 1000);
    // Both cameras are heard: taken as raw ticks the other camera's packets would sit 900 "ms"
    // away, outside the window, and only the reference's tone would come out. (Which batches
    // hold both cameras depends on when each queue reached five packets, so the check is on the
    // whole delivered sound, not on every batch.)
    const std::vector<float> heard = collector->inOrder();
    const double low = tonePower(heard, 300.0, 0, heard.size());
    const double high = tonePower(heard, 700.0, 0, heard.size());
    EXPECT_GT(low, 0.25 * high);
    EXPECT_GT(high, 0.25 * low);
}

// Two cameras under one time line, the second one's sound reaching the mixer 800 ms after the
// first's (a camera whose network or decoder lags on a busy machine), both sent in real time: the
// mix waits for the late one, so each camera's tone is in every second of it.
TEST(MixerLag, ACameraEightHundredMillisecondsLateIsInEverySecondOfTheMix)
{
    constexpr double kLagSeconds = 0.8;
    constexpr int kSeconds = 7;
    constexpr double kToneHz[2] = {1000.0, 1500.0};
    constexpr double kAmplitude = 8000.0 / 32768;
    const int packets = kSeconds * kMixRate / kPacketSamples;
    std::vector<std::vector<int16_t>> tones(2, std::vector<int16_t>(2u * packets * kPacketSamples));
    for (size_t source = 0; source < 2; ++source)
        for (size_t n = 0; n < tones[source].size() / 2; ++n)
            tones[source][2 * n] = tones[source][2 * n + 1] =
                static_cast<int16_t>(8000 * std::sin(2 * M_PI * kToneHz[source] * static_cast<double>(n) / kMixRate));

    QVStreamAudioMixer mixer;
    auto collector = std::make_shared<MixCollector>();
    mixer.setDelegate(collector);
    ASSERT_TRUE(mixer.start());
    const std::vector<QString> keys = cameraKeys(2);
    // Each packet handed over at its moment: the first camera's at its time stamp, the second's
    // kLagSeconds later.
    struct Push {
        double atSeconds;
        size_t source;
        int packet;
    };
    std::vector<Push> pushes;
    for (int i = 0; i < packets; ++i) {
        const double at = static_cast<double>(i) * kPacketSamples / kMixRate;
        pushes.push_back({at, 0, i});
        pushes.push_back({at + kLagSeconds, 1, i});
    }
    std::stable_sort(pushes.begin(), pushes.end(), [](const Push &a, const Push &b) { return a.atSeconds < b.atSeconds; });
    const auto start = std::chrono::steady_clock::now();
    for (const Push &push : pushes) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(push.atSeconds));
        mixer.pushKey(keys[push.source], stereoFrame(tones[push.source], static_cast<size_t>(push.packet) * kPacketSamples,
                                                     kPacketSamples, packetPtsMs(push.packet)).get());
    }
    // What the mix can deliver has come once the last reference packets are in batches.
    ASSERT_TRUE(waitUntil([&] { return collector->lastPtsMs() >= packetPtsMs(packets - 15); }));

    // Judged second by second, from the first full second on: a tone mixed at half level has a
    // quarter of its solo power; a camera left out has none.
    const std::vector<float> mix = collector->timeline(packets);
    const double halfPower = (kAmplitude / 2) * (kAmplitude / 2) / 4;
    for (int second = 1; second < kSeconds - 1; ++second) {
        const auto from = static_cast<size_t>(second) * kMixRate;
        const auto to = from + kMixRate;
        for (size_t source = 0; source < 2; ++source)
            EXPECT_GT(tonePower(mix, kToneHz[source], from, to), 0.3 * halfPower)
                << "camera " << source << " missing in second " << second;
    }
}
