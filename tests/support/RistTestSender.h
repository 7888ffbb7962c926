#pragma once
// A camera for tests: FFmpeg encodes a test picture (and a 1 kHz tone) as H.264 + AAC in MPEG-TS
// and pushes it over RIST to a listener, either directly through FFmpeg's rist output or through
// librist's own `ristsender` fed over local UDP. Child processes and ports come from
// PeerProcess.h.
//
// Children are started with fork/exec, die with the test process (PR_SET_PDEATHSIG) and write
// their output to a log file in the temporary folder, so a failing test can show it.

#include "support/PeerProcess.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace pravelo::test {

using pravelo::test::freeUdpPortPair;
using pravelo::test::udpPortFree;

// Log files of one test's children: <temp>/pravelo-<pid>-<name>.log.
inline std::string childLogPath(const std::string &name)
{
    return (std::filesystem::temp_directory_path() /
            ("pravelo-" + std::to_string(::getpid()) + "-" + name + ".log"))
        .string();
}

class RistTestSender {
public:
    enum class Route {
        FFmpeg,             // ffmpeg's rist output calls rist://127.0.0.1:port
        RistSenderCaller,   // ffmpeg -> UDP -> ristsender, which calls rist://127.0.0.1:port
        RistSenderListener, // ffmpeg -> UDP -> ristsender, which listens on rist://@127.0.0.1:port
    };

    struct Options {
        int port = 0;
        Route route = Route::FFmpeg;
        int width = 1280;
        int height = 720;
        int fps = 30;
        bool audio = true;
        bool realtime = true; // -re: as fast as a camera, not as fast as the encoder
        // FFmpeg bitstream filter on the encoded video, e.g. "noise=amount=1000" (damage).
        std::string videoBitstreamFilter;
        // Where the FFmpeg route sends (a relay in front of the listener); 0 = port.
        int sendPort = 0;
        // Recovery buffer both ends agree on (FFmpeg route); 0 = the library's default.
        int bufferMs = 0;
    };

    explicit RistTestSender(Options options)
        : options_(std::move(options))
    {
    }
    // Stops the children and removes their logs (kept when PRAVELO_KEEP_TEST_LOGS is set).
    ~RistTestSender()
    {
        stop();
        if (::getenv("PRAVELO_KEEP_TEST_LOGS"))
            return;
        std::error_code ignored;
        for (const std::string &path : logPaths_)
            std::filesystem::remove(path, ignored);
    }
    RistTestSender(const RistTestSender &) = delete;
    RistTestSender &operator=(const RistTestSender &) = delete;

    // The listener URL a receiver opens for this sender.
    std::string listenerUrl() const { return "rist://@127.0.0.1:" + std::to_string(options_.port) + bufferQuery(); }

    bool start()
    {
        ++starts_;
        const std::string tag = std::to_string(options_.port) + "-" + std::to_string(starts_);
        logPaths_.push_back(childLogPath("ffmpeg-" + tag));
        if (options_.route == Route::FFmpeg)
            return ffmpeg_.start(
                ffmpegArgs("rist://127.0.0.1:" + std::to_string(options_.sendPort ? options_.sendPort : options_.port) +
                           bufferQuery()),
                logPaths_.back());
        if (udpPort_ == 0)
            udpPort_ = freeUdpPortPair();
        const std::string rist = options_.route == Route::RistSenderCaller
                                     ? "rist://127.0.0.1:" + std::to_string(options_.port)
                                     : "rist://@127.0.0.1:" + std::to_string(options_.port);
        const std::string udp = "udp://127.0.0.1:" + std::to_string(udpPort_);
        logPaths_.push_back(childLogPath("ristsender-" + tag));
        if (!ristSender_.start({"ristsender", "-i", udp, "-o", rist, "-v", "6", "-S", "0"}, logPaths_.back()))
            return false;
        return ffmpeg_.start(ffmpegArgs(udp + "?pkt_size=1316"), logPaths_[logPaths_.size() - 2]);
    }

    // The camera vanishing: SIGKILL, no goodbye on the wire.
    void stop()
    {
        ffmpeg_.kill();
        ristSender_.kill();
    }

    bool running() { return ffmpeg_.running(); }
    const pravelo::test::Process &ffmpeg() const { return ffmpeg_; }
    const pravelo::test::Process &ristSender() const { return ristSender_; }
    std::string logs() const
    {
        return "--- ffmpeg:\n" + ffmpeg_.log() + "\n--- ristsender:\n" + ristSender_.log();
    }

private:
    std::string bufferQuery() const
    {
        return options_.bufferMs > 0 ? "?buffer=" + std::to_string(options_.bufferMs) : std::string();
    }
    std::vector<std::string> ffmpegArgs(const std::string &output) const
    {
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "warning"};
        if (options_.realtime)
            args.push_back("-re");
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "testsrc2=size=" + std::to_string(options_.width) + "x" +
                                     std::to_string(options_.height) + ":rate=" + std::to_string(options_.fps)});
        if (options_.audio) {
            // Not paced itself: FFmpeg reads it as the paced picture needs it.
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000"});
        }
        args.insert(args.end(), {"-c:v", "libx264", "-g", std::to_string(options_.fps)});
        if (!options_.videoBitstreamFilter.empty())
            args.insert(args.end(), {"-bsf:v", options_.videoBitstreamFilter});
        if (options_.audio)
            args.insert(args.end(), {"-c:a", "aac"});
        args.insert(args.end(), {"-f", "mpegts", output});
        return args;
    }

    Options options_;
    pravelo::test::Process ffmpeg_;
    pravelo::test::Process ristSender_;
    int udpPort_ = 0;
    int starts_ = 0;
    std::vector<std::string> logPaths_;
};

} // namespace pravelo::test
