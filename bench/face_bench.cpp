// Face tracking's cost on one core: the time of one analysis of each kind (the 120-pixel copy,
// the window around a known face, one tile of the sweep) on 720p and 1080p pictures, and the CPU
// time tracking takes per second of 30 fps video (the hub's search paced by a simulated clock)
// with a small face, a large face and no face, as a share of one core, and the share of the
// analyses that found the face. Then tracking on the wall clock as the studio runs it, on the
// cores the bench was started on: a "media thread" offers a picture every 1/30 s to the
// face-analysis worker, whose reports come back to this thread's event loop and move a 2x crop
// (CropFollower, sampled at every picture) after the face, which jumps back and forth by 0.1 of
// the width every 2 s. It prints the analyses a second, the share that found the face, how long
// an offer held the media thread (on the wall clock, and its own CPU time), the crop's lag after
// a jump (until it is within 1 % of the width of its target: from the jump, and from the first
// report after it) and the largest step of the crop between two pictures, per 1/30 s. It does so
// on a quiet machine and then beside `stress-ng --cpu N --taskset <its cores>` (N: as many as the
// bench was given), which it starts itself when stress-ng is installed: a busy studio. Run it under
// `taskset -c 2,3`.
//
// Usage: pravelo_bench_face_bench [runs]   (build it without sanitizers, in Release)

#include "output/hub/CropFollower.h"
#include "output/hub/FaceAnalysisWorker.h"
#include "BenchCpu.h"
#include "support/FaceScenes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <opencv2/core/utility.hpp>

using namespace pravelo::test;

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

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Following {
    double analysesPerSecond = 0;
    double foundShare = 0;
    std::vector<double> offerMs; // wall clock, with the time the system gave other threads
    double offerCpuMs = 0;       // the longest, in this thread's CPU time
    std::vector<double> lagFromJump;   // seconds, one per jump
    std::vector<double> lagFromReport; // seconds, one per jump
    double largestStep = 0;            // parts of the width, between two pictures
};

// Tracking as the studio runs it for `seconds`: the face at `parts[0]` of the width, jumping to
// the other part every kJumpSeconds.
Following follow(double facePart, const double (&parts)[2], int seconds)
{
    constexpr int kWidth = 1280, kHeight = 720;
    constexpr double kJumpSeconds = 2.0;
    const Scene scenes[2] = {scene(astronaut(), kWidth, kHeight, facePart, parts[0], 0.5),
                             scene(astronaut(), kWidth, kHeight, facePart, parts[1], 0.5)};
    struct Shared {
        std::mutex mutex;
        pravelo::output::CropFollower follower{kWidth};
        bool placed = false;
        int faces = 0;
        double lastReport = 0; // seconds
    } shared;
    QObject owner;
    pravelo::output::FaceAnalysisWorker worker(&owner, [&shared](const pravelo::output::FaceAnalysisWorker::Report &r) {
        if (r.face.isEmpty())
            return;
        const QRectF window = pravelo::output::QVFaceDetectionHelper::drawFaceRectangle(
            int(r.face.x()), int(r.face.y()), int(r.face.width()), int(r.face.height()), r.picture.width() / 2.0,
            r.picture.height() / 2.0, r.picture.width(), r.picture.height());
        const double now = steadySeconds();
        std::lock_guard lock(shared.mutex);
        if (!shared.placed)
            shared.follower.place(window, now);
        shared.placed = true;
        shared.follower.setTarget(window, now);
        ++shared.faces;
        shared.lastReport = now;
    });

    Following out;
    QEventLoop loop;
    std::thread media([&] {
        const double start = steadySeconds();
        double due = start;
        int place = 0;
        double jumpedAt = start;
        double reportAfterJump = -1;
        bool reached = true;
        QRectF before;
        double beforeAt = start;
        int offered = 0;
        bool first = true;
        while (steadySeconds() - start < seconds) {
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(due))));
            const double now = steadySeconds();
            const int wanted = int((now - start) / kJumpSeconds) % 2;
            if (wanted != place) {
                if (!reached) { // the last jump was never caught up with: counts as its whole stretch
                    out.lagFromJump.push_back(now - jumpedAt);
                    out.lagFromReport.push_back(reportAfterJump >= 0 ? now - reportAfterJump : now - jumpedAt);
                }
                place = wanted;
                jumpedAt = now;
                reportAfterJump = -1;
                reached = false;
            }
            const double offerStart = steadySeconds();
            const double offerCpu = threadCpuMs();
            worker.offer(scenes[place].frame.get());
            if (offered++ > 0) { // the first one starts the worker's thread
                out.offerMs.push_back((steadySeconds() - offerStart) * 1e3);
                out.offerCpuMs = std::max(out.offerCpuMs, threadCpuMs() - offerCpu);
            }
            QRectF crop, target;
            {
                std::lock_guard lock(shared.mutex);
                if (!shared.placed) {
                    due += 1.0 / 30;
                    continue;
                }
                crop = shared.follower.advance(now);
                target = shared.follower.target();
                if (reportAfterJump < 0 && shared.lastReport > jumpedAt)
                    reportAfterJump = shared.lastReport;
            }
            // A step per 1/30 s: a picture this thread was late for shows that much later a moment.
            const double frames = std::max(1.0, (now - beforeAt) * 30);
            if (!first)
                out.largestStep = std::max({out.largestStep, std::abs(crop.x() - before.x()) / kWidth / frames,
                                            std::abs(crop.y() - before.y()) / kWidth / frames});
            first = false;
            before = crop;
            beforeAt = now;
            // The first stretch starts from wherever the first report put the crop: not a jump. The
            // target is the newest report's window, so the lag counts once a report of the jump came.
            if (!reached && jumpedAt > start && reportAfterJump >= 0 &&
                std::abs(crop.x() - target.x()) <= 0.01 * kWidth && std::abs(crop.y() - target.y()) <= 0.01 * kWidth) {
                reached = true;
                out.lagFromJump.push_back(now - jumpedAt);
                out.lagFromReport.push_back(now - reportAfterJump);
            }
            due = std::max(due + 1.0 / 30, steadySeconds() - 1.0 / 30);
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    media.join();
    const int analyses = worker.analyses();
    worker.end();
    out.analysesPerSecond = analyses / double(seconds);
    out.foundShare = double(shared.faces) / std::max(1, analyses);
    return out;
}

