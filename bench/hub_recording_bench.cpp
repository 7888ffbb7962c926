// Distinct pictures per second of a studio recording: a 1280 x 720 camera at 30 pictures a second
// (FFmpeg's testsrc2, every picture different, released in real time, with a 1 kHz tone) through
// the output hub and the overlay compositor into the global manager's 1280 x 720 recording, for
// 60 seconds (or the seconds given). Prints the distinct pictures of each whole second (by MD5,
// ffmpeg's framemd5), their least and mean, and the CPU seconds of this process.
//
// Usage: pravelo_bench_hub_recording_bench [seconds]

#include "support/HubRig.h"
#include "output/material/MaterialService.h"
#include "support/MaterialTestSupport.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv(pravelo::platform::AppPaths::kHomeEnv, home.path().toUtf8());
    pravelo::log::LogConfig config;
    config.directory = (home.path() + "/Logs").toStdString();
    pravelo::log::init(config);
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 60;

    std::vector<int> counts;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    {
        pravelo::test::TestDatabase database("hub-recording-bench");
        pravelo::output::MaterialService materials{database.manager()};
        pravelo::test::HubRig rig("testsrc2=size=1280x720:rate=30", &materials, 1280, 720);
        rig.manager.jobs().startRecording();
        if (!QTest::qWaitFor([&] { return rig.encoded.load() >= seconds * 30; }, (seconds * 3 + 30) * 1000)) {
            std::fprintf(stderr, "the hub handed on only %d pictures\n", rig.encoded.load());
            return 1;
        }
        rig.cameras.set({}, nullptr);
        rig.hub->deviceRemove(rig.camera.get());
        rig.manager.jobs().stopLocalRecording();
        const auto files = pravelo::test::recordings(rig.folder);
        if (files.size() != 1) {
            std::fprintf(stderr, "no recording\n");
            return 1;
        }
        counts = pravelo::test::distinctPerSecond(files[0]);
    }
    getrusage(RUSAGE_SELF, &after);
    if (counts.size() < 3) {
        std::fprintf(stderr, "the recording is too short\n");
        return 1;
    }
    // The first and the last second are cut by the start and the stop.
    const std::vector<int> whole(counts.begin() + 1, counts.end() - 1);
    std::printf("distinct pictures per whole second (%zu seconds):", whole.size());
    for (const int count : whole)
        std::printf(" %d", count);
    const double cpu = after.ru_utime.tv_sec + after.ru_stime.tv_sec - before.ru_utime.tv_sec -
                       before.ru_stime.tv_sec + (after.ru_utime.tv_usec + after.ru_stime.tv_usec -
                                                 before.ru_utime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    std::printf("\nleast %d, mean %.2f; CPU %.1f s for %d s of recording\n", *std::min_element(whole.begin(), whole.end()),
                std::accumulate(whole.begin(), whole.end(), 0.0) / double(whole.size()), cpu, seconds);
    pravelo::log::shutdown();
    return 0;
}
