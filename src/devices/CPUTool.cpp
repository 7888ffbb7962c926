/*
 * Turns successive readings of a process's stat line and of a clock that counts from boot into a
 * percentage. measure() reads the file, has parseStat() pick the tick counts out of the text, and
 * divides the growth in ticks by the time gone by since the reading it stored last. Because of
 * that stored reading, callers that share a meter, as those of usageRate() do, shorten each
 * other's interval.
 */
#include "devices/CPUTool.h"

#include "platform/Log.h"

#include <QFile>

#include <charconv>
#include <ctime>
#include <unistd.h>

namespace pravelo::devices {

namespace {

std::int64_t bootTimeUs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The field `number` (1-based, as proc(5) counts) of the fields that follow the command name.
std::optional<std::uint64_t> fieldAfterName(std::string_view rest, int number)
{
    // `rest` starts with field 3 (the state).
    int field = 3;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && rest[pos] == ' ')
            ++pos;
        const std::size_t end = std::min(rest.find(' ', pos), rest.size());
        if (pos == end)
            break;
        if (field == number) {
            std::uint64_t value = 0;
            const auto [ptr, ec] = std::from_chars(rest.data() + pos, rest.data() + end, value);
            // The whole field must be a number: "12x" stops early and "-5" does not parse as
            // unsigned, so both give none.
            if (ec != std::errc() || ptr != rest.data() + end)
                return std::nullopt;
            return value;
        }
        ++field;
        pos = end;
    }
    return std::nullopt;
}

} // namespace

float CPUTool::usageRate()
{
    static CPUTool meter;
    return meter.measure();
}

std::optional<CPUTool::StatTimes> CPUTool::parseStat(std::string_view line)
{
    const std::size_t close = line.rfind(')');
    // Without a "(" find() returns npos, which is greater than close, so such a line is rejected
    // here too.
    if (close == std::string_view::npos || line.find('(') > close)
        return std::nullopt;
    std::string_view rest = line.substr(close + 1);
    // A newline left on the last field would make its number fail to parse.
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' '))
        rest.remove_suffix(1);
    const auto utime = fieldAfterName(rest, 14);
    const auto stime = fieldAfterName(rest, 15);
    const auto start = fieldAfterName(rest, 22);
    if (!utime || !stime || !start)
        return std::nullopt;
    return StatTimes{*utime + *stime, *start};
}

CPUTool::CPUTool() : CPUTool(Options{}) {}

CPUTool::CPUTool(Options options) : options_(std::move(options))
{
    if (!options_.bootClockUs)
        options_.bootClockUs = &bootTimeUs;
    if (options_.ticksPerSecond <= 0)
        options_.ticksPerSecond = sysconf(_SC_CLK_TCK);
}

float CPUTool::measure()
{
    std::lock_guard lock(mutex_);
    QFile file(options_.statPath);
    const QByteArray line = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const auto times = parseStat(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    if (!times || options_.ticksPerSecond <= 0) {
        // Asked once a second: tell the first failure of a run, not every one.
        if (!failing_)
            PV_LOG_WARN("CPUTool::usageRate: cannot read the times of {}", options_.statPath.toStdString());
        failing_ = true;
        // The stored reading stays as it was, so the next reading that succeeds covers the whole
        // gap.
        return -1;
    }
    failing_ = false;
    const std::int64_t nowUs = options_.bootClockUs();
    const double ticks = static_cast<double>(options_.ticksPerSecond);
    if (!measured_) {
        lastCpuTicks_ = 0;
        // With 100 ticks per second, a start at tick 5000 becomes 50,000,000 µs; together with
        // zero earlier ticks this makes the first result the average since the start.
        lastWallUs_ = static_cast<std::int64_t>(static_cast<double>(times->startTicks) / ticks * 1e6);
        measured_ = true;
    }
    const std::int64_t wallUs = nowUs - lastWallUs_;
    // The counts are unsigned: a total lower than the last would wrap to a huge number, so it
    // counts as no growth.
    const std::uint64_t cpuTicks = times->cpuTicks >= lastCpuTicks_ ? times->cpuTicks - lastCpuTicks_ : 0;
    lastCpuTicks_ = times->cpuTicks;
    lastWallUs_ = nowUs;
    if (wallUs <= 0)
        return 0;
    // For example, 50 ticks at 100 per second are 500,000 µs of processor time; over 1,000,000 µs
    // of wall time that is 50 percent.
    return static_cast<float>(static_cast<double>(cpuTicks) / ticks * 1e6 / static_cast<double>(wallUs) * 100.0);
}

} // namespace pravelo::devices
