#pragma once
// The studio's own CPU load, for the title bar: the processor time of this process (all its
// threads) since the previous reading, over the wall time since then, in percent of one
// processor, so it can exceed 100 on a computer with several. The first reading measures from
// the process's start.
//
// Read from /proc/self/stat: fields 14 (utime), 15 (stime) and 22 (starttime), in clock ticks;
// the wall time is the boot-time clock, the one starttime counts from. The command name (field 2)
// may hold spaces and parentheses, so the fields are counted after its last ")".
//
// Threads: any; a meter's previous reading is kept under its mutex.

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace pravelo::devices {

class CPUTool {
public:
    // The process's meter: percent since its previous call, or -1 when /proc cannot be read.
    static float usageRate();

    struct Options {
        QString statPath = QStringLiteral("/proc/self/stat");
        // Microseconds since boot; CLOCK_BOOTTIME when empty.
        std::function<std::int64_t()> bootClockUs;
        // Clock ticks per second of the stat fields; sysconf(_SC_CLK_TCK) when 0.
        long ticksPerSecond = 0;
    };

    // The times a stat line gives, in clock ticks.
    struct StatTimes {
        std::uint64_t cpuTicks = 0;   // utime + stime
        std::uint64_t startTicks = 0; // starttime, since boot
    };

    // None when the line is not a stat line.
    static std::optional<StatTimes> parseStat(std::string_view line);

    CPUTool();
    explicit CPUTool(Options options);

    // Percent of one processor since the previous call (the first: since the process started),
    // 0 when no time has passed, -1 when the stat file cannot be read or parsed.
    float measure();

private:
    Options options_;
    std::mutex mutex_;
    bool measured_ = false;            // guarded by mutex_
    bool failing_ = false;             // guarded by mutex_
    std::uint64_t lastCpuTicks_ = 0;   // guarded by mutex_
    std::int64_t lastWallUs_ = 0;      // guarded by mutex_
};

} // namespace pravelo::devices
