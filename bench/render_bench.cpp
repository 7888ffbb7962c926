// The video pane's cost: one 1280 x 720 pane shows 600 YUV420P frames at 30 frames a second
// (fed from a media thread through VideoRenderingService), on its own Xvfb with Mesa's software
// OpenGL. Prints the CPU seconds of this process and of the X server, beside what ffmpeg spends
// turning the same frames into BGRA, and the 99th percentile of renderFrame's time on the media
// thread (the time the media thread gives up per frame).

#include "output/render/MRMetalView.h"
#include "output/render/VideoRenderingService.h"
#include "support/PeerProcess.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

using namespace pravelo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kDistinct = 30, kFrames = 600, kFps = 30;

double cpuSeconds(const rusage &u)
{
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// utime + stime of another process, from /proc.
double processCpu(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    }
    return ticks / sysconf(_SC_CLK_TCK);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const std::string yuv = dir.path().toStdString() + "/in.yuv";
    if (peer::runWithInput({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=1280x720:rate=30", "-frames:v", std::to_string(kDistinct), "-pix_fmt",
                            "yuv420p", "-f", "rawvideo", yuv},
                           "/dev/null")
            .exitCode != 0) {
        std::fprintf(stderr, "ffmpeg made no frames\n");
        return 1;
    }
    std::ifstream in(yuv, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const int frameBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, kWidth, kHeight, 1);
    std::vector<media::AVFramePtr> frames;
    for (int i = 0; i < kDistinct; ++i) {
        media::AVFramePtr frame = media::makeFrame();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        frame->color_range = AVCOL_RANGE_MPEG;
        av_frame_get_buffer(frame.get(), 0);
        uint8_t *planes[4];
        int lines[4];
        av_image_fill_arrays(planes, lines, bytes.data() + static_cast<size_t>(i) * frameBytes, AV_PIX_FMT_YUV420P,
                             kWidth, kHeight, 1);
        av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t **>(planes), lines, AV_PIX_FMT_YUV420P,
                      kWidth, kHeight);
        frames.push_back(std::move(frame));
    }

    peer::Process xvfb;
    std::string display;
    if (!xvfb.start({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten", "tcp"}, {}, true) ||
        !xvfb.readLine(display, std::chrono::seconds(30))) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    output::MRMetalView view;
    view.resize(kWidth, kHeight);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view) || !view.isSupported()) {
        std::fprintf(stderr, "no OpenGL window\n");
        return 1;
    }

    const double selfBefore = selfCpu(), xBefore = processCpu(xvfb.pid());
    std::vector<double> renderUs;
    std::atomic<bool> done{false};
    std::thread media([&] {
        output::VideoRenderingService service;
        const auto start = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * i / kFps));
            media::QVFFFrameItem item(frames[i % kDistinct].get());
            const auto t0 = Clock::now();
            service.renderFrame(&item, &view);
            renderUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    media.join();
    QCoreApplication::processEvents();
    const double selfCpuUsed = selfCpu() - selfBefore, xCpuUsed = processCpu(xvfb.pid()) - xBefore;

    peer::Process ffmpeg;
    ffmpeg.start({"ffmpeg", "-v", "error", "-nostdin", "-stream_loop", std::to_string(kFrames / kDistinct - 1), "-f",
                  "rawvideo", "-pix_fmt", "yuv420p", "-s", "1280x720", "-i", yuv, "-vf", "format=bgra", "-f", "null",
                  "-"});
    rusage ffmpegUsage{};
    ffmpeg.wait(&ffmpegUsage);

    std::sort(renderUs.begin(), renderUs.end());
    const double p99 = renderUs[static_cast<size_t>(renderUs.size() * 0.99)];
    const double ffmpegCpu = cpuSeconds(ffmpegUsage);
    std::printf("frames %d at %d fps, %dx%d YUV420P\n", kFrames, kFps, kWidth, kHeight);
    std::printf("studio process CPU  %.2f s\n", selfCpuUsed);
    std::printf("Xvfb CPU            %.2f s\n", xCpuUsed);
    std::printf("ffmpeg to BGRA CPU  %.2f s\n", ffmpegCpu);
    std::printf("ratio (process + Xvfb) / ffmpeg  %.2f (target at most 2)\n", (selfCpuUsed + xCpuUsed) / ffmpegCpu);
    std::printf("renderFrame on the media thread: median %.0f us, p99 %.0f us\n", renderUs[renderUs.size() / 2], p99);
    return 0;
}
