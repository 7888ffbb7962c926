#pragma once
// Process, port and probe helpers for tests and benchmarks that talk to real peers (nginx,
// ffmpeg, ffprobe, ristsender, a helper program). Children die with the test process
// (PR_SET_PDEATHSIG) and run in their own process group, so a signal reaches their workers too.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pravelo::test {

class Process {
public:
    Process() = default;
    ~Process() { kill(SIGKILL); }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // Before start: the child reads its standard input from this file (else from /dev/null).
    void setInputFile(const std::string &path) { inputPath_ = path; }
    // Before start: the child's errors go where its standard output goes (into the pipe when
    // captured) instead of to logPath.
    void setErrorsToOutput(bool on) { errorsToOutput_ = on; }

    // Starts argv (a name on PATH or a path). Its standard output goes to a pipe that readLine
    // reads when captureStdout is set, else with its errors to logPath (or /dev/null).
    bool start(const std::vector<std::string> &argv, const std::string &logPath = {}, bool captureStdout = false)
    {
        if (pid_ > 0 || argv.empty())
            return false;
        logPath_ = logPath;
        // Looked up before the fork: the child makes only async-signal-safe calls.
        const std::string program = resolveProgram(argv[0]);
        std::vector<char *> args;
        args.push_back(const_cast<char *>(program.c_str()));
        for (size_t i = 1; i < argv.size(); ++i)
            args.push_back(const_cast<char *>(argv[i].c_str()));
        args.push_back(nullptr);
        int pipeFds[2] = {-1, -1};
        if (captureStdout && ::pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        const int logFd = ::open(logPath.empty() ? "/dev/null" : logPath.c_str(),
                                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int inputFd = ::open(inputPath_.empty() ? "/dev/null" : inputPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (inputFd < 0) {
            if (logFd >= 0)
                ::close(logFd);
            if (captureStdout) {
                ::close(pipeFds[0]);
                ::close(pipeFds[1]);
            }
            return false;
        }
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::setpgid(0, 0);
            ::dup2(inputFd, STDIN_FILENO);
            ::dup2(captureStdout ? pipeFds[1] : logFd, STDOUT_FILENO);
            ::dup2(errorsToOutput_ ? STDOUT_FILENO : logFd, STDERR_FILENO);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        if (logFd >= 0)
            ::close(logFd);
        ::close(inputFd);
        if (captureStdout) {
            ::close(pipeFds[1]);
            out_ = pipeFds[0];
        }
        if (pid < 0)
            return false;
        pid_ = pid;
        return true;
    }

    pid_t pid() const { return pid_; }
    bool running() { return pid_ > 0 && !reap(false); }

    // Signals the whole process group and waits for the child (at most timeout).
    bool kill(int signal = SIGKILL, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        if (pid_ <= 0)
            return true;
        ::kill(-pid_, signal);
        return waitExit(timeout);
    }

    bool waitExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            if (reap(false))
                break;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        closeOutput();
        return true;
    }

    // Waits for the child to end, however long it takes; its wait status (-1 when none was
    // running) and, when asked, the resources it used (with its reaped children).
    int wait(struct rusage *usage = nullptr)
    {
        if (pid_ <= 0)
            return -1;
        reap(true);
        closeOutput();
        if (usage)
            *usage = usage_;
        return status_;
    }

    int exitStatus() const { return status_; }

    const std::string &logPath() const { return logPath_; }
    std::string log() const
    {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // One line of the captured output; false at its end or after timeout.
    bool readLine(std::string &line, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            if (!fill(deadline))
                return false;
        }
    }

    // All the captured output still holds, up to its end or until timeout, its last line even
    // without a newline.
    std::string readAll(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (fill(deadline)) {
        }
        std::string all;
        all.swap(buffer_);
        return all;
    }

    // The next `size` bytes of the captured output (binary, such as raw pictures); false at its
    // end or when they did not all come within timeout, which keeps what came for the next call.
    bool readExactly(char *into, std::size_t size, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (buffer_.size() < size)
            if (!fill(deadline))
                return false;
        std::copy_n(buffer_.begin(), size, into);
        buffer_.erase(0, size);
        return true;
    }

    // A name without a slash looked up on PATH.
    static std::string resolveProgram(const std::string &name)
    {
        if (name.find('/') != std::string::npos)
            return name;
        const char *path = ::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return name;
    }

private:
    bool reap(bool block)
    {
        int status = 0;
        struct rusage usage {};
        pid_t r;
        do {
            r = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
        } while (r < 0 && errno == EINTR);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            status_ = r == pid_ ? status : -1;
            usage_ = usage;
            pid_ = -1;
            return true;
        }
        return false;
    }

    // Appends what the captured output holds to buffer_, waiting until deadline for some; false at
    // its end, at the deadline or when nothing is captured.
    bool fill(std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (out_ < 0 || left.count() <= 0)
                return false;
            pollfd fd{out_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[16384];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<size_t>(n));
            return true;
        }
    }

