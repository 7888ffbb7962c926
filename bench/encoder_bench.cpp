// CPU cost of the live encoder beside the ffmpeg command line doing the same job, in one run:
// 600 generated 1280 x 720 pictures at 30 fps with a 44100 Hz stereo tone, H.264 ("faster",
// "zerolatency", GOP 60) and AAC 128 kbit/s into FLV. ffmpeg reads the same input from a y4m and a
// wav file; its CPU comes from wait4's resource usage. The encoder is fed in real time, as it is in
// the studio, and its CPU is the process's over the run. Also the compositor's CPU per picture.

#include "media/push/QVEncoder.h"
#include "media/compose/QVVideoCompositor.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

using namespace pravelo::media;

namespace fs = std::filesystem;

namespace {

// 600 pictures at 30 fps make 20 s. Only 60 different ones are made and shown ten times over,
// which keeps about 83 MB in memory instead of 829 MB.
constexpr int kWidth = 1280, kHeight = 720, kFps = 30, kFrames = 600, kDistinct = 60, kRate = 44100;

double cpuSeconds(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Covers every thread of the process, so work an encoder or compositor does on threads of its own
// is counted too.
double processCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// Picture i of the cycle: moving gradients with some texture, so x264 has real work.
std::vector<uint8_t> makePicture(int index)
{
    // Planar 4:2:0: 921600 bytes of luma, then two chroma planes of 230400 bytes each, 1382400 in
    // all.
    std::vector<uint8_t> yuv(kWidth * kHeight * 3 / 2);
    // Seeded from the index, so each picture has its own texture and is the same on every run.
    uint32_t state = 12345u + static_cast<uint32_t>(index);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The product is meant to wrap at 32 bits; that is well defined for unsigned values.
            state = state * 1664525u + 1013904223u;
            // % binds before +, so the XOR pattern gives 0 to 199 and the top three bits of
            // `state` add 0 to 7, keeping luma within 16 to 222. For x = 10, y = 5, index = 1 the
            // pattern is 13 ^ 6 = 11, and the result 27 plus the texture.
            yuv[y * kWidth + x] = static_cast<uint8_t>(16 + ((x + 3 * index) ^ (y + index)) % 200 + (state >> 29));
        }
    uint8_t *u = yuv.data() + kWidth * kHeight, *v = u + kWidth * kHeight / 4;
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            // y * kWidth / 2 is evaluated from the left and gives y * 640, the start of a chroma
            // row.
            u[y * kWidth / 2 + x] = static_cast<uint8_t>(90 + (x + index) % 80);
            v[y * kWidth / 2 + x] = static_cast<uint8_t>(100 + (y + 2 * index) % 60);
        }
    return yuv;
}

// Takes the sample's place in the whole tone, so pieces made one after another join without a jump
// in phase. The peak of 9000 fits 16 bits.
int16_t toneSample(int64_t i) { return static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440.0 * double(i) / kRate)); }

// Writes the input ffmpeg reads from the same pictures and tone the encoder is fed. Both streams
// close on return, so the files are complete before ffmpeg opens them.
void writeInputs(const fs::path &dir, const std::vector<std::vector<uint8_t>> &pictures)
{
    std::ofstream y4m(dir / "in.y4m", std::ios::binary);
    y4m << "YUV4MPEG2 W" << kWidth << " H" << kHeight << " F" << kFps << ":1 Ip A1:1 C420jpeg\n";
    for (int i = 0; i < kFrames; ++i) {
        y4m << "FRAME\n";
        const auto &p = pictures[i % kDistinct];
        y4m.write(reinterpret_cast<const char *>(p.data()), static_cast<std::streamsize>(p.size()));
    }
    // 600 * 44100 / 30 = 882000 samples per channel, exactly as long as the pictures.
    const int64_t samples = int64_t{kFrames} * kRate / kFps;
    std::ofstream wav(dir / "in.wav", std::ios::binary);
    // Writes the bytes in the machine's own order. WAV fields are little-endian, so this needs a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { wav.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.write(reinterpret_cast<const char *>(&v), 2); };
    const auto dataBytes = static_cast<uint32_t>(samples * 4);
    wav << "RIFF";
    // The RIFF size counts all that follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for
    // the data header, then the samples.
    u32(36 + dataBytes);
    wav << "WAVEfmt ";
    // The format chunk: 16 bytes long, PCM, 2 channels, the rate, 176400 bytes a second, 4 bytes
    // per sample pair, 16 bits per sample.
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    wav << "data";
    u32(dataBytes);
    for (int64_t i = 0; i < samples; ++i) {
        const int16_t s = toneSample(i);
        wav.write(reinterpret_cast<const char *>(&s), 2);
        wav.write(reinterpret_cast<const char *>(&s), 2);
    }
}

