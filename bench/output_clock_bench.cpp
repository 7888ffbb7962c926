// The output's clock over a long run: the studio's whole job without a window (one network camera
// from the camera peer over RIST -> the output hub with one text overlay -> the global manager's
// live push to nginx-RTMP on loopback and its local recording, 720p at 30 pictures a second), for
// `minutes`, while the world misbehaves: the camera's stream drops out for 5 s every two minutes
// (at 1:00, 3:00, ...), the RTMP server is stopped for 4 s once (at a third of the run), and the
// recording is cut into a new file every two minutes as the record clock would. Run `stress-ng
// --cpu $(nproc)` beside it to see the same on a machine that cannot keep up. With `cameras` 2 a
// second camera joins, the hub mixes both cameras' sound, and the first one's drops leave the
// second one's tone in the programme.
//
// It prints, per recorded file, the seconds its pictures and its sound span against the wall
// seconds it covers, the longest step between two pictures and between two pieces of sound, and
// the longest stretch of silence (over 50 ms) outside the camera's drops (the camera's tone is
// never silent, so any such stretch is sound the studio lost);
// the same for what the RTMP server recorded of the live push against the live wall time; the
// resident memory's slope (MiB per hour, least squares over samples every 10 s), and the threads
// and open files at the start and at the end of the job.
//
// Usage (Release build): pravelo_bench_output_clock_bench [minutes=2] [cameras=1|2]

#include "BenchCpu.h"
#include "BenchJob.h"
#include "support/DetectedSpans.h"
#include "support/PeerProcess.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace pravelo;

