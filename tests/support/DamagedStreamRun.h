#pragma once
// Pulls a camera stand-in's RIST stream through a QVDecoder, with the video bitstream damaged by
// FFmpeg's noise filter or the link losing datagrams, and measures what came out on the stream's
// own time stamps: sound frames and pictures against what the stream time they cover holds, and
// the longest stretch of stream time without a picture. Shared by the decoder's tests (a few
// seconds of stream) and the damage benchmark (30 s).

#include "media/pull/QVDecoder.h"
#include "support/LossyUdpRelay.h"
#include "support/RistTestSender.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace pravelo::media;

namespace pravelo::test {

struct DamageCase {
    std::string name;
    std::string videoBitstreamFilter; // "" = clean
    int dropEvery = 0;                // datagrams on the link; 0 = none lost
    // Recovery buffer of a lossy link: retransmissions must arrive in time even while a busy
    // machine holds the sender or the receiver back for a few hundred milliseconds.
    int bufferMs = 0;
};

struct DamageFigures {
    bool opened = false;
    double spanMs = 0;      // stream time measured: first picture to the end of the sound
    long soundFrames = 0;   // delivered in the span
    long soundExpected = 0; // what the span holds (1024 samples at 48 kHz each)
    long pictures = 0;
    long picturesExpected = 0; // what the span holds at the stream's frame rate
    double longestStallMs = 0; // the longest stretch of the span without a picture
    int damageReports = 0;     // quality callable calls with a poor grading
    uint64_t datagramsLost = 0; // by the lossy link
    std::vector<int> states;
    std::string senderLogs;

    double soundShare() const { return soundExpected ? double(soundFrames) / double(soundExpected) : 0; }
    double pictureShare() const { return picturesExpected ? double(pictures) / double(picturesExpected) : 0; }
};

// Runs one case until `streamSeconds` of sound followed the first picture (or `limit` passed).
// The picture is small by default: what a test judges is the decoder's answer to damage, and a
// sender whose encoder a busy machine holds back answers the link's retransmission requests too
// late for it to recover.
inline DamageFigures runDamagedStream(const DamageCase &damage, double streamSeconds,
                                      std::chrono::seconds limit = std::chrono::seconds(40), int fps = 30,
                                      int width = 640, int height = 360)
{
    constexpr double kSoundFrameMs = 1024.0 * 1000.0 / 48000.0;
    DamageFigures figures;
    const int port = freeUdpPortPair();
    int relayPort = 0;
    std::unique_ptr<LossyUdpRelay> relay;
    if (damage.dropEvery > 0) {
        do
            relayPort = freeUdpPortPair();
        while (relayPort == port);
        relay = std::make_unique<LossyUdpRelay>(relayPort, port, damage.dropEvery);
        if (!relay->start())
            return figures;
    }
    RistTestSender::Options options;
    options.port = port;
    options.fps = fps;
    options.width = width;
    options.height = height;
    options.sendPort = relayPort;
    options.bufferMs = damage.bufferMs;
    options.videoBitstreamFilter = damage.videoBitstreamFilter;
    RistTestSender sender(options);
    if (!sender.start())
        return figures;

    std::mutex mutex;
    std::vector<int64_t> picturesMs;
    std::vector<int64_t> soundMs;
    std::vector<int> states;
    int poor = 0;
    // The sender's encoder may not keep up at first on a loaded machine, and the decoder's open
    // window is the product's own: a failed first open is tried again before the run counts.
    std::unique_ptr<QVDecoder> decoder;
    for (int attempt = 0; attempt < 3 && !figures.opened; ++attempt) {
        decoder = std::make_unique<QVDecoder>();
        decoder->setDropCorruptedVideo(true);
        // What is judged is the answer to damage: a busy machine's reading behind sheds nothing.
        decoder->setCatchUpEnabled(false);
        decoder->setVideoFrameCallback([&](const AVFrame *, int64_t ptsMs) {
            std::lock_guard lock(mutex);
            picturesMs.push_back(ptsMs);
        });
        decoder->setAudioFrameCallback([&](const AVFrame *, int64_t ptsMs) {
            std::lock_guard lock(mutex);
            soundMs.push_back(ptsMs);
        });
        decoder->setStateCallback([&](QVConnectState state) {
            std::lock_guard lock(mutex);
            states.push_back(state);
        });
        decoder->setQualityCallback([&](pravelo::media::NetworkDetector::NetworkState state, double, int) {
            std::lock_guard lock(mutex);
            poor += state == pravelo::media::NetworkDetector::Poor ? 1 : 0;
        });
        {
            std::lock_guard lock(mutex);
            picturesMs.clear();
            soundMs.clear();
            states.clear();
            poor = 0;
        }
        figures.opened = decoder->init(sender.listenerUrl().c_str()) && decoder->start();
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (figures.opened && std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (!picturesMs.empty() && !soundMs.empty() && soundMs.back() - picturesMs.front() >= streamSeconds * 1000)
                break;
            if (states.size() > 1)
                break; // the stream ended
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    decoder->stop();
    figures.senderLogs = sender.logs();
    figures.datagramsLost = relay ? relay->dropped() : 0;

    std::lock_guard lock(mutex);
    figures.states = states;
    figures.damageReports = poor;
    if (picturesMs.empty() || soundMs.empty())
        return figures;
    // From the first picture (a receiver joins mid-way and starts at a key frame) to the sound's
    // end, less what is still inside the picture pipeline when the run stops.
    const int64_t begin = picturesMs.front();
    const int64_t end = soundMs.back() - 300;
    figures.spanMs = static_cast<double>(end - begin);
    if (end <= begin)
        return figures;
    for (int64_t ms : soundMs)
        figures.soundFrames += ms >= begin && ms <= end ? 1 : 0;
    figures.soundExpected = static_cast<long>(figures.spanMs / kSoundFrameMs) + 1;
    int64_t previous = begin;
    for (int64_t ms : picturesMs) {
        if (ms > end)
            break;
        ++figures.pictures;
        figures.longestStallMs = std::max(figures.longestStallMs, static_cast<double>(ms - previous));
        previous = std::max(previous, ms);
    }
    figures.longestStallMs = std::max(figures.longestStallMs, static_cast<double>(end - previous));
    figures.picturesExpected = static_cast<long>(figures.spanMs * fps / 1000.0) + 1;
    return figures;
}

} // namespace pravelo::test
