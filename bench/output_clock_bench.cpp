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
// Beside those, for the goals of a camera stream that lasts: the receiver's restarts (the studio
// declaring its camera's stream lost; outside the camera's own breaks there should be none: a
// restart is the break's when the silence that ended the stream began in it), the
// resident memory 5 s after each camera break and each receiver restart, the share of the black
// no-camera picture in the recordings outside the camera's breaks, and the recordings' time line
// against the wall. The camera sends the sync marks (a flash and a beep at the start of every
// second), and each run of the studio is followed by a run of the ffmpeg command a user would
// chain instead (BenchJob.h's, on the same cores, the same camera, without its breaks), so that
// each run prints, side by side: lip sync per flash (5th percentile, median, 95th), new pictures
// per camera second against the camera's 30 (the seconds of the camera's breaks left out) and
// CPU per camera picture, and the studio's stand-in silences outside the camera's faults.
//
// With PRAVELO_BENCH_CAMERA_CPUS set (a list such as "4,5"), every process that pushes the
// camera's stream is moved onto those cores as soon as it starts, so that the studio can be
// pinned to its own cores (taskset) with stress-ng beside it while the camera keeps sending.
//
// Usage (Release build): pravelo_bench_output_clock_bench [minutes=2] [cameras=1|2] [runs=1]

#include "BenchCpu.h"
#include "BenchJob.h"
#include "BenchOutputs.h"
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

#include <signal.h>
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
    const pravelo::test::ProbeResult probed = pravelo::test::probe(file);
    Spans spans;
    if (probed.videoTimes.size() > 1)
        spans.videoSeconds = probed.videoTimes.back() - probed.videoTimes.front() + 1.0 / 30;
    if (probed.audioTimes.size() > 1)
        spans.soundSeconds = probed.audioTimes.back() - probed.audioTimes.front() + 1024.0 / 44100;
    spans.videoGap = pravelo::test::ProbeResult::largestGap(probed.videoTimes);
    spans.soundGap = pravelo::test::ProbeResult::largestGap(probed.audioTimes);
    return spans;
}

// The longest silence of a file that began at wall second `fileStart`, outside the wall spans
// `gone` (the camera's drops and what played out after them).
double longestSilenceOutside(const std::string &file, double fileStart, const std::vector<test::Span> &gone)
{
    const pravelo::test::RunResult run = test::runDetectors(file, "", "silencedetect=n=-50dB:d=0.05");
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

// Seconds of the black no-camera picture in a file that began at wall second `fileStart`, outside
// the wall spans `gone`. The text overlay stays on the black picture: 90 % of it dark is black.
double blackOutside(const std::string &file, double fileStart, const std::vector<test::Span> &gone)
{
    const pravelo::test::RunResult run = test::runDetectors(file, "blackdetect=d=0.1:pic_th=0.90:pix_th=0.10", "");
    double black = 0;
    for (const test::Span &span : test::detected(run.output, "black", 1e9, 0.0)) {
        const double from = fileStart + span.from, to = fileStart + std::min(span.to, 1e6);
        black += (to - from) - test::covered(gone, from, to);
    }
    return black;
}

// What one run of the studio left: its files with the wall second each began at, the camera's
// breaks, and what was sampled meanwhile.
struct StudioRun {
    std::vector<std::string> files;
    std::vector<double> cuts;      // wall seconds (since the epoch) at which each file began; then the end
    std::vector<test::Span> gone;  // wall spans of the camera's breaks and what played out after them
    std::vector<double> resumedAt; // wall seconds at which the camera's stream came back
    double startWall = 0;
    double liveWall = 0;
    double cpuSeconds = 0;
    std::vector<std::pair<double, double>> rssByWall; // (wall second, MiB), every second
    std::vector<double> sampleAt, rssMiB;             // every kSampleEverySeconds, for the slope
    int threadsDuring = 0;
};

double rssAt(const StudioRun &run, double wall)
{
    for (const auto &[at, mib] : run.rssByWall)
        if (at >= wall)
            return mib;
    return run.rssByWall.empty() ? 0 : run.rssByWall.back().second;
}

} // namespace