namespace {

constexpr int kDropEverySeconds = 120;
constexpr int kDropFirstAt = 60;
constexpr int kDropSeconds = 5;
constexpr int kServerDownSeconds = 4;
constexpr int kCutEverySeconds = 120;
constexpr int kSampleEverySeconds = 10;

int threadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

int openFiles()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Least-squares slope of y over x.
double slope(const std::vector<double> &x, const std::vector<double> &y)
{
    const auto n = static_cast<double>(x.size());
    if (x.size() < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

struct Spans {
    double videoSeconds = 0;
    double soundSeconds = 0;
    double videoGap = 0;
    double soundGap = 0;
};

Spans spansOf(const std::string &file)
{
    const peer::ProbeResult probed = peer::probe(file);
    Spans spans;
    if (probed.videoTimes.size() > 1)
        spans.videoSeconds = probed.videoTimes.back() - probed.videoTimes.front() + 1.0 / 30;
    if (probed.audioTimes.size() > 1)
        spans.soundSeconds = probed.audioTimes.back() - probed.audioTimes.front() + 1024.0 / 44100;
    spans.videoGap = peer::ProbeResult::largestGap(probed.videoTimes);
    spans.soundGap = peer::ProbeResult::largestGap(probed.audioTimes);
    return spans;
}

// The longest silence of a file that began at wall second `fileStart`, outside the wall spans
// `gone` (the camera's drops and what played out after them).
double longestSilenceOutside(const std::string &file, double fileStart, const std::vector<test::Span> &gone)
{
    const peer::RunResult run = test::runDetectors(file, "", "silencedetect=n=-50dB:d=0.05");
    if (run.exitCode != 0)
        return -1;
    double longest = 0;
    for (const test::Span &silent : test::detected(run.output, "silence", 1e9, 0.0)) {
        const double from = fileStart + silent.from, to = fileStart + std::min(silent.to, 1e6);
        if (test::covered(gone, from, to) == 0)
            longest = std::max(longest, to - from);
    }
    return longest;
}

std::vector<std::string> sortedFiles(const std::string &dir, const std::string &extension)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == extension)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    const double minutes = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 2.0;
    const int total = static_cast<int>(minutes * 60);
    const int cameraCount = argc > 2 && std::atoi(argv[2]) == 2 ? 2 : 1;
    const int serverDownAt = std::max(20, total / 3);
    bench::JobProcess process;
    QGuiApplication app(argc, argv);
    if (!process.startServices())
        return 1;
    peer::NginxRtmpServer &server = process.server;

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
    if (cameraCount == 2) {
        if (!studio.addPartner())
            return 1;
        QTest::qWait(5000); // the second camera's sound reaches the mixer
    }
    const int threadsBefore = threadCount();
    const int filesBefore = openFiles();

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    if (!studio.startJob(server.url("clock"))) {
        std::fprintf(stderr, "the studio's live push did not start\n");
        return 1;
    }
    std::vector<double> cuts{since()}; // wall seconds at which each file began
    std::vector<double> sampleAt, rssMiB;
    std::vector<test::Span> gone; // wall spans of the camera's drops and what played out after them
    int threadsDuring = 0;
    for (int second = 1; second <= total; ++second) {
        QTest::qWait(std::max(0, static_cast<int>((second - since()) * 1000)));
        if (second >= kDropFirstAt && (second - kDropFirstAt) % kDropEverySeconds == 0) {
            studio.camera.control->stopStream();
            gone.push_back({since() - 0.5, since() + kDropSeconds + 3.0});
        }
        if (second > kDropFirstAt && (second - kDropFirstAt) % kDropEverySeconds == kDropSeconds)
            studio.camera.control->resumeStream();
        if (second == serverDownAt)
            server.stop();
        if (second == serverDownAt + kServerDownSeconds && !server.start())
            std::fprintf(stderr, "nginx did not start again\n");
        if (second % kCutEverySeconds == 0 && second < total) {
            studio.manager->jobs().continueRecording();
            cuts.push_back(since());
        }
        if (second % kSampleEverySeconds == 0) {
            sampleAt.push_back(since() / 3600.0);
            rssMiB.push_back(static_cast<double>(bench::residentKiB(::getpid())) / 1024.0);
            threadsDuring = std::max(threadsDuring, threadCount());
        }
    }
    const double liveWall = since();
    studio.stopJob();
    cuts.push_back(since());
    QTest::qWait(2000);
    const int threadsAfter = threadCount();
    const int filesAfter = openFiles();

    std::printf("output clock: %.1f min, %d camera(s), the first dropped for %d s every %d s from %d s on, RTMP "
                "server down %d s at %d s, load %.1f\n",
                minutes, cameraCount, kDropSeconds, kDropEverySeconds, kDropFirstAt, kServerDownSeconds, serverDownAt,
                bench::loadAverage());
    const std::vector<std::string> files = sortedFiles(studio.recordDir().toStdString(), ".mp4");
    for (size_t i = 0; i < files.size(); ++i) {
        const double wall = i + 1 < cuts.size() ? cuts[i + 1] - cuts[i] : 0;
        const Spans spans = spansOf(files[i]);
        std::printf("  file %zu: wall %.2f s, pictures %.2f s (%.4f), sound %.2f s (%.4f), longest picture step "
                    "%.3f s, sound step %.3f s, silence outside drops %.3f s\n",
                    i + 1, wall, spans.videoSeconds, wall > 0 ? spans.videoSeconds / wall : 0, spans.soundSeconds,
                    wall > 0 ? spans.soundSeconds / wall : 0, spans.videoGap, spans.soundGap,
                    i < cuts.size() ? longestSilenceOutside(files[i], cuts[i], gone) : -1.0);
    }
    double liveSeconds = 0, liveVideoGap = 0, liveSoundGap = 0;
    const std::vector<std::string> pushes = server.recordings("clock");
    for (const std::string &push : pushes) {
        const Spans spans = spansOf(push);
        liveSeconds += spans.videoSeconds;
        liveVideoGap = std::max(liveVideoGap, spans.videoGap);
        liveSoundGap = std::max(liveSoundGap, spans.soundGap);
    }
    std::printf("  live: %zu connection(s), media %.2f s of wall %.2f s (%.4f), longest picture step %.3f s, "
                "sound step %.3f s\n",
                pushes.size(), liveSeconds, liveWall, liveSeconds / liveWall, liveVideoGap, liveSoundGap);
    std::printf("  resident memory: %.1f -> %.1f MiB, slope %.1f MiB/h\n", rssMiB.empty() ? 0 : rssMiB.front(),
                rssMiB.empty() ? 0 : rssMiB.back(), slope(sampleAt, rssMiB));
    std::printf("  threads: %d before, %d at most during, %d after; open files: %d before, %d after\n", threadsBefore,
                threadsDuring, threadsAfter, filesBefore, filesAfter);
    // The figures are out before anything of the teardown can go wrong.
    std::fflush(stdout);
    return 0;
}
