// Face tracking's cost on one core: the time of one analysis of each kind (the 120-pixel copy,
// the window around a known face, one tile of the sweep) on 720p and 1080p pictures, and the CPU
// time tracking takes per second of 30 fps video (the hub's search paced by a simulated clock)
// with a small face, a large face and no face, as a share of one core, and the share of the
// analyses that found the face. Then the same search on the wall clock, pictures coming at 30 a
// second in real time as on the hub's media thread: the analyses a second it reaches on this
// machine as loaded as it is (run it beside `stress-ng --cpu 2 --taskset 0,1` under
// `taskset -c 0,1` to see a busy studio).
//
// Usage: pravelo_bench_face_bench [runs]   (build it without sanitizers, in Release)

#include "support/FaceScenes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <opencv2/core/utility.hpp>

using namespace facetest;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Median CPU milliseconds of `runs` calls, after two unmeasured ones.
double medianMs(int runs, const std::function<void()> &work)
{
    work();
    work();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = threadCpuMs();
        work();
        ms.push_back(threadCpuMs() - start);
    }
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[static_cast<size_t>(runs / 2)];
}

// CPU milliseconds per second of video that the search takes on `seconds` of 30 fps pictures.
// Counts the analyses and those that found a face.
double trackingMsPerSecond(const AVFrame *frame, int seconds, int *analyses, int *found)
{
    FaceTrackingSearch search;
    auto now = FaceTrackingSearch::Clock::time_point(std::chrono::seconds(1));
    *analyses = *found = 0;
    const double start = threadCpuMs();
    for (int i = 0; i < seconds * 30; ++i) {
        const FaceTrackingSearch::Outcome outcome = search.search(frame, now);
        *analyses += outcome.analysed ? 1 : 0;
        *found += outcome.face.isEmpty() ? 0 : 1;
        now += std::chrono::microseconds(33333);
    }
    return (threadCpuMs() - start) / seconds;
}

// The search on the wall clock for `seconds`, one picture every 1/30 s as long as the analyses
// leave time (a late picture comes at once, as from a queue that never holds more than one).
void realTime(const AVFrame *frame, int seconds, int *analyses, int *found)
{
    using Clock = FaceTrackingSearch::Clock;
    FaceTrackingSearch search;
    *analyses = *found = 0;
    const auto start = Clock::now();
    auto due = start;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        std::this_thread::sleep_until(due);
        const FaceTrackingSearch::Outcome outcome = search.search(frame, Clock::now());
        *analyses += outcome.analysed ? 1 : 0;
        *found += outcome.analysed && !outcome.face.isEmpty() ? 1 : 0;
        due = std::max(due + std::chrono::microseconds(33333), Clock::now() - std::chrono::microseconds(33333));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    cv::setNumThreads(1);
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = std::max(sched_getcpu(), 0);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof(one), &one);

    if (astronaut().face.isEmpty() || !pravelo::media::faceDetectorAvailable()) {
        std::fprintf(stderr, "set-up failed (photo or face model)\n");
        return 1;
    }
    std::printf("face tracking, cpu %d, 1 OpenCV thread, CPU time, median of %d runs\n\n", cpu, runs);
    std::printf("%-56s %9s\n", "analysis", "ms");
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        const Scene small = scene(astronaut(), size.width(), size.height(), 0.05, 0.5, 0.5);
        const std::string at = std::to_string(size.height()) + "p";
        pravelo::output::QVFaceDetectionHelper helper;
        const double coarse = medianMs(runs, [&] { helper.faceDectectWithFrame(small.frame.get()); });
        const QRect window = FaceTrackingSearch::windowAround(small.face, size);
        const double near = medianMs(runs, [&] { FaceTrackingSearch::findIn(small.frame.get(), window); });
        const QRect tile = FaceTrackingSearch::tiles(size.width(), size.height()).front();
        const double one = medianMs(runs, [&] { FaceTrackingSearch::findIn(small.frame.get(), tile); });
        std::printf("%-56s %9.3f\n", (at + ", the 120-pixel copy").c_str(), coarse);
        std::printf("%-56s %9.3f\n", (at + ", window around a face of 0.05 of the width").c_str(), near);
        std::printf("%-56s %9.3f\n", (at + ", one tile of the sweep").c_str(), one);
    }

    std::printf("\n%-46s %9s %9s %6s %6s\n", "tracking, 1280x720 at 30 fps, 20 s", "ms/s", "% core", "an./s",
                "found");
    constexpr int kSeconds = 20;
    struct Row {
        const char *name;
        double part, cx;
    };
    for (const Row &row : {Row{"face of 0.05 of the width", 0.05, 0.5}, Row{"face of 0.2 of the width", 0.2, 0.5},
                           Row{"no face", 0.2, 3.0}}) {
        const Scene s = scene(astronaut(), 1280, 720, row.part, row.cx, 0.5);
        int analyses = 0, found = 0;
        const double ms = trackingMsPerSecond(s.frame.get(), kSeconds, &analyses, &found);
        std::printf("%-46s %9.2f %9.2f %6.1f %5.0f%%\n", row.name, ms, ms / 10.0, analyses / double(kSeconds),
                    100.0 * found / std::max(1, analyses));
    }

    std::printf("\n%-46s %9s %6s\n", "wall clock, 1280x720 at 30 fps, 10 s", "an./s", "found");
    for (const double part : {0.05, 0.2}) {
        const Scene s = scene(astronaut(), 1280, 720, part, 0.5, 0.5);
        int analyses = 0, found = 0;
        realTime(s.frame.get(), 10, &analyses, &found);
        const std::string name = "face of " + std::to_string(part).substr(0, 4) + " of the width";
        std::printf("%-46s %9.1f %5.0f%%\n", name.c_str(), analyses / 10.0, 100.0 * found / std::max(1, analyses));
    }
    return 0;
}
