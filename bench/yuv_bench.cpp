// Times the picture operations that run once per composed frame, and the face detector, on one
// core: a 2x zoom (crop and scale in one pass), a masked overlay, one detection on a 1280x720
// photo, against a plain libyuv scale of the same size as the reference.
//
// Usage: pravelo_bench [runs]   (build it without sanitizers, in Release)

#include "media/ffmpeg/AVPtr.h"
#include "media/picture/QVFaceDetector.h"
#include "media/picture/QVStreamVideoScale.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <sched.h>

#include <libyuv/scale.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace pravelo::media;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The first frame of an image file (PNG, JPEG) as 8-bit BGR, decoded by FFmpeg.
cv::Mat readPhoto(const char *path)
{
    // Stays null until avformat_open_input succeeds, and a path that can't be opened returns an
    // empty Mat, the failure signal main tests for.
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0)
        return {};
    cv::Mat bgr;
    const AVCodec *codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    AVPacketPtr packet = makePacket();
    AVFramePtr frame = makeFrame();
    // Each step runs only if the ones before it succeeded, so a failure anywhere skips the
    // conversion and leaves bgr empty. The second avcodec_send_packet passes null to start
    // draining: a decoder that holds pictures back then hands over the single one it has.
    if (codec && decoder && avcodec_parameters_to_context(decoder, format->streams[0]->codecpar) >= 0
        && avcodec_open2(decoder, codec, nullptr) >= 0 && av_read_frame(format, packet.get()) >= 0
        && avcodec_send_packet(decoder, packet.get()) >= 0 && avcodec_send_packet(decoder, nullptr) >= 0
        && avcodec_receive_frame(decoder, frame.get()) >= 0) {
        // cvtColor gives bgr pixels of its own, so the result stays valid after the frame is freed
        // on return.
        const cv::Mat bgra = avframeToBgraMat(frame.get());
        if (!bgra.empty())
            cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    }
    // Reached on success and failure alike. Both calls take the address of the pointer, and
    // avcodec_free_context accepts one that is still null.
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return bgr;
}

