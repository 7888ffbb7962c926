// The virtual camera's per-picture work against ffmpeg doing the same: 300 pictures of 1280 x 720
// BGRA (testsrc2), each mirrored left to right and converted to YU12 into the one reused buffer,
// beside `ffmpeg -f rawvideo -pix_fmt bgra -s 1280x720 -i in.raw -vf hflip,format=yuv420p -f null -`
// on the same file in the same run. Both read the pictures from the file; CPU time is compared
// (ours: this process's CPU clock over the loop; ffmpeg's: its user + system time).
// Target: at most 1.2x ffmpeg's CPU.
//
// Usage: pravelo_bench_virtualcamera_bench   (build it without sanitizers, in Release)

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "output/virtualcamera/VirtualCameraPixelBuffer.h"
#include "support/PeerProcess.h"

using pravelo::output::VirtualCameraImage;
using pravelo::output::VirtualCameraPixelBuffer;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPictures = 300;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double seconds(const timeval &t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs a command to its end; its CPU seconds (user + system), or a negative number on failure.
double runCpuSeconds(const std::vector<std::string> &argv)
{
    pravelo::test::Process process;
    if (!process.start(argv))
        return -1;
    rusage usage {};
    const int status = process.wait(&usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main()
{
    char folder[] = "/tmp/pravelo-vcam-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string raw = std::string(folder) + "/in.raw";
    if (runCpuSeconds({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-frames:v",
                       std::to_string(kPictures), "-f", "rawvideo", "-pix_fmt", "bgra", "-y", raw})
        < 0) {
        std::fprintf(stderr, "ffmpeg could not make the pictures\n");
        return 1;
    }

    auto buffer = VirtualCameraPixelBuffer::create(kWidth, kHeight);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::ifstream in(raw, std::ios::binary);
    const double start = processCpuSeconds();
    int converted = 0;
    while (in.read(reinterpret_cast<char *>(picture.data()), static_cast<std::streamsize>(picture.size()))) {
        const VirtualCameraImage image{picture.data(), kWidth, kHeight, kWidth * 4, true};
        converted += buffer->draw(image) ? 1 : 0;
    }
    const double ours = processCpuSeconds() - start;

    const double theirs = runCpuSeconds({"ffmpeg", "-v", "error", "-threads", "1", "-filter_threads", "1", "-f",
                                         "rawvideo", "-pix_fmt", "bgra", "-s", "1280x720", "-i", raw, "-vf",
                                         "hflip,format=yuv420p", "-f", "null", "-"});
    std::remove(raw.c_str());
    std::remove(folder);
    if (converted != kPictures || theirs <= 0) {
        std::fprintf(stderr, "converted %d of %d pictures; ffmpeg %s\n", converted, kPictures,
                     theirs <= 0 ? "failed" : "ran");
        return 1;
    }
    const double ratio = ours / theirs;
    std::printf("mirror + BGRA->YU12, %d pictures 1280x720: ours %.3f s CPU (%.2f ms each), ffmpeg %.3f s CPU "
                "(%.2f ms each): %.2fx ffmpeg (target <= 1.2x) %s\n",
                kPictures, ours, ours * 1000 / kPictures, theirs, theirs * 1000 / kPictures, ratio,
                ratio <= 1.2 ? "met" : "MISSED");
    return 0;
}