// Runs ffmpeg to its end and returns the CPU time of that child alone. A failed run is reported on
// stderr, but its time is still returned.
double ffmpegCpu(const fs::path &dir)
{
    const std::vector<std::string> argv = {
        "ffmpeg", "-v", "error", "-y", "-f", "yuv4mpegpipe", "-i", (dir / "in.y4m").string(), "-i",
        (dir / "in.wav").string(), "-c:v", "libx264", "-preset", "faster", "-tune", "zerolatency", "-g", "60",
        "-pix_fmt", "yuv420p", "-flags", "+global_header", "-c:a", "aac", "-b:a", "128000", "-ar", "44100", "-ac",
        "2", "-f", "flv", (dir / "ffmpeg.flv").string()};
    // These pointers lead into the strings of `argv`, which must outlive the call to execvp. The
    // list has to end with a null pointer.
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(args[0], args.data());
        // Reached only if execvp fails. _exit leaves without flushing the stdio buffers copied
        // from the parent or running its exit handlers.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "ffmpeg failed (%d)\n", status);
    return cpuSeconds(usage);
}

// Copies the picture into a new frame with its own buffer, so the same source picture can be used
// again in later cycles.
AVFrame *wrapPicture(const std::vector<uint8_t> &yuv, int64_t pts)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    // Format and size must be set before this call, which works out the planes from them.
    av_frame_get_buffer(frame, 0);
    const uint8_t *src[4] = {yuv.data(), yuv.data() + kWidth * kHeight, yuv.data() + kWidth * kHeight * 5 / 4, nullptr};
    const int lines[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    // Copies row by row, because the frame's rows may be padded beyond the picture's width.
    av_image_copy(frame->data, frame->linesize, src, lines, AV_PIX_FMT_YUV420P, kWidth, kHeight);
    frame->pts = pts;
    return frame;
}

AVFrame *toneFrame(int64_t start, int samples)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = kRate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, 2);
    av_frame_get_buffer(frame, 0);
    auto *out = reinterpret_cast<int16_t *>(frame->data[0]);
    // Packed 16-bit stereo keeps both channels in data[0], left and right in turn; both get the
    // same sample.
    for (int i = 0; i < samples; ++i)
        out[2 * i] = out[2 * i + 1] = toneSample(start + i);
    return frame;
}

// Stays all zero when the encoder does not start; main then prints 0 for the ratio per packet.
struct EncoderRun {
    double cpu = 0;
    int64_t videoPackets = 0;
};

EncoderRun encoderCpu(const fs::path &dir, const std::vector<std::vector<uint8_t>> &pictures)
{
    QVEncoder encoder;
    QVEncoderParamContext params;
    params.inWidth = kWidth;
    params.inHeight = kHeight;
    params.fps = kFps;
    params.resolution = 2; // 1280 x 720, "faster": the live preset for 720p
    // Atomic, so the callback may count from another thread than the one that reads the total.
    std::atomic<int64_t> videoPackets{0};
    encoder.setPacketCallback([&](const AVPacket *p) {
        if (p->stream_index == 0)
            ++videoPackets;
    });
    if (!encoder.init((dir / "encoder.flv").string(), params, QVEncoder::kOutputPush) || !encoder.start()) {
        std::fprintf(stderr, "encoder did not start\n");
        return {};
    }
    const double before = processCpu();
    const auto begin = std::chrono::steady_clock::now();
    int64_t samplesFed = 0;
    for (int i = 0; i < kFrames; ++i) {
        // Each wake-up is reckoned from the start, not from the previous one, so delays do not add
        // up: picture 30 is due 1 s after `begin`.
        std::this_thread::sleep_until(begin + std::chrono::microseconds(int64_t{i} * 1'000'000 / kFps));
        // Copying the picture and making the tone fall inside the measured time, much as ffmpeg's
        // figure includes reading its input files.
        encoder.enqueueVideoFrame(wrapPicture(pictures[i % kDistinct], i));
        // The total of samples due by the end of picture i; feeding the difference keeps rounding
        // from building up. At these rates each picture brings 1470 samples.
        const int64_t due = int64_t{i + 1} * kRate / kFps;
        encoder.enqueueAudioFrame(toneFrame(samplesFed, static_cast<int>(due - samplesFed)));
        samplesFed = due;
    }
    // Stopped before the CPU time is read, so the work of finishing the output counts.
    encoder.stop();
    return {processCpu() - before, videoPackets.load()};
}

