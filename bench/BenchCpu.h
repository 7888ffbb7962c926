#pragma once
// CPU seconds as the benchmarks count them: this process's, a child's that was waited for, and
// another running process's (from /proc); a running process's resident memory; the machine's
// load, printed beside the figures it disturbs; and the cores the camera's pushing processes run on.

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pravelo::bench {

inline double cpuSeconds(const rusage &u)
{
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// utime + stime of a running process; 0 when it cannot be read.
inline double processCpu(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    }
    return ticks / sysconf(_SC_CLK_TCK);
}

// The resident set of a running process in KiB (VmRSS); 0 when it cannot be read.
inline long residentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// This process's heap as glibc's allocator sees it, in MiB: what its blocks hold (in use), what it
// keeps free inside its heaps (not given back to the kernel) and what it mapped for large blocks.
struct Heap {
    double inUseMiB = 0;
    double keptFreeMiB = 0;
    double mappedMiB = 0;
};

inline Heap heapNow()
{
    const struct mallinfo2 info = mallinfo2();
    constexpr double kMiB = 1024.0 * 1024.0;
    return {static_cast<double>(info.uordblks) / kMiB, static_cast<double>(info.fordblks) / kMiB,
            static_cast<double>(info.hblkhd) / kMiB};
}

// The one-minute load average; 0 when it cannot be read.
inline double loadAverage()
{
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// The cores PRAVELO_BENCH_CAMERA_CPUS lists (such as "2,3"); empty when it is not set. With the
// studio pinned to its own cores (taskset) and stress-ng beside it, the camera keeps sending.
inline std::vector<int> cameraCpus()
{
    std::vector<int> cpus;
    const char *list = std::getenv("PRAVELO_BENCH_CAMERA_CPUS");
    for (const char *at = list; at && *at;) {
        char *end = nullptr;
        const long cpu = std::strtol(at, &end, 10);
        if (end == at)
            break;
        cpus.push_back(static_cast<int>(cpu));
        at = *end == ',' ? end + 1 : end;
    }
    return cpus;
}

// Moves this process's children that push a camera stream (an ffmpeg sending RIST to a listener
// on loopback) onto `cpus`; call it again after a push (re)starts.
inline void pinCameraPushes(const std::vector<int> &cpus)
{
    if (cpus.empty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    const std::string parent = std::to_string(::getpid());
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the parent follows the closing parenthesis and the state.
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.compare(close + 4, parent.size() + 1, parent + " ") != 0)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (command.find("rist://127.0.0.") != std::string::npos)
            sched_setaffinity(std::atoi(name.c_str()), sizeof set, &set);
    }
}

} // namespace pravelo::bench
