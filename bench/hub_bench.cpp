// The output picture's cost per 1280 x 720 frame: the hub's zoom (a 2x window cut out and scaled
// back in one pass) and the overlay compositor laying three overlays over it (a 400 x 100 RGBA
// picture with alpha, a text picture, and a 1920 x 1080 camera as a 320 x 180 picture-in-picture,
// refreshed every frame as a live camera does). Beside it ffmpeg does the same to the same raw
// frames in one filter graph (crop, scale, overlay), written to the null muxer. Prints the CPU
// milliseconds per frame of each, with ffmpeg once single-threaded and once as it chooses.
//
// Usage: pravelo_bench_hub_bench [frames]   (default 300; the inputs are 30 frames, looped)

#include "BenchPictures.h"
#include "media/compose/QVVideoCompositor.h"
#include "media/picture/QVStreamVideoScale.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

extern char **environ;

using namespace pravelo;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kPipWidth = 1920, kPipHeight = 1080, kDistinct = 30;

double cpuSeconds(const rusage &u)
{
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a program to its end; its CPU seconds, or a negative value when it failed.
double runForCpu(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuSeconds(usage);
}

std::vector<media::FrameWithBufferPtr> readFrames(const std::string &path, int width, int height)
{
    std::ifstream in(path, std::ios::binary);
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    std::vector<media::FrameWithBufferPtr> frames;
    while (in.read(reinterpret_cast<char *>(raw.data()), bytes)) {
        media::FrameWithBufferPtr frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            break;
        uint8_t *planes[4] = {};
        int strides[4] = {};
        av_image_fill_arrays(planes, strides, raw.data(), AV_PIX_FMT_YUV420P, width, height, 1);
        av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t **>(planes), strides, AV_PIX_FMT_YUV420P,
                      width, height);
        frames.push_back(std::move(frame));
    }
    return frames;
}

cv::Mat rgbaMat(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return cv::Mat(rgba.height(), rgba.width(), CV_8UC4, const_cast<uchar *>(rgba.constBits()),
                   static_cast<size_t>(rgba.bytesPerLine()))
        .clone();
}

// A 400 x 100 logo: a colour ramp whose coverage fades from opaque to transparent.
QImage logoPicture()
{
    QImage logo(400, 100, QImage::Format_ARGB32);
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            logo.setPixel(x, y, qRgba(x * 255 / 400, 80, 255 - y * 2, 255 - x * 200 / 400));
    return logo;
}


struct Composed {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
};

