// The studio's whole job without a window, against the ffmpeg command a user would chain instead.
//
// The studio: one network camera (the camera peer of tools/camera-sim over TLS, its ffmpeg pushing
// FFmpeg's testsrc2 at 1280 x 720, 30 pictures a second, and 48 kHz sound over RIST in real time;
// the pictures flash white and the sound beeps in the first tenth of every second, so the outputs'
// lip sync can be read back) -> the connected-camera service -> the output hub with one text overlay -> the global
// manager's live push to nginx-RTMP on loopback and its local (fragmented MP4) recording, both at
// 720p and 30 pictures a second, as the studio encodes them.
// The peer: ffmpeg receiving the same kind of RIST stream from its own pushing ffmpeg, encoding it
// once into a tee of the same RTMP server and a fragmented MP4, with the settings the studio's
// encoder uses at 720p: x264 preset "faster", tune zerolatency, its default quality (no bit rate
// set), a keyframe every 60 pictures, the fast bilinear scaler, AAC 128 kb/s 44.1 kHz stereo. Both
// sides then do the same work per picture, so the ratio measures the studio's own overhead.
//
// Each side runs `runs` times, the two taking turns run by run: `warm-up` seconds, then a window
// of `seconds` in which its CPU (user + system) and its resident memory (sampled every 100 ms) are
// measured, with the machine's load average beside it. The studio stays connected to its camera
// (without a job) through the ffmpeg runs. The pushing ffmpeg processes are counted on neither side. Then ffprobe and framemd5 look at the last run's outputs,
// and the flashes and beeps in them give the lip sync (sound minus picture).
//
// Each run's four outputs are read back: lip sync per flash (beep start minus flash start: median,
// 5th and 95th percentile, and the share within a frame and a half), the new pictures per second
// against the camera's 30, and CPU per delivered camera picture; the studio's log adds the silence
// its encoder laid where sound was missing (no camera fault happens here, so every run of it is a
// stand-in outside one) and the sound it let go for coming after its place.
//
// With `cameras` 2 or 3, that many camera peers send alike and the studio connects them all: the
// first is the programme's, the others' sound is mixed in, and each further camera's cost shows in
// the studio's peak (the ffmpeg side keeps its one camera). With PRAVELO_BENCH_CAMERA_CPUS set (a
// list such as "2,3"), the processes that push the cameras' streams run on those cores, so the
// studio can be pinned to its own (taskset) with stress-ng beside it.
//
// Usage (Release build): pravelo_bench_studio_job_bench [seconds=60] [warm-up=15] [runs=3] [several|one]
// [cameras=1]
// The fourth argument is how every camera packs its sound: several AAC frames to a PES packet, sent
// after their pictures (FFmpeg's default, the default here), or one frame to a packet.

#include "BenchJob.h"
#include "BenchFigures.h"
#include "BenchOutputs.h"
#include "support/LipSync.h"
#include "support/FrameHashes.h"
#include "support/PeerProcess.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

using namespace pravelo;