int main(int argc, char **argv)
{
    const double minutes = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 2.0;
    const int total = static_cast<int>(minutes * 60);
    const int cameraCount = argc > 2 && std::atoi(argv[2]) == 2 ? 2 : 1;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const int serverDownAt = std::max(20, total / 3);
    const std::vector<int> cameraCores = bench::cameraCpus();
    const camsim::SoundPacking packing = camsim::SoundPacking::SeveralFramesPerPacket;
    bench::JobProcess process;
    QGuiApplication app(argc, argv);
    if (!process.startServices())
        return 1;
    pravelo::test::NginxRtmpServer &server = process.server;

    QTemporaryDir outputs;
    bench::Studio studio(outputs.path());
    if (!studio.start([packing](camsim::ControlServer &camera) {
            camera.setPushSyncMarks(true);
            camera.setPushSoundPacking(packing);
        })) {
        std::fprintf(stderr, "the camera did not connect\n");
        return 1;
    }
    bench::pinCameraPushes(cameraCores);
    if (!QTest::qWaitFor([&] { return studio.hub->isStreaming(); }, 60'000)) {
        std::fprintf(stderr, "the camera's pictures never reached the hub\n");
        return 1;
    }
    if (cameraCount == 2) {
        if (!studio.addCamera())
            return 1;
        bench::pinCameraPushes(cameraCores);
        QTest::qWait(5000); // the second camera's sound reaches the mixer
    }
    const int threadsBefore = threadCount();
    const int filesBefore = openFiles();
    const std::string recordDir = studio.recordDir().toStdString();

    // One run of the studio's job, the world misbehaving as the head of this file says.
    const auto studioRun = [&](int run) {
        StudioRun result;
        const std::vector<std::string> before = sortedFiles(recordDir, ".mp4");
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        const double cpuBefore = bench::selfCpu();
        result.startWall = bench::wallSecondsNow();
        if (!studio.startJob(server.url("clock" + std::to_string(run)))) {
            std::fprintf(stderr, "the studio's live push did not start\n");
            return result;
        }
        result.cuts.push_back(bench::wallSecondsNow());
        for (int second = 1; second <= total; ++second) {
            QTest::qWait(std::max(0, static_cast<int>((second - since()) * 1000)));
            const double wall = bench::wallSecondsNow();
            // A break that could not end inside the run is not begun: the camera stays up for the
            // runs after it.
            if (second >= kDropFirstAt && (second - kDropFirstAt) % kDropEverySeconds == 0 &&
                second + kDropSeconds <= total) {
                studio.camera.control->stopStream();
                result.gone.push_back({wall - 0.5, wall + kDropSeconds + 3.0});
            }
            if (second > kDropFirstAt && (second - kDropFirstAt) % kDropEverySeconds == kDropSeconds) {
                studio.camera.control->resumeStream();
                result.resumedAt.push_back(wall);
            }
            bench::pinCameraPushes(cameraCores);
            if (second == serverDownAt)
                server.stop();
            if (second == serverDownAt + kServerDownSeconds && !server.start())
                std::fprintf(stderr, "nginx did not start again\n");
            if (second % kCutEverySeconds == 0 && second < total) {
                studio.manager->jobs().continueRecording();
                result.cuts.push_back(bench::wallSecondsNow());
            }
            const double mib = static_cast<double>(bench::residentKiB(::getpid())) / 1024.0;
            result.rssByWall.emplace_back(wall, mib);
            if (second % kSampleEverySeconds == 0) {
                result.sampleAt.push_back(since() / 3600.0);
                result.rssMiB.push_back(mib);
                result.threadsDuring = std::max(result.threadsDuring, threadCount());
            }
        }
        result.liveWall = since();
        result.cpuSeconds = bench::selfCpu() - cpuBefore;
        studio.stopJob();
        result.cuts.push_back(bench::wallSecondsNow());
        QTest::qWait(2000);
        for (const std::string &file : sortedFiles(recordDir, ".mp4"))
            if (std::find(before.begin(), before.end(), file) == before.end())
                result.files.push_back(file);
        return result;
    };

    // The same length of the ffmpeg command on the same camera's stream (without its breaks).
    struct PeerRun {
        std::string mp4;
        double cpuSeconds = 0;
    };
    const std::string peerDir = outputs.path().toStdString() + "/peer";
    std::filesystem::create_directories(peerDir);
    const auto peerRun = [&](int run) {
        PeerRun result;
        const std::string port = std::to_string(pravelo::test::freeUdpPortPair());
        result.mp4 = peerDir + "/out" + std::to_string(run) + ".mp4";
        pravelo::test::Process chained;
        chained.start(bench::chainedFfmpeg(port, server.url("peer" + std::to_string(run)), result.mp4),
                      peerDir + "/ffmpeg.log");
        QTest::qWait(1000);
        pravelo::test::Process push;
        push.start(bench::cameraPush(port, packing), peerDir + "/push.log");
        const double cpuBefore = bench::processCpu(chained.pid());
        for (int second = 1; second <= total; ++second) {
            QTest::qWait(1000);
            bench::pinCameraPushes(cameraCores);
        }
        result.cpuSeconds = bench::processCpu(chained.pid()) - cpuBefore;
        if (!chained.running())
            std::fprintf(stderr, "run %d: the ffmpeg command ended early\n", run + 1);
        chained.kill(SIGINT); // ffmpeg writes its trailers
        push.kill(SIGTERM);
        QTest::qWait(2000);
        return result;
    };

    // The sides take turns run by run, so that a change in the machine's load meets both alike.
    std::vector<StudioRun> studioRuns;
    std::vector<PeerRun> peerRuns;
    std::vector<double> studioLoad, peerLoad;
    for (int run = 0; run < runs; ++run) {
        studioRuns.push_back(studioRun(run));
        studioLoad.push_back(bench::loadAverage());
        peerRuns.push_back(peerRun(run));
        peerLoad.push_back(bench::loadAverage());
    }
    const int threadsAfter = threadCount();
    const int filesAfter = openFiles();
    const std::vector<bench::LogLine> log = bench::logLines((process.home.path() + "/Logs").toStdString());

    std::printf("output clock: %.1f min a run, %d run(s) a side, %d camera(s), the first dropped for %d s every %d s "
                "from %d s on, RTMP server down %d s at %d s; camera pushes on cores %s\n",
                minutes, runs, cameraCount, kDropSeconds, kDropEverySeconds, kDropFirstAt, kServerDownSeconds,
                serverDownAt, cameraCores.empty() ? "as the studio's" : std::getenv("PRAVELO_BENCH_CAMERA_CPUS"));
    for (int run = 0; run < runs; ++run) {
        const StudioRun &s = studioRuns[size_t(run)];
        const PeerRun &p = peerRuns[size_t(run)];
        std::printf("run %d (load %.1f studio, %.1f ffmpeg)\n", run + 1, studioLoad[size_t(run)],
                    peerLoad[size_t(run)]);
        // A restart is the camera's own when the silence that ended its stream began in one of the
        // camera's breaks (the decoder says how long nothing had arrived); until the restarted
        // stream is back the programme shows what the break left.
        int restarts = 0, restartsOutside = 0;
        std::vector<double> restartedAt;
        std::vector<test::Span> gone = s.gone;
        const double endWall = s.cuts.empty() ? s.startWall : s.cuts.back();
        double silentSince = 0;
        for (const bench::LogLine &line : log) {
            if (line.wallSeconds < s.startWall || line.wallSeconds > endWall)
                continue;
            if (const auto at = line.text.find("nothing has arrived from the camera for "); at != std::string::npos)
                silentSince = line.wallSeconds - std::atof(line.text.c_str() + at + 40) / 1000.0;
            if (line.text.find("the stream was lost (state") == std::string::npos)
                continue;
            ++restarts;
            restartedAt.push_back(line.wallSeconds);
            const auto own = std::find_if(gone.begin(), gone.end(), [&](const test::Span &span) {
                return silentSince >= span.from && silentSince <= span.to;
            });
            if (own == gone.end())
                ++restartsOutside;
            else
                own->to = std::max(own->to, line.wallSeconds + 3.0);
        }
        const auto inBreak = [&](double wall) { return test::covered(gone, wall, wall + 1.0) > 0; };
        double mediaSeconds = 0, wallSeconds = 0, black = 0;
        bench::OutputFigures recorded;
        for (size_t i = 0; i < s.files.size(); ++i) {
            const double fileStart = i < s.cuts.size() ? s.cuts[i] : s.cuts.back();
            const double wall = i + 1 < s.cuts.size() ? s.cuts[i + 1] - s.cuts[i] : 0;
            const Spans spans = spansOf(s.files[i]);
            mediaSeconds += spans.videoSeconds;
            wallSeconds += wall;
            black += blackOutside(s.files[i], fileStart, gone);
            std::printf("  file %zu: wall %.2f s, pictures %.2f s (%.4f), sound %.2f s (%.4f), longest picture step "
                        "%.3f s, sound step %.3f s, silence outside drops %.3f s\n",
                        i + 1, wall, spans.videoSeconds, wall > 0 ? spans.videoSeconds / wall : 0, spans.soundSeconds,
                        wall > 0 ? spans.soundSeconds / wall : 0, spans.videoGap, spans.soundGap,
                        longestSilenceOutside(s.files[i], fileStart, gone));
            recorded.add(bench::figuresOf(s.files[i], [&](int second) { return inBreak(fileStart + second); }));
        }
        double liveSeconds = 0, liveVideoGap = 0, liveSoundGap = 0;
        bench::OutputFigures live;
        const std::vector<std::string> pushes = server.recordings("clock" + std::to_string(run));
        for (const std::string &push : pushes) {
            const Spans spans = spansOf(push);
            liveSeconds += spans.videoSeconds;
            liveVideoGap = std::max(liveVideoGap, spans.videoGap);
            liveSoundGap = std::max(liveSoundGap, spans.soundGap);
            // The live files' wall start is not known to the second: their pictures count whole.
            live.add(bench::figuresOf(push));
        }
        std::printf("  live: %zu connection(s), media %.2f s of wall %.2f s (%.4f), longest picture step %.3f s, "
                    "sound step %.3f s\n",
                    pushes.size(), liveSeconds, s.liveWall, s.liveWall > 0 ? liveSeconds / s.liveWall : 0,
                    liveVideoGap, liveSoundGap);
        const double breaks = test::covered(gone, s.startWall, endWall);
        std::printf("  receiver restarts: %d, %d outside the camera's breaks (goal 0)\n", restarts, restartsOutside);
        std::printf("  black no-camera picture outside the camera's breaks: %.1f s of %.1f s (%.2f %%; goal <= 1 %%)\n",
                    black, wallSeconds - breaks, wallSeconds - breaks > 0 ? 100.0 * black / (wallSeconds - breaks) : 0);
        std::printf("  time line: recorded pictures %.1f s of wall %.1f s (%.4f; goal >= 0.99)\n", mediaSeconds,
                    wallSeconds, wallSeconds > 0 ? mediaSeconds / wallSeconds : 0);
        std::string after;
        for (const double at : s.resumedAt)
            after += " " + std::to_string(static_cast<int>(std::lround(rssAt(s, at + 5)))) + " (break)";
        for (const double at : restartedAt)
            after += " " + std::to_string(static_cast<int>(std::lround(rssAt(s, at + 5)))) + " (restart)";
        std::printf("  resident memory: %.1f -> %.1f MiB, slope %.1f MiB/h; 5 s after each stream restart (MiB):%s\n",
                    s.rssMiB.empty() ? 0 : s.rssMiB.front(), s.rssMiB.empty() ? 0 : s.rssMiB.back(),
                    slope(s.sampleAt, s.rssMiB), after.empty() ? " none" : after.c_str());
        std::printf("  lip sync and pictures (goals: median within +-20 ms, 95 %% of flashes within +-45 ms; new "
                    "pictures >= 99 %% of the camera's):\n");
        const double window = total;
        bench::printFigures("studio recording", recorded, s.cpuSeconds, window);
        bench::printFigures("studio live", live, s.cpuSeconds, window);
        bench::printFigures("ffmpeg recording", bench::figuresOf(p.mp4), p.cpuSeconds, window);
        const std::vector<std::string> peerPushes = server.recordings("peer" + std::to_string(run));
        bench::printFigures("ffmpeg live", peerPushes.empty() ? bench::OutputFigures{} : bench::figuresOf(peerPushes.back()),
                            p.cpuSeconds, window);
        bench::SoundRepairs::of(log, [&](double wall) {
            return wall >= s.startWall && wall <= endWall && test::covered(gone, wall, wall + 0.01) == 0;
        }).print("  studio's encoder");
        std::printf("  threads: %d at most during\n", s.threadsDuring);
    }
    std::printf("threads: %d before, %d after; open files: %d before, %d after\n", threadsBefore, threadsAfter,
                filesBefore, filesAfter);
    // The figures are out before anything of the teardown can go wrong.
    std::fflush(stdout);
    return 0;
}
