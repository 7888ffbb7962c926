// Whether memory comes back after each stream: the studio's whole job without a window (one or
// more network cameras from the camera peer over RIST -> the output hub with one text overlay ->
// the global manager's live push to nginx-RTMP on loopback and its local recording, 720p at 30
// pictures a second), through two phases:
//
// 1. `restarts` stream restarts: the first camera's stream vanishes (its pushing ffmpeg killed, as
//    when a camera drops out), the studio declares it lost and starts its receiver and decoder
//    anew, and the camera sends again; each restart ends once 90 new pictures have arrived.
// 2. `cycles` live + recording cycles: the job runs `job-seconds`, stops, and the studio rests 2 s.
//
// It prints the resident memory after each restart and each cycle (with the allocator's view of
// the heap: blocks in use and memory kept free), the growth from the first to the last of each
// phase against the goal (under 10 MiB), and the peaks: of the whole run, and of the cycles (the
// job's peak). Run it with `cameras` 2 to read what a further camera adds.
//
// Usage (Release build): pravelo_bench_stream_memory_bench [restarts=20] [cycles=20] [cameras=1] [job-seconds=10]

#include "BenchCpu.h"
#include "BenchJob.h"
#include "devices/QVDeviceEntity.h"

#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace pravelo;

namespace {

constexpr double kGoalGrowthMiB = 10.0;
constexpr int kPicturesAfterRestart = 90;

// Counts the pictures a camera delivers (the entity's worker calls it).
class PictureCounter : public devices::QVDeviceEntityDelegate {
public:
    void receivedVideoFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override { ++pictures; }
    void receivedAudioFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override {}
    std::atomic<long> pictures{0};
};

double residentMiB() { return static_cast<double>(bench::residentKiB(::getpid())) / 1024.0; }

struct Sample {
    double rssMiB = 0;
    bench::Heap heap;
};

Sample sampleNow() { return {residentMiB(), bench::heapNow()}; }

void printSample(const char *what, int index, const Sample &sample)
{
    std::printf("  %s %2d: RSS %6.1f MiB | heap in use %6.1f MiB, kept free %6.1f MiB, mapped %5.1f MiB\n", what,
                index, sample.rssMiB, sample.heap.inUseMiB, sample.heap.keptFreeMiB, sample.heap.mappedMiB);
    std::fflush(stdout);
}

void printGrowth(const char *phase, const std::vector<Sample> &samples)
{
    if (samples.empty())
        return;
    const auto [least, most] = std::minmax_element(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) {
        return a.rssMiB < b.rssMiB;
    });
    const double growth = samples.back().rssMiB - samples.front().rssMiB;
    std::printf("%s: RSS %.1f MiB after the first, %.1f MiB after the last (%+.1f MiB; goal within %.0f MiB: %s), "
                "range %.1f .. %.1f MiB\n",
                phase, samples.front().rssMiB, samples.back().rssMiB, growth, kGoalGrowthMiB,
                growth <= kGoalGrowthMiB ? "met" : "NOT met", least->rssMiB, most->rssMiB);
}

} // namespace

int main(int argc, char **argv)
{
    const int restarts = argc > 1 ? std::max(0, std::atoi(argv[1])) : 20;
    const int cycles = argc > 2 ? std::max(0, std::atoi(argv[2])) : 20;
    const int cameraCount = argc > 3 && std::atoi(argv[3]) == 2 ? 2 : 1;
    const int jobSeconds = argc > 4 ? std::max(3, std::atoi(argv[4])) : 10;
    bench::JobProcess process;
    QGuiApplication app(argc, argv);
    if (!process.startServices())
        return 1;

    QTemporaryDir outputs;
    bench::Studio studio(outputs.path());
    if (!studio.start()) {
        std::fprintf(stderr, "the camera did not connect\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return studio.hub->isStreaming(); }, 60'000)) {
        std::fprintf(stderr, "the camera's pictures never reached the hub\n");
        return 1;
    }
    if (cameraCount == 2 && !studio.addCamera())
        return 1;
    const devices::EntityPtr first = studio.cameras->connectedDevices().front();
    const auto counter = std::make_shared<PictureCounter>();
    first->setDelegate(counter);
    QTest::qWait(3000);

    double peakMiB = residentMiB();
    Sample jobPeak; // the heap as it was at the job's peak
    bool inJob = false;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double now = residentMiB();
        peakMiB = std::max(peakMiB, now);
        if (inJob && now > jobPeak.rssMiB)
            jobPeak = sampleNow();
    });
    sampler.start(100);

    std::printf("stream memory: %d camera(s) at 1280x720 30 fps over RIST; %d stream restarts, then %d live + "
                "recording cycles of %d s (720p30 to nginx-RTMP and MP4), load %.1f\n",
                cameraCount, restarts, cycles, jobSeconds, bench::loadAverage());
    printSample("before", 0, sampleNow());

    std::vector<Sample> afterRestart;
    for (int restart = 1; restart <= restarts; ++restart) {
        studio.camera.control->stopStream();
        // The studio declares the stream lost and starts a new receiver (a restart counted).
        if (!QTest::qWaitFor([&] { return first->connectTimes() > 0; }, 60'000)) {
            std::fprintf(stderr, "restart %d: the studio never declared the stream lost\n", restart);
            return 1;
        }
        studio.camera.control->resumeStream();
        const long before = counter->pictures.load();
        if (!QTest::qWaitFor([&] { return counter->pictures.load() >= before + kPicturesAfterRestart; }, 90'000)) {
            std::fprintf(stderr, "restart %d: the camera's pictures did not come back\n", restart);
            return 1;
        }
        QTest::qWait(1000);
        afterRestart.push_back(sampleNow());
        printSample("restart", restart, afterRestart.back());
    }

    std::vector<Sample> afterCycle;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        inJob = true;
        if (!studio.startJob(process.server.url("memory"))) {
            std::fprintf(stderr, "cycle %d: the studio's live push did not start\n", cycle);
            return 1;
        }
        QTest::qWait(jobSeconds * 1000);
        studio.stopJob();
        inJob = false;
        QTest::qWait(2000);
        afterCycle.push_back(sampleNow());
        printSample("cycle", cycle, afterCycle.back());
    }
    sampler.stop();

    printGrowth("stream restarts", afterRestart);
    printGrowth("live + recording cycles", afterCycle);
    std::printf("peak RSS: %.1f MiB over the whole run, %.1f MiB while a job ran (goal with one camera <= 160 MiB, "
                "each further camera <= 30 MiB more); at the job's peak the heap held %.1f MiB in use, %.1f MiB "
                "kept free\n",
                peakMiB, jobPeak.rssMiB, jobPeak.heap.inUseMiB, jobPeak.heap.keptFreeMiB);
    // The figures are out before anything of the teardown can go wrong.
    std::fflush(stdout);
    first->removeDelegate(counter);
    return 0;
}
