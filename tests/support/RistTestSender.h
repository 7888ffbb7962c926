#pragma once
// A camera for tests: FFmpeg encodes a test picture (and a 1 kHz tone) as H.264 + AAC in MPEG-TS
// and pushes it over RIST to a listener, either directly through FFmpeg's rist output or through
// librist's own `ristsender` fed over local UDP. Also the child process it runs in; ports come
// from PeerProcess.h.
//
// Children are started with fork/exec, die with the test process (PR_SET_PDEATHSIG) and write
// their output to a log file in the temporary folder, so a failing test can show it.

#include "PeerProcess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pravelo::test {

// One child process.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Runs argv[0] (an absolute path or a name on PATH) with its output appended to logPath.
    bool start(const std::vector<std::string> &argv, const std::string &logPath)
    {
        if (pid_ > 0 || argv.empty())
            return false;
        logPath_ = logPath;
        const std::string program = resolveProgram(argv[0]);
        std::vector<char *> args;
        args.push_back(const_cast<char *>(program.c_str()));
        for (std::size_t i = 1; i < argv.size(); ++i)
            args.push_back(const_cast<char *>(argv[i].c_str()));
        args.push_back(nullptr);
        const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here on.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::setpgid(0, 0);
            if (nullFd >= 0)
                ::dup2(nullFd, STDIN_FILENO);
            if (logFd >= 0) {
                ::dup2(logFd, STDOUT_FILENO);
                ::dup2(logFd, STDERR_FILENO);
            }
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        if (logFd >= 0)
            ::close(logFd);
        if (nullFd >= 0)
            ::close(nullFd);
        if (pid < 0)
            return false;
        pid_ = pid;
        return true;
    }

    // The program's path: a name without a slash is looked up on PATH (before the fork, where
    // the lookup may allocate).
    static std::string resolveProgram(const std::string &name)
    {
        if (name.find('/') != std::string::npos)
            return name;
        const char *path = ::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return name;
    }

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Sends the signal and reaps the child (nothing when it is not running).
    void kill(int signal = SIGKILL, struct rusage *usage = nullptr)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        wait(usage);
    }

    // Waits for the child to end; its exit status (or -1) and, when asked, its resource usage.
    int wait(struct rusage *usage = nullptr)
    {
        if (pid_ <= 0)
            return -1;
        int status = 0;
        struct rusage own {};
        pid_t done;
        do {
            done = ::wait4(pid_, &status, 0, &own);
        } while (done < 0 && errno == EINTR);
        pid_ = -1;
        if (usage)
            *usage = own;
        return done < 0 ? -1 : status;
    }

    const std::string &logPath() const { return logPath_; }
    std::string log() const
    {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

using pravelo::peer::freeUdpPortPair;
using pravelo::peer::udpPortFree;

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
    std::string listenerUrl() const { return "rist://@127.0.0.1:" + std::to_string(options_.port); }

    bool start()
    {
        ++starts_;
        const std::string tag = std::to_string(options_.port) + "-" + std::to_string(starts_);
        logPaths_.push_back(childLogPath("ffmpeg-" + tag));
        if (options_.route == Route::FFmpeg)
            return ffmpeg_.start(ffmpegArgs("rist://127.0.0.1:" + std::to_string(options_.port)),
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

    bool running() const { return ffmpeg_.running(); }
    const ChildProcess &ffmpeg() const { return ffmpeg_; }
    const ChildProcess &ristSender() const { return ristSender_; }
    std::string logs() const
    {
        return "--- ffmpeg:\n" + ffmpeg_.log() + "\n--- ristsender:\n" + ristSender_.log();
    }

private:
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
        if (options_.audio)
            args.insert(args.end(), {"-c:a", "aac"});
        args.insert(args.end(), {"-f", "mpegts", output});
        return args;
    }

    Options options_;
    ChildProcess ffmpeg_;
    ChildProcess ristSender_;
    int udpPort_ = 0;
    int starts_ = 0;
    std::vector<std::string> logPaths_;
};

} // namespace pravelo::test
