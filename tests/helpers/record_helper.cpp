// Records generated pictures and sound into an MP4 file in the given folder until it is killed (or
// for at most the given seconds). Prints "file <path>" once, then "packets <video packets written>"
// four times a second.

#include "media/push/QVStreamHandler.h"
#include "support/SyntheticMedia.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace pravelo::media;

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SECONDS]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::stoi(argv[2]) : 120;
    QVStreamHandler handler(QVStreamHandler::kTypeRecording);
    handler.setVideoQuality(3, 30, argv[1]); // 640 x 360
    std::atomic<long long> packets{0};
    handler.setPacketObserver([&](const AVPacket *packet) {
        if (packet->stream_index == 0)
            ++packets;
    });
    if (!handler.start()) {
        std::fprintf(stderr, "cannot start the recording\n");
        return 1;
    }
    std::printf("file %s\n", handler.recordingFile().c_str());
    std::fflush(stdout);
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *frame) { handler.enQueueVideoFrame(frame); },
        [&](const AVFrame *frame) { handler.enQueueAudioFrame(frame); });
    feeder.start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::printf("packets %lld\n", packets.load());
        std::fflush(stdout);
    }
    feeder.stop();
    handler.stop();
    return 0;
}