// The studio's road: CPU seconds for `frames` output pictures.
double studioCpu(const std::vector<media::FrameWithBufferPtr> &camera,
                 const std::vector<media::FrameWithBufferPtr> &pip, const QImage &logo, const QImage &text, int frames)
{
    media::QVVideoCompositor compositor(kWidth, kHeight, 30);
    Composed composed;
    compositor.setFrameCallback([&composed](AVFrame *frame) {
        media::freeFrameWithBuffer(frame);
        std::lock_guard lock(composed.mutex);
        ++composed.count;
        composed.cv.notify_all();
    });
    // The two still pictures, each at its place; the contexts are only read while being added.
    const auto addImage = [&compositor](int32_t uid, const QImage &image, media::QVRect rect) {
        media::QVImageOverlayContext context;
        context.setUid(uid);
        context.visible = true;
        context.image = rgbaMat(image);
        context.rect = rect;
        compositor.addImageOverlay(context);
    };
    addImage(1, logo, {40, 40, 400, 100});
    addImage(2, text, {400, 600, 480, 80});
    media::QVVideoOverlayContext pipContext;
    pipContext.setUid(3);
    pipContext.visible = true;
    pipContext.rect = {920, 500, 320, 180};
    compositor.addVideoOverlay(pipContext);
    compositor.start();

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < frames; ++i) {
        pipContext.frame.reset(av_frame_clone(pip[size_t(i) % pip.size()].get()));
        compositor.updateVideoOverlay(pipContext);
        AVFrame *zoomed = media::QVStreamVideoScale::cropScaleFrame(camera[size_t(i) % camera.size()].get(),
                                                                    cv::Rect2d(320, 180, 640, 360), kWidth, kHeight);
        compositor.pushFrame(zoomed);
        // One picture at a time, so that none is dropped from the compositor's short queue.
        std::unique_lock lock(composed.mutex);
        composed.cv.wait(lock, [&] { return composed.count > i; });
    }
    getrusage(RUSAGE_SELF, &after);
    compositor.stop();
    return cpuSeconds(after) - cpuSeconds(before);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    const std::string camera = base + "/camera.yuv", pip = base + "/pip.yuv";
    const std::string logoPng = base + "/logo.png", textPng = base + "/text.png";
    const std::string framesText = std::to_string(kDistinct);
    if (runForCpu({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-frames:v",
                   framesText, "-pix_fmt", "yuv420p", "-f", "rawvideo", camera}) < 0 ||
        runForCpu({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "mandelbrot=size=1920x1080:rate=30", "-frames:v",
                   framesText, "-pix_fmt", "yuv420p", "-f", "rawvideo", pip}) < 0) {
        std::fprintf(stderr, "ffmpeg could not make the inputs\n");
        return 1;
    }
    const QImage logo = logoPicture(), text = bench::textPicture();
    logo.save(QString::fromStdString(logoPng));
    text.save(QString::fromStdString(textPng));
    const auto cameraFrames = readFrames(camera, kWidth, kHeight);
    const auto pipFrames = readFrames(pip, kPipWidth, kPipHeight);
    if (cameraFrames.size() != kDistinct || pipFrames.size() != kDistinct) {
        std::fprintf(stderr, "the raw inputs are short\n");
        return 1;
    }

    const double studio = studioCpu(cameraFrames, pipFrames, logo, text, frames);

    // The same graph in ffmpeg: the raw inputs looped to the same number of frames.
    const std::string loops = std::to_string((frames + kDistinct - 1) / kDistinct - 1);
    const std::string graph = "[0:v]crop=640:360:320:180,scale=1280:720:flags=bilinear[z];"
                              "[3:v]scale=320:180:flags=bilinear[p];"
                              "[z][1:v]overlay=40:40:format=yuv420[a];[a][2:v]overlay=400:600:format=yuv420[b];"
                              "[b][p]overlay=920:500:format=yuv420";
    const auto ffmpegArgs = [&](bool single) {
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y"};
        if (single)
            args.insert(args.end(), {"-threads", "1", "-filter_threads", "1", "-filter_complex_threads", "1"});
        args.insert(args.end(), {"-stream_loop", loops, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1280x720",
                                 "-r", "30", "-i", camera, "-i", logoPng, "-i", textPng, "-stream_loop", loops, "-f",
                                 "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-r", "30", "-i", pip,
                                 "-filter_complex", graph, "-frames:v", std::to_string(frames), "-f", "null", "-"});
        return args;
    };
    const double ffmpegSingle = runForCpu(ffmpegArgs(true));
    const double ffmpegOwn = runForCpu(ffmpegArgs(false));
    if (ffmpegSingle < 0 || ffmpegOwn < 0) {
        std::fprintf(stderr, "ffmpeg's graph failed\n");
        return 1;
    }
    const auto perFrame = [frames](double seconds) { return seconds * 1000.0 / frames; };
    std::printf("frames: %d (1280x720 out; 2x zoom; logo 400x100 RGBA, text 480x80, 1080p camera as 320x180)\n",
                frames);
    std::printf("studio (crop+scale, compositor):   %.2f ms CPU per frame\n", perFrame(studio));
    std::printf("ffmpeg, one thread:                %.2f ms CPU per frame (studio/ffmpeg %.2f)\n",
                perFrame(ffmpegSingle), studio / ffmpegSingle);
    std::printf("ffmpeg, its own threads:           %.2f ms CPU per frame (studio/ffmpeg %.2f)\n",
                perFrame(ffmpegOwn), studio / ffmpegOwn);
    return 0;
}