// Mean CPU seconds per picture, with one picture in the compositor at a time: each push waits for
// its result before the next.
double compositorCpuPerFrame(const std::vector<std::vector<uint8_t>> &pictures, bool withOverlay)
{
    QVVideoCompositor compositor(kWidth, kHeight, kFps);
    std::mutex mutex;
    std::condition_variable cv;
    int done = 0;
    // Frees the finished picture, then counts it under the mutex. It uses locals of this function
    // by reference, so no callback may still run when the function returns.
    compositor.setFrameCallback([&](AVFrame *frame) {
        pravelo::media::freeFrameWithBuffer(frame);
        std::lock_guard lock(mutex);
        ++done;
        cv.notify_all();
    });
    if (withOverlay) {
        QVImageOverlayContext context; // a lower third: 800 x 120, half transparent
        context.setUid(1);
        context.visible = true;
        // Centres the 800-pixel strip, (1280 - 800) / 2 = 240; its lower edge is at 560 + 120 =
        // 680, inside the picture.
        context.rect = {240, 560, 0, 0};
        context.image = cv::Mat(120, 800, CV_8UC4, cv::Scalar(240, 200, 40, 128));
        compositor.addImageOverlay(context);
    }
    compositor.start();
    // All inputs are copied before the first CPU reading, so only composing is measured.
    std::vector<AVFrame *> inputs;
    for (int i = 0; i < kFrames; ++i)
        inputs.push_back(wrapPicture(pictures[i % kDistinct], i));
    const double before = processCpu();
    for (int i = 0; i < kFrames; ++i) {
        compositor.pushFrame(inputs[i]);
        std::unique_lock lock(mutex);
        // Relies on one finished picture per push. The condition is checked under the lock, so a
        // result that arrives before the wait is not missed.
        cv.wait(lock, [&] { return done == i + 1; });
    }
    const double cpu = processCpu() - before;
    compositor.stop();
    return cpu / kFrames;
}

} // namespace

int main()
{
    av_log_set_level(AV_LOG_ERROR);
    // The process id keeps runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("pravelo-encoder-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < kDistinct; ++i)
        pictures.push_back(makePicture(i));
    writeInputs(dir, pictures);

    // The two encodes run one after the other, so they do not compete for the processor.
    const double ffmpeg = ffmpegCpu(dir);
    const EncoderRun ours = encoderCpu(dir, pictures);
    std::printf("encode 600 x 1280x720 @30 + AAC -> FLV (x264 faster, zerolatency, GOP 60; AAC 128k)\n");
    std::printf("  ffmpeg command line : %.2f s CPU\n", ffmpeg);
    std::printf("  QVEncoder           : %.2f s CPU (%lld video packets, fed in real time)\n", ours.cpu,
                static_cast<long long>(ours.videoPackets));
    // The second ratio allows for a packet count other than 600: 10 s for 500 packets against
    // ffmpeg's 12 s for 600 is 0.83 x overall but 1.00 x per packet.
    std::printf("  ratio               : %.2f x ffmpeg (per video packet: %.2f x)\n", ours.cpu / ffmpeg,
                ours.videoPackets ? (ours.cpu / double(ours.videoPackets)) / (ffmpeg / kFrames) : 0.0);
    std::printf("compositor, 1280x720, CPU per picture: %.3f ms plain, %.3f ms with an 800x120 overlay\n",
                compositorCpuPerFrame(pictures, false) * 1000, compositorCpuPerFrame(pictures, true) * 1000);
    // Deletes the inputs and both FLV files; the raw video alone is about 829 MB.
    fs::remove_all(dir);
    return 0;
}
