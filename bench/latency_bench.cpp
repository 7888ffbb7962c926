// The studio's glass-to-glass latency: from the moment a picture leaves the camera's sensor to the
// moment a viewer of the live stream has decoded it.
//
// A thread of this program plays the sensor: it writes 1280 x 720 raw pictures, 30 a second by
// its clock, into a FIFO the camera peer (tools/camera-sim) encodes from, each carrying the time
// it was written (milliseconds of the monotonic clock) as a code of black and white blocks in the
// top left, where the text overlay is not. The studio receives the camera over RIST, composes its
// output with one text overlay and pushes it live to nginx-RTMP on loopback while recording. A
// reader (ffmpeg pulling the live stream with its buffers off, writing the code's corner as raw
// grey pictures into a pipe) hands each picture back here, where its code is read and compared
// with the clock. Only a picture's first showing counts: an output that repeats a picture shows
// an older one, not a slower one.
//
// Two routes without the studio set what is not the studio's: the same camera pushing straight to
// nginx (the camera's encoder, the server and the reader), and the camera pushing over RIST to an
// ffmpeg that forwards to nginx through a librist receiver asking for the same buffer as the
// studio's (what the RIST receive buffer adds, measured rather than assumed).
//
// Inside the studio the same code is read where the hub's pacer releases a picture and where the
// composed picture goes to the encoders, and the pictures waiting in the pacer are counted: where
// the time goes.
//
// Each route runs `warm-up` seconds, then a window of `seconds` whose pictures are counted. The
// ffmpeg and studio logs stay in the temporary home when PRAVELO_KEEP_TEST_LOGS is set.
//
// Usage (Release build): pravelo_bench_latency_bench [seconds=30] [warm-up=10]

#include "BenchJob.h"
#include "BenchFigures.h"
#include "camera-sim/StreamPusher.h"
#include "media/pull/QVDecoder.h"
#include "support/PeerProcess.h"

#include <QGuiApplication>
#include <QTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace pravelo;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kOrigin = Clock::now();

double nowMs() { return std::chrono::duration<double, std::milli>(Clock::now() - kOrigin).count(); }

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;

// A 32-bit value as blocks of 40 x 40 pixels, 16 to a row: two rows for the value, two for its
// complement, so a picture whose code the encoders damaged reads as no value rather than a wrong one.
class BlockCode {
public:
    static constexpr int kBlock = 40;
    static constexpr int kColumns = 16;
    static constexpr int kWidth = kBlock * kColumns;
    static constexpr int kHeight = kBlock * 4;

    // Into a luma plane (video levels: 16 black, 235 white).
    static void draw(uint8_t *luma, int stride, uint32_t value)
    {
        const uint64_t bits = value | (uint64_t(~value) << 32);
        for (int bit = 0; bit < 64; ++bit) {
            const uint8_t level = (bits >> bit) & 1 ? 235 : 16;
            const int x = (bit % kColumns) * kBlock, y = (bit / kColumns) * kBlock;
            for (int row = 0; row < kBlock; ++row)
                std::fill_n(luma + (y + row) * stride + x, kBlock, level);
        }
    }

    // From the top left of a picture: `pixels` its first brightness value, `stride` bytes a row,
    // `step` bytes a pixel (1 for a luma plane or grey, 4 for the green of packed RGB). Each block
    // is judged by the middle of it, away from the edges the encoders smear.
    static std::optional<uint32_t> read(const uint8_t *pixels, int stride, int step)
    {
        uint64_t bits = 0;
        for (int bit = 0; bit < 64; ++bit) {
            const int x = (bit % kColumns) * kBlock + kBlock / 4, y = (bit / kColumns) * kBlock + kBlock / 4;
            int sum = 0;
            for (int row = 0; row < kBlock / 2; ++row)
                for (int col = 0; col < kBlock / 2; ++col)
                    sum += pixels[(y + row) * stride + (x + col) * step];
            if (sum > 128 * (kBlock / 2) * (kBlock / 2))
                bits |= uint64_t(1) << bit;
        }
        const auto value = static_cast<uint32_t>(bits), check = static_cast<uint32_t>(bits >> 32);
        if (value != ~check)
            return std::nullopt;
        return value;
    }
};