    void closeOutput()
    {
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = 0;
    struct rusage usage_ {};
    std::string logPath_;
    std::string inputPath_;
    bool errorsToOutput_ = false;
    std::string buffer_;
};

// Runs argv to its end and returns its standard output (errors discarded).
inline std::string runOutput(const std::vector<std::string> &argv,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    Process process;
    if (!process.start(argv, {}, true))
        return {};
    std::string output, line;
    while (process.readLine(line, timeout))
        output += line + "\n";
    process.waitExit(timeout);
    return output;
}

struct RunResult {
    int exitCode = -1; // -1 when it did not exit by itself in time (it is killed then) or died of a signal
    std::string output; // standard output and errors together
};

// Runs argv to its end with the file inputPath on its standard input.
inline RunResult runWithInput(const std::vector<std::string> &argv, const std::string &inputPath,
                              std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    RunResult result;
    Process process;
    process.setInputFile(inputPath);
    process.setErrorsToOutput(true);
    if (!process.start(argv, {}, true))
        return result;
    result.output = process.readAll(timeout);
    if (!process.waitExit(timeout)) {
        process.kill();
        return result;
    }
    const int status = process.exitStatus();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A TCP port on 127.0.0.1 that nobody listens on right now.
inline int freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// True when a UDP socket can be bound to 127.0.0.1:port right now.
inline bool udpPortFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// An even port P with P and P + 1 free on 127.0.0.1 (RIST takes both), picked by the system so
// that tests running side by side do not meet. 0 when none was found.
inline int freeUdpPortPair()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        port &= ~1;
        if (port > 1024 && port < 65534 && udpPortFree(port) && udpPortFree(port + 1))
            return port;
    }
    return 0;
}

inline bool tcpAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// What ffprobe says about a media file.
struct ProbeResult {
    // One key=value map per stream, in stream order (codec_name, codec_type, width, height,
    // r_frame_rate, sample_rate, channels).
    std::vector<std::map<std::string, std::string>> streams;
    std::vector<double> videoTimes; // packet pts_time of the video stream, in file order
    std::vector<double> audioTimes;

    const std::map<std::string, std::string> *stream(const std::string &type) const
    {
        for (const auto &s : streams)
            if (auto it = s.find("codec_type"); it != s.end() && it->second == type)
                return &s;
        return nullptr;
    }
    // Largest step between consecutive timestamps (0 with fewer than two).
    static double largestGap(const std::vector<double> &times)
    {
        double gap = 0;
        for (size_t i = 1; i < times.size(); ++i)
            gap = std::max(gap, times[i] - times[i - 1]);
        return gap;
    }
    // Largest step between consecutive timestamps that is shorter than `limit` (steps of `limit`
    // or more, slots an encoder left out after a stall, do not count).
    static double largestStepBelow(const std::vector<double> &times, double limit)
    {
        double gap = 0;
        for (size_t i = 1; i < times.size(); ++i)
            if (times[i] - times[i - 1] < limit)
                gap = std::max(gap, times[i] - times[i - 1]);
        return gap;
    }
    static double smallestStep(const std::vector<double> &times)
    {
        double step = 1e9;
        for (size_t i = 1; i < times.size(); ++i)
            step = std::min(step, times[i] - times[i - 1]);
        return times.size() < 2 ? 0 : step;
    }
};

inline std::vector<double> probePacketTimes(const std::string &path, const char *selector)
{
    std::vector<double> times;
    std::istringstream lines(runOutput({"ffprobe", "-v", "error", "-select_streams", selector, "-show_entries",
                                        "packet=pts_time", "-of", "csv=p=0", path}));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A")
            times.push_back(std::stod(line));
    return times;
}

inline ProbeResult probe(const std::string &path)
{
    ProbeResult result;
    std::istringstream lines(runOutput({"ffprobe", "-v", "error", "-show_entries",
                                        "stream=index,codec_name,codec_type,width,height,r_frame_rate,sample_rate,"
                                        "channels",
                                        "-of", "default=nw=0", path}));
    for (std::string line; std::getline(lines, line);) {
        if (line == "[STREAM]")
            result.streams.emplace_back();
        else if (const auto eq = line.find('='); eq != std::string::npos && !result.streams.empty())
            result.streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    result.videoTimes = probePacketTimes(path, "v:0");
    result.audioTimes = probePacketTimes(path, "a:0");
    return result;
}

// Frames that decode from the first video stream; -1 when ffprobe cannot open the file.
inline int decodedVideoFrames(const std::string &path)
{
    const std::string out = runOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                       "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path});
    try {
        return out.empty() ? -1 : std::stoi(out);
    } catch (...) {
        return -1;
    }
}

} // namespace pravelo::test
