#pragma once
// Sound for the audio mixer's tests and its mixing tool: 16-bit stereo 44.1 kHz WAV files made
// with sox and espeak-ng, cut into 1024-sample frames and pushed into a real mixer, and the mixer's
// output gathered back in the order of the reference source's packets.

#include "media/ffmpeg/AVPtr.h"
#include "output/mixer/QVStreamAudioMixer.h"
#include "support/Wait.h"

#include <QString>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::test {

inline constexpr int kMixRate = 44100;
inline constexpr int kPacketSamples = 1024;

// Interleaved 16-bit stereo samples of a WAV file; empty when the file is not 16-bit stereo PCM.
inline std::vector<int16_t> readStereoWav(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return {};
    bool format = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            break;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
            format = u16(body + 2) == 2 && u32(body + 4) == kMixRate && u16(body + 14) == 16;
        if (std::memcmp(bytes.data() + at, "data", 4) == 0 && format) {
            std::vector<int16_t> samples(size / 2);
            if (!samples.empty())
                std::memcpy(samples.data(), bytes.data() + body, samples.size() * 2);
            return samples;
        }
        at = body + size + (size & 1);
    }
    return {};
}

// Writes interleaved 16-bit stereo 44.1 kHz samples as a WAV file; false when it cannot.
inline bool writeStereoWav(const std::filesystem::path &path, const std::vector<int16_t> &samples)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);               // PCM
    put16(2);               // channels
    put32(kMixRate);
    put32(kMixRate * 4);    // bytes per second
    put16(4);               // bytes per sample frame
    put16(16);              // bits
    out.write("data", 4);
    put32(bytes);
    out.write(reinterpret_cast<const char *>(samples.data()), bytes);
    return static_cast<bool>(out);
}

// Runs a shell command; true on success.
inline bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

// 16-bit stereo 44.1 kHz white-noise bursts, 0.5 s on and 0.5 s off, `seconds` long, made by sox.
inline bool makeNoiseBursts(const std::filesystem::path &out, int seconds)
{
    return run("sox -V1 -n -r 44100 -c 2 -b 16 '" + out.string() + "' synth 0.5 whitenoise vol 0.5 pad 0 0.5 repeat " +
               std::to_string(seconds - 1));
}

// A spoken sentence (espeak-ng), made 16-bit stereo 44.1 kHz by sox.
inline bool makeSpeech(const std::filesystem::path &out)
{
    const std::string raw = out.string() + ".espeak.wav";
    return run("espeak-ng -w '" + raw + "' 'The second camera hears the same speaker a little later than the first one.'") &&
           run("sox -V1 '" + raw + "' -r 44100 -c 2 -b 16 '" + out.string() + "' rate 44100");
}

// `in` lagging by `samples` (sox delay) at gain `volume`, cut to the input's length.
inline bool makeDelayed(const std::filesystem::path &in, const std::filesystem::path &out, int samples, double volume)
{
    return run("sox -V1 '" + in.string() + "' '" + out.string() + "' delay " + std::to_string(samples) + "s " +
               std::to_string(samples) + "s vol " + std::to_string(volume) + " trim 0 " +
               std::to_string(readStereoWav(in).size() / 2) + "s");
}

// The (L + R) / 2 mono of interleaved stereo, as floats of full scale 1.
inline std::vector<float> monoOf(const std::vector<int16_t> &stereo)
{
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = (static_cast<float>(stereo[2 * i]) + static_cast<float>(stereo[2 * i + 1])) / 65536.0f;
    return mono;
}

// A 16-bit stereo 44.1 kHz frame of `count` samples from sample `first` of `stereo` (zeros past
// its end), pts in milliseconds with time base 1/1000.
inline media::AVFramePtr stereoFrame(const std::vector<int16_t> &stereo, size_t first, int count, int64_t ptsMs)
{
    media::AVFramePtr frame = media::makeFrame();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = kMixRate;
    frame->nb_samples = count;
    av_channel_layout_default(&frame->ch_layout, 2);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    auto *out = reinterpret_cast<int16_t *>(frame->data[0]);
    for (size_t i = 0; i < static_cast<size_t>(count) * 2; ++i) {
        const size_t at = first * 2 + i;
        out[i] = at < stereo.size() ? stereo[at] : 0;
    }
    frame->pts = ptsMs;
    frame->time_base = AVRational{1, 1000};
    return frame;
}

// The pts of packet i of 1024 samples, in milliseconds.
inline int64_t packetPtsMs(int64_t i) { return (i * kPacketSamples * 1000 + kMixRate / 2) / kMixRate; }

// Gathers what the mixer delivers: the left channel by pts, and what the frames say of themselves.
class MixCollector : public output::QVStreamAudioMixerDelegate {
public:
    void audioMixer(output::QVStreamAudioMixer &mixer, const AVFrame *frame) override
    {
        std::lock_guard lock(mutex_);
        if (frames_ == 0) {
            firstTimeBase_ = frame->time_base;
            firstPtsMs_ = frame->pts;
        }
        formatOk_ = formatOk_ && frame->format == AV_SAMPLE_FMT_S16 && frame->ch_layout.nb_channels == 2 &&
                    frame->sample_rate == kMixRate;
        const auto *s = reinterpret_cast<const int16_t *>(frame->data[0]);
        std::vector<float> left(static_cast<size_t>(frame->nb_samples));
        for (int i = 0; i < frame->nb_samples; ++i) {
            left[static_cast<size_t>(i)] = static_cast<float>(s[2 * i]) / 32768.0f;
            stereoSame_ = stereoSame_ && s[2 * i] == s[2 * i + 1];
        }
        byPts_[frame->pts] = std::move(left);
        lastPtsMs_ = frame->pts;
        (void)mixer;
        ++frames_;
        delivered_.store(frames_);
    }

