#pragma once
// Lip sync read back from a file whose source flashes white and beeps at the same moments (the
// camera peer's sync marks): where each flash begins in the pictures (the mean luma jumps) and
// where the beep nearest to it begins in the sound, both from the file's start.

#include "support/PeerProcess.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pravelo::test {

struct LipSync {
    int flashes = 0;
    int beeps = 0;
    // Beep start minus flash start, ms, for each flash with a beep within half a second; positive
    // when the sound comes late.
    std::vector<double> offsetsMs;
    // How many pictures each flash lasts, in the order of the flashes (the source's last three).
    std::vector<int> flashPictures;
};


struct Flash {
    double startSeconds = 0.0;
    int pictures = 0; // bright pictures in a row
};

// Where the mean luma of the pictures rises above the middle of the range, and for how many
// pictures it stays there.
inline std::vector<Flash> flashes(const std::string &path, const std::string &scratch)
{
    const std::string table = scratch + "/luma.txt";
    runOutput({"ffmpeg", "-v", "error", "-i", path, "-an", "-vf",
                     "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=" + table, "-f", "null", "-"},
                    std::chrono::minutes(5));
    std::vector<Flash> found;
    std::ifstream lines(table);
    double time = 0.0;
    bool bright = false;
    for (std::string line; std::getline(lines, line);) {
        if (const auto at = line.find("pts_time:"); at != std::string::npos) {
            time = std::stod(line.substr(at + 9));
        } else if (const auto value = line.find("YAVG="); value != std::string::npos) {
            const bool now = std::stod(line.substr(value + 5)) > 180.0;
            if (now && !bright)
                found.push_back({time, 0});
            if (now)
                ++found.back().pictures;
            bright = now;
        }
    }
    return found;
}

// Times (s) at which the sound rises out of silence (a quiet stretch of 40 ms before it), from the
// file's start.
inline std::vector<double> beepStarts(const std::string &path, const std::string &scratch)
{
    constexpr int kRate = 44100;
    const std::string raw = scratch + "/sound.raw";
    runOutput({"ffmpeg", "-v", "error", "-y", "-i", path, "-vn", "-ac", "1", "-ar", std::to_string(kRate), "-f",
                     "s16le", raw},
                    std::chrono::minutes(5));
    // The pictures' times (flashes) are read with the file's start taken off, as ffmpeg does by
    // default; the sound's start is measured from there too. A live server's file after a
    // reconnection starts a minute or more in.
    const auto startOf = [&path](const char *stream, const char *entry) {
        std::vector<std::string> probe{"ffprobe", "-v", "error"};
        if (stream)
            probe.insert(probe.end(), {"-select_streams", stream});
        probe.insert(probe.end(), {"-show_entries", entry, "-of", "csv=p=0", path});
        std::istringstream probed(runOutput(probe));
        std::string line;
        return std::getline(probed, line) && !line.empty() && line.rfind("N/A", 0) != 0 ? std::stod(line) : 0.0;
    };
    const double soundStart = startOf("a:0", "stream=start_time") - startOf(nullptr, "format=start_time");
    std::ifstream in(raw, std::ios::binary);
    std::vector<double> starts;
    int quiet = kRate; // samples since the last loud one
    int64_t index = 0;
    for (int16_t sample = 0; in.read(reinterpret_cast<char *>(&sample), sizeof sample); ++index) {
        if (std::abs(static_cast<int>(sample)) > 3000) {
            if (quiet > kRate / 25)
                starts.push_back(soundStart + static_cast<double>(index) / kRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return starts;
}


inline LipSync lipSync(const std::string &path)
{
    LipSync result;
    QTemporaryDir scratch;
    const std::string dir = scratch.path().toStdString();
    const std::vector<pravelo::test::Flash> flashes = pravelo::test::flashes(path, dir);
    const std::vector<double> beeps = pravelo::test::beepStarts(path, dir);
    result.flashes = static_cast<int>(flashes.size());
    result.beeps = static_cast<int>(beeps.size());
    for (const pravelo::test::Flash &seen : flashes) {
        result.flashPictures.push_back(seen.pictures);
        const double flash = seen.startSeconds;
        const auto nearest = std::min_element(beeps.begin(), beeps.end(), [flash](double a, double b) {
            return std::abs(a - flash) < std::abs(b - flash);
        });
        if (nearest != beeps.end() && std::abs(*nearest - flash) < 0.5)
            result.offsetsMs.push_back(1000.0 * (*nearest - flash));
    }
    return result;
}

} // namespace pravelo::test
