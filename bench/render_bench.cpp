// The video pane's cost: one 1280 x 720 pane shows 600 YUV420P frames at 30 frames a second
// (fed from a media thread through VideoRenderingService), on its own Xvfb with Mesa's software
// OpenGL. Prints the CPU seconds of this process and of the X server, beside what ffmpeg spends
// turning the same frames into BGRA, and the 99th percentile of renderFrame's time on the media
// thread (the time the media thread gives up per frame). A bare OpenGL pane of the same size,
// cleared at the same rate, shows what Qt's composition and the X server cost before the view
// draws anything; the difference is the view's own part (upload and the YUV program). The view
// runs on both of its paths one after the other: OpenGL, then raster (libyuv and QPainter).
// Mesa's thread count is its own: run with LP_NUM_THREADS=0 for the single-threaded figures.

#include "BenchCpu.h"
#include "support/BenchDisplay.h"
#include "output/render/MRMetalView.h"
#include "output/render/VideoRenderingService.h"
#include "support/PeerProcess.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

using namespace pravelo;
using bench::cpuSeconds;
using bench::processCpu;
using bench::selfCpu;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kDistinct = 30, kFrames = 600, kFps = 30;

// CPU seconds of this process and of the X server over one phase.
struct Usage {
    double self = 0;
    double x = 0;
    int draws = 0;
    double total() const { return self + x; }
    Usage operator-(const Usage &o) const { return {self - o.self, x - o.x, draws}; }
};

Usage usage(pid_t xServer) { return {selfCpu(), processCpu(xServer)}; }

struct Paints {
    int paints = 0;
    void clear(QOpenGLContext *context)
    {
        ++paints;
        context->functions()->glClearColor(0, 0, 0, 1);
        context->functions()->glClear(GL_COLOR_BUFFER_BIT);
    }
};

class BarePane : public QOpenGLWidget, public Paints {
protected:
    void paintGL() override { clear(context()); }
};

class BareWindow : public QOpenGLWindow, public Paints {
public:
    BareWindow() : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate) {}

protected:
    void paintGL() override { clear(context()); }
};

// Shows `shown` at the pane's size and asks for kFrames repaints at the frame rate.
template <class Update>
std::optional<Usage> clearedAtFrameRate(QApplication &app, pid_t xServer, QWidget &shown, Paints &paints,
                                        Update update)
{
    shown.resize(kWidth, kHeight);
    shown.show();
    if (!QTest::qWaitForWindowExposed(&shown))
        return std::nullopt;
    const Usage before = usage(xServer);
    const int paintsBefore = paints.paints;
    QTimer tick;
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks > kFrames)
            QCoreApplication::exit(0);
        else
            update();
    });
    tick.start(1000 / kFps);
    app.exec();
    Usage used = usage(xServer) - before;
    used.draws = paints.paints - paintsBefore;
    shown.hide();
    return used;
}

// One path's view shown at the pane's size and fed kFrames frames at the frame rate from a
// media thread, as a camera feeds it.
struct ViewRun {
    Usage used;
    std::vector<double> renderUs; // renderFrame's time on the media thread, sorted
};

