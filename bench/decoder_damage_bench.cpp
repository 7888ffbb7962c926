// What the pull decoder delivers from a damaged camera stream: a 1280x720 30 fps H.264 + 48 kHz
// AAC MPEG-TS pushed over RIST by FFmpeg, clean, with FFmpeg's noise filter flipping bytes of the
// video bitstream (one byte in about `amount`), or through a link that loses every hundredth
// datagram. Counted on the stream's own time stamps over the given span: sound frames and
// pictures delivered against what the span holds, the longest stretch without a picture, and the
// damage bursts told on the quality callable.
//
// Usage: pravelo_bench_decoder_damage_bench [seconds]   (default 30)
// With PRAVELO_WHOLE_PICTURES=0 in the environment the decoder's whole-picture mode is off (the
// demuxer's parser finds the pictures), to compare the figures with and without it.

#include "support/DamagedStreamRun.h"

#include "media/pull/WholePictures.h"
#include "platform/Log.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    // FFmpeg's complaints about the damage would fill the terminal.
    pravelo::log::setLevel(pravelo::log::Level::Off);
    const std::vector<pravelo::test::DamageCase> cases = {
        {"clean", "", 0},
        {"noise=100000", "noise=amount=100000", 0},
        {"noise=1000", "noise=amount=1000", 0},
        {"noise=50", "noise=amount=50", 0},
        {"1 % loss", "", 100},
    };
    std::printf("whole-picture mode %s\n", pravelo::media::WholePictures::enabledByEnvironment() ? "on" : "off");
    std::printf("%-13s %8s %19s %19s %14s %7s %s\n", "case", "span s", "sound frames", "pictures", "longest stall",
                "bursts", "states");
    for (const auto &c : cases) {
        const pravelo::test::DamageFigures f =
            pravelo::test::runDamagedStream(c, seconds, std::chrono::seconds(static_cast<int>(seconds) + 40), 30, 1280, 720);
        std::string states;
        for (int s : f.states)
            states += std::to_string(s) + " ";
        std::printf("%-13s %8.1f %7ld/%-5ld %4.1f %% %7ld/%-5ld %4.1f %% %11.0f ms %7d %s%s\n", c.name.c_str(),
                    f.spanMs / 1000.0, f.soundFrames, f.soundExpected, 100.0 * f.soundShare(), f.pictures,
                    f.picturesExpected, 100.0 * f.pictureShare(), f.longestStallMs, f.damageReports, states.c_str(),
                    f.opened ? "" : "(did not open)");
        std::fflush(stdout);
    }
    return 0;
}
