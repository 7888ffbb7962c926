#pragma once
// What a recording's pictures are, read back with ffmpeg: how many distinct pictures each whole
// second holds (by their MD5, ffmpeg's framemd5).

#include "support/PeerProcess.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pravelo::test {

// Distinct pictures in each whole second of a recording, by their MD5 (ffmpeg's framemd5).
inline std::vector<int> distinctPerSecond(const std::string &path)
{
    const std::string out = runOutput({"ffmpeg", "-v", "error", "-i", path, "-an", "-f", "framemd5", "-"});
    std::map<int, std::set<std::string>> seconds;
    double tb = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#tb 0: ", 0) == 0) {
            const auto slash = line.find('/');
            tb = std::stod(line.substr(7, slash - 7)) / std::stod(line.substr(slash + 1));
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() < 6)
            continue;
        seconds[static_cast<int>(std::stod(fields[2]) * tb)].insert(fields[5]);
    }
    std::vector<int> counts;
    for (const auto &[second, hashes] : seconds)
        counts.push_back(static_cast<int>(hashes.size()));
    return counts;
}

} // namespace pravelo::test
