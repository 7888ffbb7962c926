// Mixes two or three WAV files (16-bit stereo 44.1 kHz) through the real audio mixer, as if each
// were one camera's sound under the same time stamps, and writes what the mixer delivers.
//
//   pravelo_mix_wavs [--lag SAMPLES] out.wav first.wav second.wav [third.wav]
//
// The first file is the reference. With --lag, it also prints how strongly the reference shows at
// that lag in the mix (the second peak of their cross-correlation, relative to the peak at lag 0)
// next to the same figure for the plain unaligned average of the inputs: a copy lagging by SAMPLES
// that was lined up leaves no second peak.

#include "support/MixerFeed.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace pravelo;
using namespace pravelo::test;

int main(int argc, char **argv)
{
    int arg = 1;
    int lag = 0;
    if (argc > 2 && std::string(argv[1]) == "--lag") {
        lag = std::atoi(argv[2]);
        arg = 3;
    }
    if (argc - arg < 3 || argc - arg > 4) {
        std::fprintf(stderr, "usage: %s [--lag SAMPLES] out.wav first.wav second.wav [third.wav]\n", argv[0]);
        return 2;
    }
    const std::string outPath = argv[arg];
    std::vector<std::vector<int16_t>> sources;
    size_t shortest = SIZE_MAX;
    for (int i = arg + 1; i < argc; ++i) {
        sources.push_back(readStereoWav(argv[i]));
        if (sources.back().empty()) {
            std::fprintf(stderr, "%s: not a 16-bit stereo 44100 Hz WAV file\n", argv[i]);
            return 1;
        }
        shortest = std::min(shortest, sources.back().size());
    }
    const int packets = static_cast<int>(shortest / 2 / kPacketSamples);

    output::QVStreamAudioMixer mixer;
    auto collector = std::make_shared<MixCollector>();
    mixer.setDelegate(collector);
    mixer.start();
    if (!feedInStep(mixer, cameraKeys(sources.size()), sources, 0, packets)) {
        std::fprintf(stderr, "the mixer stopped taking sound\n");
        return 1;
    }
    // The last batch waits for a look-ahead that never comes: it is not in the output.
    const int delivered = deliverableFrames(packets);
    if (!waitUntil([&] { return collector->delivered() >= delivered; })) {
        std::fprintf(stderr, "the mixer delivered %d of %d frames\n", collector->delivered(), delivered);
        return 1;
    }
    const std::vector<float> mix = collector->timeline(delivered);
    std::vector<int16_t> stereo(mix.size() * 2);
    for (size_t i = 0; i < mix.size(); ++i)
        stereo[2 * i] = stereo[2 * i + 1] = static_cast<int16_t>(std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f));
    if (!writeStereoWav(outPath, stereo)) {
        std::fprintf(stderr, "%s: cannot write\n", outPath.c_str());
        return 1;
    }
    std::printf("%d frames of %d samples written to %s\n", delivered, kPacketSamples, outPath.c_str());

    if (lag != 0) {
        const std::vector<float> ref = monoOf(sources.front());
        std::vector<float> average(mix.size(), 0.0f);
        for (const auto &source : sources) {
            const std::vector<float> mono = monoOf(source);
            for (size_t i = 0; i < average.size(); ++i)
                average[i] += mono[i] / static_cast<float>(sources.size());
        }
        const size_t from = 5 * kPacketSamples;
        auto ratio = [&](const std::vector<float> &x) {
            return std::fabs(correlationAt(x, ref, lag, from, x.size())) / correlationAt(x, ref, 0, from, x.size());
        };
        std::printf("second-peak ratio at lag %d: mix %.3f, unaligned average %.3f\n", lag, ratio(mix), ratio(average));
    }
    return 0;
}
