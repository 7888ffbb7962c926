#pragma once
// Recordings as a camera's card holds them, made by ffmpeg for tests, and what ffmpeg itself
// shows of them: the reference a thumbnail is compared with.

#include "support/PeerProcess.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pravelo::test {

// A 30 fps H.264 MP4 (1280 x 720 unless told) with the index at the front; with rotate90 its
// display matrix turns it a quarter (set by a copy: ffmpeg drops the tag when it encodes).
inline bool makeCameraRecording(const std::string &path, bool rotate90 = false, const std::string &size = "1280x720",
                                double seconds = 3)
{
    const std::string encoded = rotate90 ? path + ".upright.mp4" : path;
    const std::vector<std::string> encode{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=" + size + ":rate=30", "-t", std::to_string(seconds),
                                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                          "-movflags", "+faststart", encoded};
    if (pravelo::test::runWithInput(encode, "/dev/null", std::chrono::seconds(120)).exitCode != 0)
        return false;
    if (!rotate90)
        return true;
    const std::vector<std::string> turn{"ffmpeg", "-v", "error", "-y", "-i", encoded, "-c", "copy",
                                        "-metadata:s:v:0", "rotate=90", "-movflags", "+faststart", path};
    const bool turned = pravelo::test::runWithInput(turn, "/dev/null", std::chrono::seconds(120)).exitCode == 0;
    std::remove(encoded.c_str());
    return turned;
}

struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The frame ffmpeg shows at 1 s of source (a path or an address), turned as it turns it; empty
// when ffmpeg fails. It comes as a PAM picture, whose text header carries the size.
inline RgbaPicture ffmpegFrameAtOneSecond(const std::string &source, const std::string &scratchDir)
{
    RgbaPicture picture;
    const std::string pam = scratchDir + "/reference.pam";
    if (pravelo::test::runWithInput({"ffmpeg", "-v", "error", "-y", "-ss", "1", "-i", source, "-frames:v", "1", "-pix_fmt",
                            "rgba", "-c:v", "pam", "-f", "image2", pam},
                           "/dev/null")
            .exitCode != 0)
        return picture;
    std::ifstream in(pam, std::ios::binary);
    for (std::string line; std::getline(in, line) && line != "ENDHDR";) {
        if (line.rfind("WIDTH ", 0) == 0)
            picture.width = std::stoi(line.substr(6));
        else if (line.rfind("HEIGHT ", 0) == 0)
            picture.height = std::stoi(line.substr(7));
    }
    picture.rgba.assign(std::istreambuf_iterator<char>(in), {});
    if (picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4)
        picture = {};
    return picture;
}

// The mean red, green and blue of each quarter of a packed RGBA picture: top-left, top-right,
// bottom-left, bottom-right.
inline std::array<std::array<double, 3>, 4> quarterMeans(int width, int height, const std::vector<uint8_t> &rgba)
{
    std::array<std::array<double, 3>, 4> sums{};
    std::array<double, 4> counts{};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int quarter = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
            const uint8_t *pixel = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                sums[quarter][c] += pixel[c];
            counts[quarter] += 1;
        }
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < 3; ++c)
            sums[q][c] /= counts[q] > 0 ? counts[q] : 1;
    return sums;
}

} // namespace pravelo::test