namespace {

using bench::Studio;
using bench::Window;
using bench::cameraPush;
using bench::chainedFfmpeg;
using bench::measure;
using bench::figuresOf;
using bench::printFigures;

// The output checks of one file: size, distinct pictures a second, sound, gaps and the A/V end.
void printFidelity(const char *who, const std::string &path)
{
    if (path.empty() || !std::filesystem::exists(path)) {
        std::printf("  %-22s no file\n", who);
        return;
    }
    const pravelo::test::ProbeResult probe = pravelo::test::probe(path);
    const auto *video = probe.stream("video");
    const auto *audio = probe.stream("audio");
    const auto field = [](const std::map<std::string, std::string> *stream, const char *key) {
        return stream && stream->count(key) ? stream->at(key) : std::string("-");
    };
    std::vector<int> distinct = pravelo::test::distinctPerSecond(path);
    // The first and the last second are cut by the start and the stop.
    if (distinct.size() > 2)
        distinct = std::vector<int>(distinct.begin() + 1, distinct.end() - 1);
    const int least = distinct.empty() ? 0 : *std::min_element(distinct.begin(), distinct.end());
    const double videoEnd = probe.videoTimes.empty() ? 0 : *std::max_element(probe.videoTimes.begin(), probe.videoTimes.end());
    const double audioEnd = probe.audioTimes.empty() ? 0 : *std::max_element(probe.audioTimes.begin(), probe.audioTimes.end());
    std::printf("  %-22s %sx%s, least %d distinct pictures in a whole second, audio %s Hz %s ch, largest audio "
                "gap %.0f ms, A/V end %.0f ms\n",
                who, field(video, "width").c_str(), field(video, "height").c_str(), least,
                field(audio, "sample_rate").c_str(), field(audio, "channels").c_str(),
                1000 * pravelo::test::ProbeResult::largestGap(probe.audioTimes), 1000 * std::abs(videoEnd - audioEnd));
    const pravelo::test::LipSync sync = pravelo::test::lipSync(path);
    std::printf("  %-22s lip sync, sound minus picture (min median max): %s ms; %zu of %d flashes heard "
                "(%d beeps)\n",
                "", bench::minMedianMax(sync.offsetsMs, 0).c_str(), sync.offsetsMs.size(), sync.flashes, sync.beeps);
    std::string each;
    for (const double offset : sync.offsetsMs)
        each += " " + std::to_string(static_cast<int>(std::lround(offset)));
    std::printf("  %-22s each flash in turn (ms):%s\n", "", each.c_str());
}

std::string newestFlv(const pravelo::test::NginxRtmpServer &server, const std::string &stream)
{
    const auto files = server.recordings(stream);
    return files.empty() ? std::string() : files.back();
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int warmUp = argc > 2 ? std::max(3, std::atoi(argv[2])) : 15;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const camsim::SoundPacking packing = argc > 4 && std::string(argv[4]) == "one"
                                             ? camsim::SoundPacking::OneFramePerPacket
                                             : camsim::SoundPacking::SeveralFramesPerPacket;
    const int cameraCount = argc > 5 ? std::clamp(std::atoi(argv[5]), 1, 3) : 1;
    const std::vector<int> cameraCores = bench::cameraCpus();
    bench::JobProcess process;
    QGuiApplication app(argc, argv);
    if (!process.startServices())
        return 1;
    const pravelo::test::NginxRtmpServer &server = process.server;

    std::vector<Window> studioRuns, peerRuns;
    std::vector<double> studioLoad, peerLoad;
    std::string studioMp4, peerMp4;
    std::vector<std::string> studioMp4s, peerMp4s;
    QTemporaryDir outputs;
    // Beside, not among, the studio's recordings: the studio's newest recording is read back below.
    const std::string peerDir = outputs.path().toStdString() + "/peer";
    std::filesystem::create_directories(peerDir);
    const auto peerRun = [&](int run) {
        const std::string port = std::to_string(pravelo::test::freeUdpPortPair());
        peerMp4 = peerDir + "/out" + std::to_string(run) + ".mp4";
        peerMp4s.push_back(peerMp4);
        pravelo::test::Process chained;
        chained.start(chainedFfmpeg(port, server.url("peer" + std::to_string(run)), peerMp4),
                      peerDir + "/ffmpeg.log");
        QTest::qWait(1000);
        pravelo::test::Process push;
        push.start(cameraPush(port, packing), peerDir + "/push.log");
        bench::pinCameraPushes(cameraCores);
        QTest::qWait(warmUp * 1000);
        peerLoad.push_back(bench::loadAverage());
        const pid_t pid = chained.pid();
        peerRuns.push_back(measure(seconds, [pid] { return bench::processCpu(pid); },
                                   [pid] { return bench::residentKiB(pid); }));
        if (!chained.running())
            std::fprintf(stderr, "run %d: the ffmpeg command ended before its window did; its figures do not "
                                 "cover the whole window\n", run + 1);
        chained.kill(SIGINT); // ffmpeg writes its trailers
        push.kill(SIGTERM);
    };
    {
        Studio studio(outputs.path());
        const auto prepare = [packing](camsim::ControlServer &camera) {
            camera.setPushSyncMarks(true);
            camera.setPushSoundPacking(packing);
        };
        if (!studio.start(prepare)) {
            std::fprintf(stderr, "the camera did not connect\n");
            return 1;
        }
        while (static_cast<int>(studio.more.size()) + 1 < cameraCount) {
            if (!studio.addCamera(prepare))
                return 1;
        }
        bench::pinCameraPushes(cameraCores);
        // The sides take turns run by run (studio, ffmpeg, studio, ...), so that a change in the
        // machine's load meets both alike; the load average is printed beside each run.
        for (int run = 0; run < runs; ++run) {
            if (!studio.startJob(server.url("studio" + std::to_string(run)))) {
                std::fprintf(stderr, "the studio's live push did not start\n");
                return 1;
            }
            bench::pinCameraPushes(cameraCores);
            QTest::qWait(warmUp * 1000);
            studioLoad.push_back(bench::loadAverage());
            studioRuns.push_back(measure(seconds, bench::selfCpu, [] { return bench::residentKiB(::getpid()); }));
            studio.stopJob();
            studioMp4s.push_back(studio.lastRecording());
            QTest::qWait(1000);
            peerRun(run);
        }
        studioMp4 = studio.lastRecording();
    }

    std::vector<double> studioCpu, peerCpu, studioMem, peerMem, ratios;
    std::printf("%d s window after %d s warm-up, %d runs a side; %d x 1280x720 30 fps RIST camera (%s), live to "
                "nginx-RTMP + fragmented MP4\n",
                seconds, warmUp, runs, cameraCount,
                packing == camsim::SoundPacking::OneFramePerPacket ? "one AAC frame per PES packet"
                                                                    : "several AAC frames per PES packet, after their pictures");
    std::printf("run  studio CPU s (cores)  peak MiB  load | ffmpeg CPU s (cores)  peak MiB  load | CPU ratio\n");
    for (int run = 0; run < runs; ++run) {
        const Window &s = studioRuns[size_t(run)], &p = peerRuns[size_t(run)];
        studioCpu.push_back(s.cpu);
        peerCpu.push_back(p.cpu);
        studioMem.push_back(s.peakMiB);
        peerMem.push_back(p.peakMiB);
        ratios.push_back(p.cpu > 0 ? s.cpu / p.cpu : 0);
        std::printf("%3d  %7.1f (%4.2f)       %7.1f  %4.1f | %7.1f (%4.2f)       %7.1f  %4.1f | %5.2f\n", run + 1, s.cpu,
                    s.cpu / seconds, s.peakMiB, studioLoad[size_t(run)], p.cpu, p.cpu / seconds, p.peakMiB,
                    peerLoad[size_t(run)], ratios.back());
    }
    std::printf("%-28s %-25s %s\n", "measure (min median max)", "studio", "ffmpeg");
    std::printf("%-28s %s   %s   goal studio/ffmpeg <= 0.9: median %.2f\n", "CPU s over the window",
                bench::minMedianMax(studioCpu, 2).c_str(), bench::minMedianMax(peerCpu, 2).c_str(),
                bench::quantile(ratios, 0.5));
    std::printf("%-28s %s   %s   goal studio <= 160 MiB\n", "peak RSS MiB", bench::minMedianMax(studioMem, 2).c_str(),
                bench::minMedianMax(peerMem, 2).c_str());
    // Where the studio's peak lies: what its heap's blocks held then, and what the heap kept free.
    std::vector<double> heapInUse, heapKept;
    for (const Window &window : studioRuns) {
        heapInUse.push_back(window.heapAtPeak.inUseMiB);
        heapKept.push_back(window.heapAtPeak.keptFreeMiB);
    }
    std::printf("%-28s %s   (kept free %s)\n", "studio heap in use at peak", bench::minMedianMax(heapInUse, 2).c_str(),
                bench::minMedianMax(heapKept, 2).c_str());
    std::printf("each run's outputs (goals: lip sync median within +-20 ms, 95 %% of flashes within +-45 ms; new "
                "pictures >= 99 %% of the camera's):\n");
    for (int run = 0; run < runs; ++run) {
        std::printf(" run %d\n", run + 1);
        const double studioCpuSeconds = studioRuns[size_t(run)].cpu, peerCpuSeconds = peerRuns[size_t(run)].cpu;
        printFigures("studio recording", figuresOf(studioMp4s[size_t(run)]), studioCpuSeconds, seconds);
        printFigures("studio live", figuresOf(newestFlv(server, "studio" + std::to_string(run))), studioCpuSeconds,
                     seconds);
        printFigures("ffmpeg recording", figuresOf(peerMp4s[size_t(run)]), peerCpuSeconds, seconds);
        printFigures("ffmpeg live", figuresOf(newestFlv(server, "peer" + std::to_string(run))), peerCpuSeconds,
                     seconds);
    }
    // No camera fault happens here: every stand-in silence is one outside a fault.
    bench::SoundRepairs::of(bench::logLines((process.home.path() + "/Logs").toStdString()))
        .print("studio's encoder over all runs");
    std::printf("outputs of the last run:\n");
    printFidelity("studio recording", studioMp4);
    printFidelity("studio live (nginx)", newestFlv(server, "studio" + std::to_string(runs - 1)));
    printFidelity("ffmpeg recording", peerMp4);
    printFidelity("ffmpeg live (nginx)", newestFlv(server, "peer" + std::to_string(runs - 1)));
    return 0;
}
