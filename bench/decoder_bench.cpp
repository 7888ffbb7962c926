// CPU cost of pulling a camera stream: the stream transporter (pull decoder, audio conversion to
// 44.1 kHz stereo 16-bit, frame items for the delegate) receives and decodes 20 s of a 1280x720
// 30 fps H.264 + 48 kHz AAC MPEG-TS over RIST, while `ffmpeg -i rist://... -f null -` receives
// and decodes the same stream, sent once to both by an FFmpeg tee. Our CPU time comes from
// getrusage of this process (the decoder's threads; the main thread only waits), FFmpeg's from
// wait4 of its process.
//
// Usage: pravelo_bench_decoder_bench [seconds]   (default 20)

#include "media/pull/QVStreamTransporter.h"

#include "support/RistTestSender.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

using namespace pravelo::media;

namespace {

// User and system time together: 1 s 700000 us of user time and 0 s 500000 us of system time give
// 1 + 1200000 / 1e6 = 2.2 s.
double cpuSeconds(const struct rusage &usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// RUSAGE_SELF covers all threads of this process, finished ones too, but not child processes, so
// the two ffmpeg processes stay out of our figure.
double selfCpuSeconds()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// Tallies what the transporter delivers. The mutex is needed because main polls spanSeconds()
// while frames are still arriving.
class Counter : public QVStreamTransporterDelegate {
public:
    void transporterReceivedVideoFrame(QVStreamTransporter *, std::shared_ptr<QVFFFrameItem> item) override
    {
        const double ms = item->pts();
        std::lock_guard lock(mutex);
        // Only the first picture sets the start of the span; each later one moves its end.
        if (pictures++ == 0)
            firstMs = ms;
        lastMs = ms;
    }
    void transporterReceivedAudioFrame(QVStreamTransporter *, std::shared_ptr<QVFFFrameItem> item) override
    {
        std::lock_guard lock(mutex);
        // An item without a frame adds nothing. nb_samples counts per channel, so stereo is not
        // counted twice.
        samples += item->frame() ? item->frame()->nb_samples : 0;
    }
    // Stream time between the first and last picture, not a count of pictures: at 30 fps, 20 s
    // need 601 pictures. Fewer than two pictures have no span and give 0.
    double spanSeconds()
    {
        std::lock_guard lock(mutex);
        return pictures > 1 ? (lastMs - firstMs) / 1000.0 : 0.0;
    }

    std::mutex mutex;
    long pictures = 0;
    long samples = 0;
    double firstMs = 0, lastMs = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int ourPort = pravelo::test::freeUdpPortPair();
    int theirPort = pravelo::test::freeUdpPortPair();
    while (theirPort == ourPort)
        theirPort = pravelo::test::freeUdpPortPair();
    if (ourPort == 0 || theirPort == 0) {
        std::fprintf(stderr, "no free UDP ports\n");
        return 1;
    }
    const std::string secondsText = std::to_string(static_cast<int>(seconds));

    // Started before the camera so that it is already there when the push begins. Its own -t ends
    // it after the asked length.
    pravelo::test::Process reference;
    if (!reference.start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                          "rist://@127.0.0.1:" + std::to_string(theirPort), "-t", secondsText, "-f", "null", "-"},
                         pravelo::test::childLogPath("bench-reference"))) {
        std::fprintf(stderr, "cannot start the reference ffmpeg\n");
        return 1;
    }
    // Sends for 15 s longer than asked, so neither receiver runs out of stream while it is still
    // finding its start. -re holds ffmpeg to real time, and the tee encodes once for both outputs.
    pravelo::test::Process camera;
    const std::string outputs = "[f=mpegts]rist://127.0.0.1:" + std::to_string(ourPort) +
                                "|[f=mpegts]rist://127.0.0.1:" + std::to_string(theirPort);
    if (!camera.start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                       "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000",
                       "-t", std::to_string(static_cast<int>(seconds) + 15), "-map", "0:v", "-map", "1:a", "-c:v",
                       "libx264", "-g", "30", "-c:a", "aac", "-f", "tee", outputs},
                      pravelo::test::childLogPath("bench-camera"))) {
        std::fprintf(stderr, "cannot start the camera\n");
        return 1;
    }

    auto counter = std::make_shared<Counter>();
    const auto wallStart = std::chrono::steady_clock::now();
    // Read before the transporter exists, so opening the stream counts for us as it does for
    // ffmpeg, whose whole process is measured.
    const double cpuStart = selfCpuSeconds();
    double cpuEnd = 0;
    {
        QVStreamTransporter transporter("rist://@127.0.0.1:" + std::to_string(ourPort), counter);
        if (!transporter.start()) {
            std::fprintf(stderr, "the transporter could not open the stream\n%s\n", camera.log().c_str());
            return 1;
        }
        // Ends the wait if pictures stop coming: with 20 s asked, at most 40 s after the start.
        const auto limit = wallStart + std::chrono::duration<double>(seconds + 20);
        while (counter->spanSeconds() < seconds && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Stopping comes before the second CPU reading, so the cost of shutting down is included.
        transporter.stop();
        cpuEnd = selfCpuSeconds();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    struct rusage theirUsage {};
    // The reference must finish before the camera is killed, or its stream would be cut short and
    // its CPU time too low.
    const int status = reference.wait(&theirUsage);
    camera.kill();
    // With an error code argument, remove() does not throw when a log cannot be deleted.
    std::error_code ignored;
    std::filesystem::remove(reference.logPath(), ignored);
    std::filesystem::remove(camera.logPath(), ignored);
    const double ours = cpuEnd - cpuStart;
    const double theirs = cpuSeconds(theirUsage);

    std::printf("stream seconds decoded: %.2f (pictures %ld, 44.1 kHz samples %ld), wall %.1f s\n",
                counter->spanSeconds(), counter->pictures, counter->samples, wall);
    std::printf("transporter CPU: %.3f s\n", ours);
    // Prints -1 when a signal ended ffmpeg, as there is no exit status then.
    std::printf("ffmpeg -f null CPU: %.3f s (exit status %d)\n", theirs, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("ratio: %.3f (target <= 1.1)\n", theirs > 0 ? ours / theirs : 0.0);
    return 0;
}