// The sensor: writes yuv420p pictures into a FIFO at 30 a second, each stamped with the clock as
// it is written. A reader that goes away (the camera's push restarting) is waited for again.
class PictureWriter {
public:
    explicit PictureWriter(std::string fifo) : fifo_(std::move(fifo))
    {
        ::unlink(fifo_.c_str());
        ok_ = ::mkfifo(fifo_.c_str(), 0600) == 0;
        picture_.assign(size_t(kWidth) * kHeight * 3 / 2, 128);
        std::fill_n(picture_.begin(), size_t(kWidth) * kHeight, 96);
        if (ok_)
            thread_ = std::thread([this] { run(); });
    }
    ~PictureWriter()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::unlink(fifo_.c_str());
    }

    bool ok() const { return ok_; }
    const std::string &path() const { return fifo_; }

private:
    void run()
    {
        const auto period = std::chrono::nanoseconds(1'000'000'000 / kFps);
        auto next = Clock::now();
        while (!stop_) {
            const int fd = openForWriting();
            if (fd < 0)
                return;
            while (!stop_) {
                std::this_thread::sleep_until(next);
                next += period;
                if (Clock::now() > next) // behind (a blocked write): a camera drops, never queues
                    next = Clock::now() + period;
                BlockCode::draw(picture_.data(), kWidth, static_cast<uint32_t>(std::lround(nowMs())));
                if (!writeAll(fd))
                    break;
            }
            ::close(fd);
        }
    }

    // Waits for a reader of the FIFO; -1 when stopped first.
    int openForWriting()
    {
        while (!stop_) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                return fd;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // False when the reader went away or the writer is stopped.
    bool writeAll(int fd)
    {
        size_t done = 0;
        while (done < picture_.size() && !stop_) {
            const ssize_t n = ::write(fd, picture_.data() + done, picture_.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd wait{fd, POLLOUT, 0};
                ::poll(&wait, 1, 100);
            } else if (n < 0 && errno != EINTR) {
                return false;
            }
        }
        return done == picture_.size();
    }

    std::string fifo_;
    bool ok_ = false;
    std::vector<uint8_t> picture_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The pictures seen at one point of a route: each stamp's first showing, when and how old it was.
// An output that repeats a picture shows an older one, not a slower one. Any thread.
class StampLog {
public:
    void saw(std::optional<uint32_t> stamp)
    {
        const double at = nowMs();
        std::lock_guard lock(mutex_);
        ++pictures_;
        if (!stamp)
            ++unreadable_;
        else if (int64_t(*stamp) <= newest_)
            ++repeats_;
        else {
            newest_ = *stamp;
            samples_.push_back({at, at - double(*stamp)});
        }
    }

    struct Figures {
        std::vector<double> latencies; // ms, of the pictures first seen within the window
        int pictures = 0, unreadable = 0, repeats = 0; // over the whole run, warm-up included
    };
    Figures window(double fromMs, double toMs) const
    {
        std::lock_guard lock(mutex_);
        Figures figures{{}, pictures_, unreadable_, repeats_};
        for (const Sample &sample : samples_)
            if (sample.atMs >= fromMs && sample.atMs < toMs)
                figures.latencies.push_back(sample.latencyMs);
        return figures;
    }

private:
    struct Sample {
        double atMs;
        double latencyMs;
    };
    mutable std::mutex mutex_;
    std::vector<Sample> samples_; // all guarded by mutex_
    int64_t newest_ = -1;
    int pictures_ = 0, unreadable_ = 0, repeats_ = 0;
};

// The code of a decoded picture, whatever its layout: a luma plane or packed RGB.
std::optional<uint32_t> stampOf(const AVFrame *frame)
{
    const AVPixFmtDescriptor *format = frame ? av_pix_fmt_desc_get(AVPixelFormat(frame->format)) : nullptr;
    if (!format || frame->width < BlockCode::kWidth || frame->height < BlockCode::kHeight)
        return std::nullopt;
    if (!(format->flags & AV_PIX_FMT_FLAG_RGB))
        return BlockCode::read(frame->data[0], frame->linesize[0], 1);
    if (format->nb_components < 3 || format->comp[1].depth != 8 || format->comp[1].step < 3)
        return std::nullopt;
    return BlockCode::read(frame->data[0] + format->comp[1].offset, frame->linesize[0], format->comp[1].step);
}

// The viewer: ffmpeg pulls `url` as soon as it plays, decodes without buffering and writes the
// code's corner of each picture as grey into a pipe; a thread of this program reads the codes.
class StreamReader {
public:
    explicit StreamReader(const std::string &url, const std::string &log)
    {
        ffmpeg_.start({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-fflags", "nobuffer", "-flags",
                       "low_delay", "-probesize", "200000", "-analyzeduration", "500000", "-threads", "1", "-i", url, "-map",
                       "0:v:0", "-vf",
                       "crop=" + std::to_string(BlockCode::kWidth) + ":" + std::to_string(BlockCode::kHeight) +
                           ":0:0,format=gray",
                       "-fps_mode", "passthrough", "-flush_packets", "1", "-f", "rawvideo", "pipe:1"},
                      log, true);
        thread_ = std::thread([this] { run(); });
    }
    ~StreamReader()
    {
        stop_ = true;
        thread_.join();
        ffmpeg_.kill(SIGKILL);
    }

    const StampLog &stamps() const { return stamps_; }

private:
    void run()
    {
        std::vector<char> grey(size_t(BlockCode::kWidth) * BlockCode::kHeight);
        while (!stop_) {
            if (ffmpeg_.readExactly(grey.data(), grey.size(), std::chrono::milliseconds(200)))
                stamps_.saw(BlockCode::read(reinterpret_cast<const uint8_t *>(grey.data()), BlockCode::kWidth, 1));
            else if (!ffmpeg_.running())
                return;
        }
    }

    pravelo::test::Process ffmpeg_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    StampLog stamps_;
};

struct RouteResult {
    std::string name;
    StampLog::Figures figures;
};

// The window of `seconds` after `warmUp` seconds of the event loop, as [from, to) in ms.
std::pair<double, double> runWindow(int seconds, int warmUp)
{
    QTest::qWait(warmUp * 1000);
    const double from = nowMs();
    QTest::qWait(seconds * 1000);
    return {from, nowMs()};
}

// Reads `url` through the warm-up and the window; the window's figures.
RouteResult readWindow(const std::string &name, const std::string &url, const std::string &log, int seconds,
                       int warmUp)
{
    StreamReader reader(url, log);
    const auto [from, to] = runWindow(seconds, warmUp);
    return {name, reader.stamps().window(from, to)};
}

std::optional<camsim::PushTarget> pushTarget(const std::optional<camsim::PushTarget> &parsed)
{
    if (!parsed)
        return std::nullopt;
    camsim::PushTarget target = *parsed;
    target.width = kWidth;
    target.height = kHeight;
    return target;
}

// The camera peer's encoder pushing the writer's pictures to `url` (rtmp:// or rist://).
bool startPush(camsim::StreamPusher &pusher, const PictureWriter &writer, const std::string &url,
               const QString &logDir)
{
    const QString address = QString::fromStdString(url);
    const auto target = pushTarget(address.startsWith("rist") ? camsim::parseRistUrl(address)
                                                             : camsim::parseRtmpUrl(address));
    if (!target)
        return false;
    pusher.setLogDir(logDir);
    pusher.setRawPictures(QString::fromStdString(writer.path()), kWidth, kHeight);
    pusher.start(*target);
    return true;
}

// The studio's receive buffer: what its pull asks librist for.
int studioRistBufferMs()
{
    for (const auto &[key, value] : media::QVDecoder::openPlanFor("rist://@127.0.0.1:1").options)
        if (key == "buffer_size")
            return std::atoi(value.c_str());
    return 0;
}

// Sees the pictures the hub's pacer releases, before their overlays are drawn, and how many
// pictures still wait in it at each release.
class PacedPictures : public output::MediaOutputServiceDelegate {
public:
    void outputVideoFrame(output::MediaOutputService &hub, const std::shared_ptr<media::QVFFFrameItem> &item) override
    {
        stamps.saw(stampOf(item ? item->frame() : nullptr));
        std::lock_guard lock(mutex_);
        waiting_.push_back({nowMs(), hub.queuedFrames()});
    }

    // The median count of pictures waiting in the pacer within [fromMs, toMs).
    double medianWaiting(double fromMs, double toMs) const
    {
        std::vector<double> counts;
        std::lock_guard lock(mutex_);
        for (const auto &[at, count] : waiting_)
            if (at >= fromMs && at < toMs)
                counts.push_back(count);
        return bench::quantile(counts, 0.5);
    }

    StampLog stamps;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<double, int>> waiting_; // guarded by mutex_
};

void printRoute(const RouteResult &route, int bufferMs)
{
    const std::vector<double> &latencies = route.figures.latencies;
    const double median = bench::quantile(latencies, 0.5), p95 = bench::quantile(latencies, 0.95);
    std::printf("%-46s %7zu %8.1f %8.1f", route.name.c_str(), latencies.size(), median, p95);
    if (bufferMs > 0)
        std::printf(" %8.1f %8.1f", median - bufferMs, p95 - bufferMs);
    else
        std::printf(" %8s %8s", "-", "-");
    std::printf("   (%d pictures, %d unreadable, %d repeats)\n", route.figures.pictures, route.figures.unreadable,
                route.figures.repeats);
}

} // namespace

int main(int argc, char **argv)
{
    ::signal(SIGPIPE, SIG_IGN); // a camera push that restarts closes the FIFO under the writer
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    const int warmUp = argc > 2 ? std::max(5, std::atoi(argv[2])) : 10;
    bench::JobProcess process;
    QGuiApplication app(argc, argv);
    if (!process.startServices())
        return 1;
    const pravelo::test::NginxRtmpServer &server = process.server;
    const QTemporaryDir &logs = process.home;
    const std::string dir = logs.path().toStdString();
    const int bufferMs = studioRistBufferMs();
    std::vector<RouteResult> routes;

    {
        PictureWriter writer(dir + "/direct.yuv");
        camsim::StreamPusher pusher;
        if (!writer.ok() || !startPush(pusher, writer, server.url("direct"), logs.path())) {
            std::fprintf(stderr, "the camera's push to nginx did not start\n");
            return 1;
        }
        routes.push_back(readWindow("camera -> nginx -> reader", server.url("direct"), dir + "/reader-direct.log",
                                    seconds, warmUp));
    }
    {
        PictureWriter writer(dir + "/rist.yuv");
        const std::string port = std::to_string(pravelo::test::freeUdpPortPair());
        pravelo::test::Process relay;
        relay.start({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-buffer_size",
                     std::to_string(bufferMs), "-fifo_size", "65536", "-overrun_nonfatal", "1", "-f", "mpegts", "-i",
                     "rist://@127.0.0.1:" + port, "-map", "0:v:0", "-c", "copy", "-flush_packets", "1", "-f", "flv",
                     server.url("rist")},
                    dir + "/relay.log");
        QTest::qWait(1000);
        camsim::StreamPusher pusher;
        if (!writer.ok() || !startPush(pusher, writer, "rist://127.0.0.1:" + port, logs.path())) {
            std::fprintf(stderr, "the camera's RIST push did not start\n");
            return 1;
        }
        routes.push_back(readWindow("camera -> RIST -> ffmpeg -> nginx -> reader", server.url("rist"),
                                    dir + "/reader-rist.log", seconds, warmUp));
        if (!relay.running())
            std::fprintf(stderr, "the RIST relay ended early:\n%s\n", relay.log().c_str());
    }
    QTemporaryDir outputs;
    double pacerWaiting = NAN, encoderPictures = NAN, encoderChunks = NAN;
    {
        PictureWriter writer(dir + "/studio.yuv");
        bench::Studio studio(outputs.path());
        StampLog composed;
        // What waits in the (shared) encoder as each composed picture reaches it: pictures in its
        // compositor and its queue, and sound chunks, a backlog that stays as delay.
        std::mutex waitingMutex;
        std::vector<std::tuple<double, int, int>> encoderWaiting; // at ms, pictures, sound chunks
        studio.onComposed = [&](const AVFrame *frame) {
            composed.saw(stampOf(frame));
            if (const auto live = studio.manager->jobs().fanOut().live(); live && live->isRunning()) {
                media::QVEncoder &encoder = live->encoder();
                const int pictures = encoder.queuedPictures() + encoder.picturesToCompose();
                std::lock_guard lock(waitingMutex);
                encoderWaiting.emplace_back(nowMs(), pictures, encoder.queuedChunks());
            }
        };
        const QString fifo = QString::fromStdString(writer.path());
        if (!writer.ok() || !studio.start([&](camsim::ControlServer &camera) {
                camera.setPushRawPictures(fifo, kWidth, kHeight);
            })) {
            std::fprintf(stderr, "the camera did not connect\n");
            return 1;
        }
        const auto paced = std::make_shared<PacedPictures>();
        studio.hub->setDelegate(paced);
        if (!studio.startJob(server.url("studio"))) {
            std::fprintf(stderr, "the studio's live push did not start\n");
            return 1;
        }
        // The picture each video packet was made from, as the encoder hands the packet on.
        StampLog encoded;
        studio.manager->jobs().fanOut().live()->encoder().setFrameCallback(
            [&encoded](const AVFrame *frame) { encoded.saw(stampOf(frame)); });
        {
            StreamReader reader(server.url("studio"), dir + "/reader-studio.log");
            const auto [from, to] = runWindow(seconds, warmUp);
            routes.push_back({"studio: camera -> RIST -> hub's pacer", paced->stamps.window(from, to)});
            routes.push_back({"studio: ... -> composed, to the encoders", composed.window(from, to)});
            routes.push_back({"studio: ... -> encoded", encoded.window(from, to)});
            routes.push_back({"studio: ... -> nginx -> reader", reader.stamps().window(from, to)});
            pacerWaiting = paced->medianWaiting(from, to);
            std::vector<double> pictures, chunks;
            std::lock_guard lock(waitingMutex);
            for (const auto &[at, waitingPictures, waitingChunks] : encoderWaiting)
                if (at >= from && at < to) {
                    pictures.push_back(waitingPictures);
                    chunks.push_back(waitingChunks);
                }
            encoderPictures = bench::quantile(pictures, 0.5);
            encoderChunks = bench::quantile(chunks, 0.5);
        }
        studio.manager->jobs().fanOut().live()->encoder().clearFrameCallback();
        studio.stopJob();
        studio.onComposed = nullptr;
    }
    QTest::qWait(1000); // the studio's camera entities go with deleteLater, on the event loop

    const RouteResult &direct = routes[0], &rist = routes[1], &studio = routes[5];
    std::printf("%d s window after %d s warm-up; 1280x720 30 fps camera, the studio live to nginx-RTMP + recording\n",
                seconds, warmUp);
    std::printf("RIST receive buffer the studio asks librist for: %d ms (the relay asks the same)\n", bufferMs);
    std::printf("%-46s %7s %8s %8s %8s %8s\n", "route (glass to ..., ms)", "samples", "median", "p95",
                "-buf med", "-buf p95");
    for (size_t i = 0; i < routes.size(); ++i)
        printRoute(routes[i], i == 0 ? 0 : bufferMs);
    const std::vector<double> &total = studio.figures.latencies;
    const double studioMedian = bench::quantile(total, 0.5), studioP95 = bench::quantile(total, 0.95);
    const double ristMedian = bench::quantile(rist.figures.latencies, 0.5), ristP95 = bench::quantile(rist.figures.latencies, 0.95);
    std::printf("pictures waiting in the hub's pacer as it releases one: median %.0f (%.0f ms at 30/s)\n",
                pacerWaiting, pacerWaiting * 1000.0 / kFps);
    std::printf("waiting in the encoder as a composed picture reaches it: median %.0f pictures (%.0f ms), %.0f sound "
                "chunks (%.0f ms)\n",
                encoderPictures, encoderPictures * 1000.0 / kFps, encoderChunks, encoderChunks * 1024000.0 / 44100.0);
    std::printf("studio beyond the RIST buffer: median %.1f ms, p95 %.1f ms   target <= 100 ms: %s\n",
                studioMedian - bufferMs, studioP95 - bufferMs,
                studioP95 - bufferMs <= 100 ? "met" : (studioMedian - bufferMs <= 100 ? "median only" : "missed"));
    std::printf("the RIST buffer's share of the studio's median: %.0f %% (%d ms); the RIST hop as measured adds "
                "%.1f ms to the median\n",
                100.0 * bufferMs / studioMedian, bufferMs, ristMedian - bench::quantile(direct.figures.latencies, 0.5));
    std::printf("the studio's own share (studio - RIST relay route): median %.1f ms, p95 %.1f ms\n",
                studioMedian - ristMedian, studioP95 - ristP95);
    return 0;
}