// Median milliseconds of `runs` calls, after a few unmeasured ones.
double medianMs(int runs, const std::function<void()> &work)
{
    // Three untimed calls let caches fill and first-use set-up finish, so that cost stays out of
    // the samples.
    for (int i = 0; i < 3; ++i)
        work();
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // nth_element puts just the middle value in its sorted place, which is cheaper than a full
    // sort. For 300 runs that is index 150, the upper of the two middle values, not their average.
    // `runs` must be at least 1, or there would be no element to read; both callers' counts are
    // clamped to that.
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[static_cast<size_t>(runs / 2)];
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for text that isn't a number, so "abc" means 1 run, as do zero and negative
    // counts. No argument means 300.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;

    // One core, one OpenCV thread.
    cpu_set_t one;
    CPU_ZERO(&one);
    // sched_getcpu returns -1 on failure, and core 0 is used then. A failed pin only prints a
    // warning and the measurements still run, though the thread may then move between cores.
    const int cpu = std::max(sched_getcpu(), 0);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0)
        std::fprintf(stderr, "could not pin to cpu %d\n", cpu);
    cv::setNumThreads(1);

    const cv::Mat photo = readPhoto(PRAVELO_TEST_ASTRONAUT);
    if (photo.empty()) {
        std::fprintf(stderr, "cannot read %s\n", PRAVELO_TEST_ASTRONAUT);
        return 1;
    }
    cv::Mat photoWide;
    // Stretches the photo to 16:9 without keeping its proportions.
    cv::resize(photo, photoWide, {kWidth, kHeight}, 0, 0, cv::INTER_LINEAR);
    FrameWithBufferPtr picture(matToI420Frame(photoWide));
    // The middle quarter of the picture: 640x360 at (320, 180). All four numbers are even, so the
    // half-size chroma planes are cut at whole samples, 320x180 at (160, 90).
    FrameWithBufferPtr window(cropI420Frame(picture.get(), kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2));
    FrameWithBufferPtr overlay(matToI420FrameScaled(photo, kWidth / 2, kHeight / 2));
    FrameWithBufferPtr canvas(copyAVFrame(picture.get()));
    // Serves as the ready-made destination of the reference scale, so that measurement includes no
    // allocation, while the crop cases below make and free a frame on each run.
    FrameWithBufferPtr scaled(scaleI420Frame(picture.get(), kWidth, kHeight));
    // Everything the timed lambdas dereference is checked here once, which keeps the checks out of
    // the measured work.
    if (!picture || !window || !overlay || !canvas || !scaled || !faceDetectorAvailable()) {
        std::fprintf(stderr, "set-up failed (pictures or face model)\n");
        return 1;
    }
    // One byte per overlay pixel, rows packed without padding: 640 x 360 = 230400 bytes.
    std::vector<uint8_t> mask(static_cast<size_t>(overlay->width) * overlay->height);
    // The remainder is the column, so the rows are alike: column 0 gives 0, column 320 gives 320 *
    // 255 / 640 = 127, and column 639 gives 254.
    for (size_t i = 0; i < mask.size(); ++i) // a soft horizontal ramp
        mask[i] = static_cast<uint8_t>((i % static_cast<size_t>(overlay->width)) * 255 / overlay->width);

    const double plain = medianMs(runs, [&] {
        libyuv::I420Scale(window->data[0], window->linesize[0], window->data[1], window->linesize[1], window->data[2],
                          window->linesize[2], window->width, window->height, scaled->data[0], scaled->linesize[0],
                          scaled->data[1], scaled->linesize[1], scaled->data[2], scaled->linesize[2], kWidth, kHeight,
                          libyuv::kFilterLinear);
    });
    // Takes the same 640x360 area as `window`, so its time can be set against the reference.
    // Freeing the result inside the lambda keeps memory flat over hundreds of runs.
    const double onePass = medianMs(runs, [&] {
        freeFrameWithBuffer(
            cropScaleI420Frame(picture.get(), kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2, kWidth, kHeight));
    });
    const double twoPass = medianMs(runs, [&] {
        FrameWithBufferPtr crop(cropI420Frame(picture.get(), kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2));
        freeFrameWithBuffer(scaleI420Frame(crop.get(), kWidth, kHeight));
    });
    // The overlay spans (320, 180) to (960, 540), inside the canvas. Runs blend onto what the
    // previous run left there, which is fine since only the time is used.
    const double masked = medianMs(runs, [&] {
        overlayI420Frame(canvas.get(), overlay.get(), kWidth / 4, kHeight / 4, mask, 1.0f);
    });
    QVFaceDetectResult faces;
    // Detection gets a fifth of the runs: 300 gives 60. Counts below 5 would divide to 0, hence
    // the floor of 1 that medianMs needs.
    const int faceRuns = std::max(1, runs / 5);
    const double detect = medianMs(faceRuns, [&] {
        cv::Mat image = photoWide; // shares pixels; detection does not write when drawFlags is 0
        detectFacesCNN(faceDetectionResultBuffer(), image, faces, 0);
    });
    // Copied now because the later detections write into the same `faces`.
    const int faceCount = faces.count;
    cv::Mat empty(kHeight, kWidth, CV_8UC3, cv::Scalar(128, 128, 128));
    const double detectNone = medianMs(faceRuns, [&] {
        detectFacesCNN(faceDetectionResultBuffer(), empty, faces, 0);
    });

    // What the face tracker feeds the detector on every output cycle: a 120-pixel-wide copy.
    cv::Mat trackerCopy;
    // The height is cut to a whole number: 120 * 720 / 1280 = 67. INTER_AREA averages the source
    // pixels, which suits a shrink of this size.
    cv::resize(photoWide, trackerCopy, {120, 120 * kHeight / kWidth}, 0, 0, cv::INTER_AREA);
    const double detectTracker = medianMs(faceRuns, [&] {
        cv::Mat image = trackerCopy;
        detectFacesCNN(faceDetectionResultBuffer(), image, faces, 0);
    });

    std::printf("1280x720 YUV420P, cpu %d, 1 OpenCV thread, median of %d runs (%d for detection)\n\n", cpu, runs,
                faceRuns);
    std::printf("%-52s %9s\n", "operation", "ms/frame");
    std::printf("%-52s %9.3f\n", "I420Scale 640x360 -> 1280x720 (reference)", plain);
    std::printf("%-52s %9.3f\n", "crop+scale, 2x zoom window, one pass", onePass);
    std::printf("%-52s %9.3f\n", "crop then scale, two passes", twoPass);
    std::printf("%-52s %9.3f\n", "masked overlay of 640x360", masked);
    std::printf("%-52s %9.3f\n", "face detection, astronaut 1280x720 (faces found)", detect);
    std::printf("%-52s %9.3f\n", "face detection, blank 1280x720 (with tile pass)", detectNone);
    std::printf("%-52s %9.3f\n", "face detection, tracker's 120x67 copy", detectTracker);
    // The numerator includes allocating and freeing the output frame; the denominator is the bare
    // scale.
    std::printf("\ncrop+scale / plain scale: %.2f (target <= 1.2)\n", onePass / plain);
    std::printf("faces found in the astronaut picture: %d\n", faceCount);
    return 0;
}