    int delivered() const { return delivered_.load(); }

    // The delivered samples laid out on the reference's packet grid (packet i at i x 1024), zeros
    // where no frame came.
    std::vector<float> timeline(int packets) const
    {
        std::lock_guard lock(mutex_);
        std::vector<float> out(static_cast<size_t>(packets) * kPacketSamples, 0.0f);
        for (int i = 0; i < packets; ++i) {
            const auto it = byPts_.find(packetPtsMs(i));
            if (it != byPts_.end())
                std::copy_n(it->second.begin(), std::min<size_t>(it->second.size(), kPacketSamples),
                            out.begin() + static_cast<std::ptrdiff_t>(i) * kPacketSamples);
        }
        return out;
    }

    // Every delivered frame's samples one after another, in pts order, whatever the stamps are.
    std::vector<float> inOrder() const
    {
        std::lock_guard lock(mutex_);
        std::vector<float> out;
        for (const auto &[pts, left] : byPts_)
            out.insert(out.end(), left.begin(), left.end());
        return out;
    }

    AVRational firstTimeBase() const { std::lock_guard lock(mutex_); return firstTimeBase_; }
    int64_t firstPtsMs() const { std::lock_guard lock(mutex_); return firstPtsMs_; }
    int64_t lastPtsMs() const { std::lock_guard lock(mutex_); return lastPtsMs_; }
    bool formatOk() const { std::lock_guard lock(mutex_); return formatOk_; }
    bool stereoSame() const { std::lock_guard lock(mutex_); return stereoSame_; }

private:
    mutable std::mutex mutex_;
    std::map<int64_t, std::vector<float>> byPts_; // guarded by mutex_
    int frames_ = 0;
    AVRational firstTimeBase_{0, 1};
    int64_t firstPtsMs_ = -1;
    int64_t lastPtsMs_ = -1;
    bool formatOk_ = true;
    bool stereoSame_ = true;
    std::atomic<int> delivered_{0};
};

// Pushes packets [from, to) of the sources under their keys, all under the same time stamps: at
// packet 0 in key order (so the keys take slots in that order), later the reference (the first
// key) last, so a batch never starts without its partners. Waits after each packet until no
// source queue holds more than 9 packets, so nothing overflows. False when the mixer stops taking.
inline bool feedInStep(output::QVStreamAudioMixer &mixer, const std::vector<QString> &keys,
                       const std::vector<std::vector<int16_t>> &sources, int from, int to)
{
    for (int i = from; i < to; ++i) {
        for (size_t n = 0; n < sources.size(); ++n) {
            const size_t s = i == 0 ? n : sources.size() - 1 - n;
            mixer.pushKey(keys[s], stereoFrame(sources[s], static_cast<size_t>(i) * kPacketSamples, kPacketSamples,
                                               packetPtsMs(i)).get());
        }
        const auto &handler = mixer.wrapper().handler();
        if (!waitUntil([&] {
                return handler.queuedPackets(0) < 10 && handler.queuedPackets(1) < 10 && handler.queuedPackets(2) < 10;
            }))
            return false;
    }
    return true;
}

// What comes out of `packets` reference packets: every batch but the last, which waits for a
// look-ahead that never comes.
inline int deliverableFrames(int packets) { return std::max(packets / 5 - 1, 0) * 5; }

inline std::vector<QString> cameraKeys(size_t count)
{
    std::vector<QString> keys;
    for (size_t s = 0; s < count; ++s)
        keys.push_back(QString("cam%1").arg(s));
    return keys;
}

// The power of `hz` in samples [from, to): the mean over 1024-sample blocks of each block's
// Goertzel power, so that a jump of phase between blocks (a source shifted anew) does not count.
inline double tonePower(const std::vector<float> &x, double hz, size_t from, size_t to)
{
    const double w = 2.0 * M_PI * hz / kMixRate;
    const double c = 2.0 * std::cos(w);
    double total = 0.0;
    int blocks = 0;
    for (size_t block = from; block + kPacketSamples <= to && block + kPacketSamples <= x.size(); block += kPacketSamples) {
        double s1 = 0.0, s2 = 0.0;
        for (size_t n = block; n < block + kPacketSamples; ++n) {
            const double s0 = x[n] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        total += (s1 * s1+ s2 * s2 - c * s1 * s2) / (double(kPacketSamples) * kPacketSamples);
        ++blocks;
    }
    return blocks ? total / blocks : 0.0;
}

// Cross-correlation of mix with ref at lag (mix[n] against ref[n - lag]) over [from, to).
inline double correlationAt(const std::vector<float> &mix, const std::vector<float> &ref, int lag, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t n = from; n < to && n < mix.size(); ++n) {
        const int64_t k = static_cast<int64_t>(n) - lag;
        if (k >= 0 && static_cast<size_t>(k) < ref.size())
            sum += static_cast<double>(mix[n]) * ref[static_cast<size_t>(k)];
    }
    return sum;
}

} // namespace pravelo::test