std::optional<ViewRun> viewRun(QApplication &app, pid_t xServer, const std::vector<media::AVFramePtr> &frames,
                               output::RenderPath path)
{
    output::MRMetalView view(path);
    view.resize(kWidth, kHeight);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view) || !view.isSupported())
        return std::nullopt;
    const Usage before = usage(xServer);
    const int drawsBefore = view.drawsMade();
    ViewRun run;
    std::thread media([&] {
        output::VideoRenderingService service;
        const auto start = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * i / kFps));
            media::QVFFFrameItem item(frames[i % kDistinct].get());
            const auto t0 = Clock::now();
            service.renderFrame(&item, &view);
            run.renderUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        // Wakes the GUI thread's loop, which sleeps until events come (a polling loop would
        // be measured as the view's own CPU).
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    app.exec();
    media.join();
    QCoreApplication::processEvents();
    run.used = usage(xServer) - before;
    run.used.draws = view.drawsMade() - drawsBefore;
    std::sort(run.renderUs.begin(), run.renderUs.end());
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const std::string yuv = dir.path().toStdString() + "/in.yuv";
    if (pravelo::test::runWithInput({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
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

    pravelo::test::Process xvfb;
    if (!pravelo::test::startPrivateDisplay(xvfb))
        return 1;
    QApplication app(argc, argv);

    // What Qt and the X server cost for any OpenGL pane of this size, whatever it draws: an
    // OpenGL widget cleared once per frame at the same rate. The view cannot cost less.
    BarePane bare;
    const std::optional<Usage> floor = clearedAtFrameRate(app, xvfb.pid(), bare, bare, [&] { bare.update(); });
    // The same clears in a native child window, which Qt does not compose (but which no widget
    // can be drawn over): what the composition of an OpenGL widget costs.
    QWidget host;
    auto *bareWindow = new BareWindow;
    QWidget::createWindowContainer(bareWindow, &host)->resize(kWidth, kHeight);
    const std::optional<Usage> nativeFloor =
        clearedAtFrameRate(app, xvfb.pid(), host, *bareWindow, [&] { bareWindow->update(); });
    if (!floor || !nativeFloor) {
        std::fprintf(stderr, "no OpenGL window\n");
        return 1;
    }

    const std::optional<ViewRun> onOpenGL = viewRun(app, xvfb.pid(), frames, output::RenderPath::OpenGL);
    const std::optional<ViewRun> onRaster = viewRun(app, xvfb.pid(), frames, output::RenderPath::Raster);
    if (!onOpenGL || !onRaster) {
        std::fprintf(stderr, "no window for the view\n");
        return 1;
    }

    pravelo::test::Process ffmpeg;
    ffmpeg.start({"ffmpeg", "-v", "error", "-nostdin", "-stream_loop", std::to_string(kFrames / kDistinct - 1), "-f",
                  "rawvideo", "-pix_fmt", "yuv420p", "-s", "1280x720", "-i", yuv, "-vf", "format=bgra", "-f", "null",
                  "-"});
    rusage ffmpegUsage{};
    ffmpeg.wait(&ffmpegUsage);

    const double ffmpegCpu = cpuSeconds(ffmpegUsage);
    const char *threads = std::getenv("LP_NUM_THREADS");
    std::printf("frames %d at %d fps, %dx%d YUV420P, llvmpipe threads %s, load %.1f\n", kFrames, kFps, kWidth, kHeight,
                threads ? threads : "default", bench::loadAverage());
    std::printf("ffmpeg to BGRA CPU                %6.2f s\n", ffmpegCpu);
    std::printf("bare OpenGL pane: process CPU     %6.2f s, Xvfb %.2f s, %d draws\n", floor->self, floor->x,
                floor->draws);
    std::printf("bare native window: process CPU   %6.2f s, Xvfb %.2f s, %d draws\n", nativeFloor->self,
                nativeFloor->x, nativeFloor->draws);
    std::printf("ratio bare pane / ffmpeg          %6.2f\n", floor->total() / ffmpegCpu);
    std::printf("ratio bare native window / ffmpeg %6.2f\n", nativeFloor->total() / ffmpegCpu);
    const double barePerDraw = 1000 * floor->total() / std::max(floor->draws, 1);
    for (const auto &[name, run] : {std::pair{"opengl", &*onOpenGL}, std::pair{"raster", &*onRaster}}) {
        const Usage &shown = run->used;
        std::printf("%s path:\n", name);
        std::printf("  view: process CPU               %6.2f s, Xvfb %.2f s, %d draws\n", shown.self, shown.x,
                    shown.draws);
        // Per draw, so that pictures a busy machine drops (never drawn) do not flatter the view.
        const double viewPerDraw = 1000 * shown.total() / std::max(shown.draws, 1);
        std::printf("  per draw: view %.1f ms (bare OpenGL pane %.1f ms); ffmpeg %.1f ms a frame\n", viewPerDraw,
                    barePerDraw, 1000 * ffmpegCpu / kFrames);
        std::printf("  ratio view / ffmpeg             %6.2f (target at most 2)\n", shown.total() / ffmpegCpu);
        const std::vector<double> &us = run->renderUs;
        std::printf("  renderFrame on the media thread: median %.0f us, p99 %.0f us\n", us[us.size() / 2],
                    us[static_cast<size_t>(us.size() * 0.99)]);
    }
    return 0;
}
