#pragma once
// What ffmpeg's detectors (freezedetect, blackdetect, silencedetect) find in a recorded file, as
// spans of the file's time line, for tests that ask where a recording stands still, is black or
// is silent.

#include "support/PeerProcess.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace pravelo::test {

struct Span {
    double from;
    double to;
};

// The [start, end] spans that one of ffmpeg's detectors logs ("freeze_start: 3.2" ... "freeze_end:
// 5.1"), spans closer than `join` seconds merged; a span still open at the end ends at `fileEnd`.
inline std::vector<Span> detected(const std::string &log, const std::string &name, double fileEnd, double join = 0.2)
{
    std::vector<Span> spans;
    const std::regex mark(name + "_(start|end): ?(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), mark); it != std::sregex_iterator(); ++it) {
        const double at = std::stod((*it)[2]);
        if ((*it)[1] == "start")
            spans.push_back({at, fileEnd});
        else if (!spans.empty())
            spans.back().to = at;
    }
    std::vector<Span> merged;
    for (const Span &span : spans)
        if (!merged.empty() && span.from - merged.back().to < join)
            merged.back().to = std::max(merged.back().to, span.to);
        else
            merged.push_back(span);
    return merged;
}

// Seconds of [from, to) inside the spans.
inline double covered(const std::vector<Span> &spans, double from, double to)
{
    double sum = 0;
    for (const Span &span : spans)
        sum += std::max(0.0, std::min(to, span.to) - std::max(from, span.from));
    return sum;
}

inline std::string describe(const std::vector<Span> &spans)
{
    std::ostringstream text;
    for (const Span &span : spans)
        text << "[" << span.from << ", " << span.to << "] ";
    return text.str();
}

// ffmpeg decoding `file` through these detector filters (either may be empty); its output is the
// detectors' log.
inline pravelo::test::RunResult runDetectors(const std::string &file, const std::string &videoFilters,
                                             const std::string &audioFilters)
{
    std::vector<std::string> args{"ffmpeg", "-nostats", "-i", file};
    if (!videoFilters.empty())
        args.insert(args.end(), {"-vf", videoFilters});
    else
        args.push_back("-vn");
    if (!audioFilters.empty())
        args.insert(args.end(), {"-af", audioFilters});
    args.insert(args.end(), {"-f", "null", "-"});
    return pravelo::test::runWithInput(args, "/dev/null");
}

} // namespace pravelo::test
