#pragma once
// What the whole-job benchmarks read back after a run: from an output of the camera peer's sync
// marks (a white flash and a beep at the start of every second), the lip sync per flash and the
// new pictures per second; from the studio's log, its lines with their wall time, and among them
// the encoder's repairs of the sound (silence laid where sound was missing, late sound let go).

#include "BenchFigures.h"
#include "support/FrameHashes.h"
#include "support/LipSync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace pravelo::bench {

constexpr double kLipSyncMs = 45.0;
constexpr double kSourcePicturesPerSecond = 30.0;

// Lip sync and pictures of one output, or of several outputs of one run taken together.
struct OutputFigures {
    bool present = false;
    std::vector<double> offsetsMs; // beep start minus flash start, per flash with a beep
    int flashes = 0;
    double newPictures = 0; // new pictures over the counted seconds
    int countedSeconds = 0;

    double picturesPerSecond() const { return countedSeconds > 0 ? newPictures / countedSeconds : 0.0; }
    void add(const OutputFigures &more)
    {
        present = present || more.present;
        offsetsMs.insert(offsetsMs.end(), more.offsetsMs.begin(), more.offsetsMs.end());
        flashes += more.flashes;
        newPictures += more.newPictures;
        countedSeconds += more.countedSeconds;
    }
};

// The figures of the file at `path`. Its first and last second (cut by the start and the stop)
// are not counted for the pictures, nor any second `leaveOut` names (a camera's break, say).
inline OutputFigures figuresOf(const std::string &path, const std::function<bool(int second)> &leaveOut = {})
{
    OutputFigures figures;
    if (path.empty() || !std::filesystem::exists(path))
        return figures;
    figures.present = true;
    const pravelo::test::LipSync sync = pravelo::test::lipSync(path);
    figures.offsetsMs = sync.offsetsMs;
    figures.flashes = sync.flashes;
    const std::vector<int> distinct = pravelo::test::distinctPerSecond(path);
    for (size_t i = 1; i + 1 < distinct.size(); ++i) {
        if (leaveOut && leaveOut(static_cast<int>(i)))
            continue;
        figures.newPictures += distinct[i];
        ++figures.countedSeconds;
    }
    return figures;
}

// One line: lip sync (5th percentile, median, 95th percentile, share within a frame and a half),
// new pictures a second against the camera's, and CPU per delivered camera picture when
// `cpuSeconds` over `windowSeconds` is given.
inline void printFigures(const char *who, const OutputFigures &figures, double cpuSeconds, double windowSeconds)
{
    if (!figures.present) {
        std::printf("  %-20s no file\n", who);
        return;
    }
    const auto within = std::count_if(figures.offsetsMs.begin(), figures.offsetsMs.end(),
                                      [](double ms) { return std::abs(ms) <= kLipSyncMs; });
    const double delivered = figures.picturesPerSecond() * windowSeconds;
    std::printf("  %-20s lip sync ms p5 %5.0f median %5.0f p95 %5.0f, %3.0f %% of %3zu flashes within +-45 (%d seen) | "
                "%5.2f new pictures/s of the camera's %.0f (%5.1f %%) | CPU %.2f ms per camera picture\n",
                who, quantile(figures.offsetsMs, 0.05), quantile(figures.offsetsMs, 0.5),
                quantile(figures.offsetsMs, 0.95),
                figures.offsetsMs.empty() ? 0.0
                                          : 100.0 * static_cast<double>(within) / static_cast<double>(figures.offsetsMs.size()),
                figures.offsetsMs.size(), figures.flashes, figures.picturesPerSecond(), kSourcePicturesPerSecond,
                100.0 * figures.picturesPerSecond() / kSourcePicturesPerSecond,
                delivered > 0 ? 1000.0 * cpuSeconds / delivered : 0.0);
}

// A line of the studio's log and its wall time (seconds since the epoch, as the log's local time
// stamp "YYYY-MM-DD HH:MM:SS.mmm" reads).
struct LogLine {
    double wallSeconds = 0;
    std::string text;
};

inline double wallSecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Every line of every log file in `dir` that starts with a time stamp, in file order.
inline std::vector<LogLine> logLines(const std::string &dir)
{
    std::vector<LogLine> lines;
    if (!std::filesystem::exists(dir))
        return lines;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::tm parts{};
            int millis = 0;
            if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                            &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &millis) != 7)
                continue;
            parts.tm_year -= 1900;
            parts.tm_mon -= 1;
            parts.tm_isdst = -1;
            lines.push_back({static_cast<double>(std::mktime(&parts)) + millis / 1000.0, line});
        }
    }
    return lines;
}

// The encoder's repairs of the sound, in the lines `counted` lets through (all when empty).
struct SoundRepairs {
    int silences = 0; // stand-in silences over 50 ms
    double silenceMs = 0;
    int lateRuns = 0; // runs of sound let go for coming after its place
    double lateMs = 0;
    int trims = 0; // sound without time stamps trimmed

    static SoundRepairs of(const std::vector<LogLine> &lines, const std::function<bool(double wallSeconds)> &counted = {})
    {
        SoundRepairs repairs;
        for (const LogLine &line : lines) {
            if (counted && !counted(line.wallSeconds))
                continue;
            const auto number = [&](const char *after) {
                const auto at = line.text.find(after);
                return at == std::string::npos ? 0.0 : std::atof(line.text.c_str() + at + std::strlen(after));
            };
            if (line.text.find("ms of silence stood in for missing sound") != std::string::npos) {
                ++repairs.silences;
                repairs.silenceMs += number("QVEncoder: ");
            } else if (line.text.find("ms of sound let go") != std::string::npos) {
                ++repairs.lateRuns;
                repairs.lateMs += number("QVEncoder: ");
            } else if (line.text.find("waiting sound chunks let go") != std::string::npos) {
                ++repairs.trims;
            }
        }
        return repairs;
    }

    void print(const char *where) const
    {
        std::printf("%s: %d stand-in silences over 50 ms outside camera faults (%.0f ms in all; goal none), %d runs of "
                    "late sound let go (%.0f ms), %d trims of sound without time stamps\n",
                    where, silences, silenceMs, lateRuns, lateMs, trims);
    }
};

} // namespace pravelo::bench
