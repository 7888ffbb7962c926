// SD-card recordings from a camera on loopback (tests/support/http_peer.py):
//  1. a large download through the download manager beside `curl -o` of the same file from the
//     same peer (and beside curl with `sync` of its file, since ours is synced before it takes its
//     name): rate, CPU time and peak memory of each, and our peak memory after a file 1/16 the
//     size, to show that memory does not grow with the file;
//  2. 20 thumbnails of a 1080p recording through the thumbnail queue (3 at a time) beside 20
//     `ffmpeg -ss 1 -i <url> -frames:v 1` runs, 3 at a time: time to the last picture.
// Our figures come from getrusage of this process (peak memory includes Qt's libraries), curl's
// and ffmpeg's from wait4 of their processes.
//
// Usage: pravelo_bench_sdcard_bench [MiB]   (default 1024)

#include "screen/SdCardDownloadManager.h"
#include "screen/SdCardRecordModel.h"
#include "screen/SdCardThumbnailQueue.h"

#include "support/CameraRecordings.h"
#include "support/HttpPeer.h"
#include "support/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace pravelo::screen;
using pravelo::test::HttpPeer;

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds(const struct rusage &usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct rusage selfUsage()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

bool writeFile(const std::string &path, long long mib)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (long long i = 0; i < mib && out; ++i) {
        block[0] = static_cast<char>(i);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return static_cast<bool>(out);
}

template <class Predicate>
bool waitWithEvents(Predicate &&predicate, std::chrono::milliseconds limit)
{
    return pravelo::test::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return predicate();
        },
        limit);
}

// Downloads name through the manager; the rate in MB/s and the CPU seconds it took.
bool download(SdCardDownloadManager &manager, const HttpPeer &peer, const std::string &name, long long bytes,
              double &rate, double &cpu)
{
    auto record = std::make_shared<SdCardRecordModel>();
    record->fileName = QString::fromStdString(name);
    record->mp4Url = QString::fromStdString(peer.url("/" + name));
    record->fileSize = bytes;
    const double cpuBefore = cpuSeconds(selfUsage());
    const auto started = Clock::now();
    manager.startDownload(record);
    const bool done = waitWithEvents(
        [&] { return record->downloadRequest && record->downloadRequest->state() != SdCardFileDownload::State::running; },
        std::chrono::minutes(10));
    rate = static_cast<double>(bytes) / 1e6 / seconds(started);
    cpu = cpuSeconds(selfUsage()) - cpuBefore;
    return done && record->downloadRequest->state() == SdCardFileDownload::State::succeeded;
}

void benchDownload(const std::string &dir, const HttpPeer &peer, long long mib)
{
    if (!writeFile(dir + "/small.bin", mib / 16) || !writeFile(dir + "/large.bin", mib)) {
        std::printf("could not write the source files\n");
        return;
    }
    QTemporaryDir target;
    SdCardDownloadManager::Options options;
    options.recordFolder = [&] { return target.path(); };
    SdCardDownloadManager manager(options);
    double rate = 0, cpu = 0;
    if (!download(manager, peer, "small.bin", (mib / 16) << 20, rate, cpu))
        std::printf("small download failed\n");
    const long smallRssKb = selfUsage().ru_maxrss;
    if (!download(manager, peer, "large.bin", mib << 20, rate, cpu))
        std::printf("large download failed\n");
    const long largeRssKb = selfUsage().ru_maxrss;
    std::filesystem::remove(target.path().toStdString() + "/large.bin");

    pravelo::test::Process curl;
    const auto started = Clock::now();
    curl.start({"curl", "-s", "-o", target.path().toStdString() + "/curl.bin", peer.url("/large.bin")});
    struct rusage curlUsage {};
    curl.wait(&curlUsage);
    const double curlRate = static_cast<double>(mib << 20) / 1e6 / seconds(started);
    // Ours is on disk before it takes its name; curl's only once it is synced too.
    pravelo::test::runWithInput({"sync", target.path().toStdString() + "/curl.bin"}, "/dev/null",
                                std::chrono::minutes(5));
    const double curlSyncedRate = static_cast<double>(mib << 20) / 1e6 / seconds(started);

    std::printf("download %lld MiB: ours %.0f MB/s, %.2f s CPU, peak RSS %.1f MiB (after %lld MiB: %.1f MiB)\n", mib,
                rate, cpu, largeRssKb / 1024.0, mib / 16, smallRssKb / 1024.0);
    std::printf("download %lld MiB: curl %.0f MB/s (%.0f MB/s with its file synced), %.2f s CPU, peak RSS %.1f MiB; "
                "ours/curl rate %.2f (%.2f against the synced)\n",
                mib, curlRate, curlSyncedRate, cpuSeconds(curlUsage), curlUsage.ru_maxrss / 1024.0, rate / curlRate,
                rate / curlSyncedRate);
}

void benchThumbnails(const std::string &dir, const HttpPeer &peer)
{
    constexpr int kCount = 20;
    if (!pravelo::test::makeCameraRecording(dir + "/hd.mp4", false, "1920x1080", 3)) {
        std::printf("could not make the 1080p recording\n");
        return;
    }
    std::vector<SdCardRecordModel::Ptr> records;
    std::vector<std::unique_ptr<QLabel>> views;
    const double cpuBefore = cpuSeconds(selfUsage());
    const auto started = Clock::now();
    {
        SdCardThumbnailQueue queue;
        for (int i = 0; i < kCount; ++i) {
            records.push_back(std::make_shared<SdCardRecordModel>());
            records.back()->mp4Url = QString::fromStdString(peer.url("/hd.mp4"));
            views.push_back(std::make_unique<QLabel>());
            records.back()->loadThumbnail(views.back().get(), queue);
        }
        waitWithEvents(
            [&] {
                for (const auto &record : records)
                    if (record->image().isNull())
                        return false;
                return true;
            },
            std::chrono::minutes(5));
    }
    const double ours = seconds(started);
    const double ourCpu = cpuSeconds(selfUsage()) - cpuBefore;

    const auto ffmpegStarted = Clock::now();
    double ffmpegCpu = 0;
    for (int begun = 0; begun < kCount;) {
        std::vector<std::unique_ptr<pravelo::test::Process>> running;
        for (int i = 0; i < 3 && begun < kCount; ++i, ++begun) {
            running.push_back(std::make_unique<pravelo::test::Process>());
            running.back()->start({"ffmpeg", "-v", "error", "-y", "-ss", "1", "-i", peer.url("/hd.mp4"), "-frames:v",
                                   "1", dir + "/thumb" + std::to_string(begun) + ".png"});
        }
        for (auto &process : running) {
            struct rusage usage {};
            process->wait(&usage);
            ffmpegCpu += cpuSeconds(usage);
        }
    }
    std::printf("thumbnails, 20 of 1080p, 3 at a time: ours %.2f s (%.2f s CPU, 316x178 each), "
                "ffmpeg runs %.2f s (%.2f s CPU, full size)\n",
                ours, ourCpu, seconds(ffmpegStarted), ffmpegCpu);
}

} // namespace

int main(int argc, char **argv)
{
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 1024;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    HttpPeer peer;
    if (!peer.start(dir.path().toStdString(), dir.path().toStdString() + "/requests.log")) {
        std::printf("the HTTP peer did not start\n");
        return 1;
    }
    benchDownload(dir.path().toStdString(), peer, mib);
    benchThumbnails(dir.path().toStdString(), peer);
    return 0;
}