// `stress-ng --cpu <count of cores> --taskset <cores>` on the cores of `cores`, running until it
// is stopped; not started (false) when stress-ng is not installed.
bool startStress(QProcess &stress, const cpu_set_t &cores)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
    if (program.isEmpty())
        return false;
    QStringList list;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &cores))
            list << QString::number(c);
    stress.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    stress.setStandardOutputFile(QProcess::nullDevice());
    stress.start(program, {QStringLiteral("--cpu"), QString::number(list.size()), QStringLiteral("--taskset"),
                           list.join(QLatin1Char(','))});
    if (!stress.waitForStarted(5000))
        return false;
    std::this_thread::sleep_for(std::chrono::seconds(1)); // its workers running
    return true;
}

void stopStress(QProcess &stress)
{
    stress.terminate();
    if (!stress.waitForFinished(5000)) {
        stress.kill();
        stress.waitForFinished(5000);
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    cv::setNumThreads(1);
    cpu_set_t given;
    sched_getaffinity(0, sizeof(given), &given);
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

    // The studio's own threads: back on every core the bench was given.
    sched_setaffinity(0, sizeof(given), &given);
    std::printf("\nfollowing on the wall clock, %d cores, 1280x720 at 30 fps, 2x crop, 20 s, the face jumping "
                "0.1 of the width every 2 s\n",
                CPU_COUNT(&given));
    std::printf("%-34s %6s %6s %15s %8s %13s %15s %9s\n", "face", "an./s", "found", "offer ms", "cpu ms",
                "lag from jump", "lag from report", "max step");
    const auto followRows = [](const char *machine) {
        for (const double part : {0.05, 0.2}) {
            const double places[2] = {0.45, 0.55};
            const Following f = follow(part, places, 20);
            const std::string name = std::to_string(part).substr(0, 4) + " of the width, " + machine;
            const auto worst = [](const std::vector<double> &v) {
                return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
            };
            std::printf("%-34s %6.1f %5.0f%% %7.3f/%7.3f %8.3f %6.2f/%.2f s %8.2f/%.2f s %8.2f%%\n", name.c_str(),
                        f.analysesPerSecond, 100.0 * f.foundShare, median(f.offerMs), worst(f.offerMs),
                        f.offerCpuMs, median(f.lagFromJump), worst(f.lagFromJump), median(f.lagFromReport),
                        worst(f.lagFromReport), 100.0 * f.largestStep);
        }
    };
    std::printf("(load average %.1f)\n", pravelo::bench::loadAverage());
    followRows("quiet");
    QProcess stress;
    if (startStress(stress, given)) {
        followRows("stress-ng");
        std::printf("(beside stress-ng --cpu %d on the same cores; load average %.1f)\n", CPU_COUNT(&given),
                    pravelo::bench::loadAverage());
        stopStress(stress);
    } else {
        std::printf("(stress-ng is not installed: no figures for a busy machine)\n");
    }
    std::printf("(offers and lags: median/longest, an offer's cpu: the longest; lags until the crop is within\n"
                " 1 %% of the width of its target; steps per 1/30 s, parts of the width)\n");
    return 0;
}
