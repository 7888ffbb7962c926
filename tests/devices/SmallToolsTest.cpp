// The small system tools: the CPU meter against stat lines and a clock of the test's own and once
// against this process's real /proc, the byte swaps of the vendor reports, the user's folders
// under a home of the test's own, whole-file writes, and the application id.

#include "devices/CPUTool.h"
#include "devices/QVBundleTool.h"
#include "devices/QVByteTool.h"
#include "devices/QVDirectoryTool.h"
#include "devices/QVFileTool.h"
#include "platform/AppPaths.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

using namespace pravelo::devices;
using pravelo::test::ScopedEnv;

namespace {

// A stat line with these times; the other fields are plausible numbers.
std::string statLine(const std::string &name, unsigned long long utime, unsigned long long stime,
                     unsigned long long startTicks)
{
    // The filler puts the values where /proc stat lines carry them: utime is field 14, stime field
    // 15 and the start time field 22, counted from 4242 as field 1. Adding or dropping a number
    // before startTicks would shift what the parser picks up.
    return "4242 (" + name + ") S 1 4242 4242 0 -1 4194560 1200 0 0 0 " + std::to_string(utime) + " " +
           std::to_string(stime) + " 0 0 20 0 7 0 " + std::to_string(startTicks) +
           " 123456789 4321 18446744073709551615 1 1 0 0 0 0 0 4096 17002 0 0 0 17 3 0 0 0 0 0\n";
}

// The ASSERT leaves only this helper when the file can't be opened, and the calling test runs on.
// The QFile closes when it goes out of scope, so the text is on disk by the time a meter or folder
// look-up reads it. Truncate keeps the tail of a longer earlier text from surviving.
void writeFile(const QString &path, const std::string &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// Whole microseconds of the given clock. The seconds are widened before the multiplication, and
// the nanoseconds are cut, not rounded: 3 s and 5999 ns give 3000005.
std::int64_t clockUs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

} // namespace

TEST(CPUTool, ReadsTheTimesAfterTheLastParenthesis)
{
    // The pair holds utime plus stime, then the start time, all in ticks. An empty optional means
    // the parser must refuse the line.
    struct Case {
        std::string line;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> cpuAndStart;
    };
    // The first row expects 150 + 50 = 200 ticks. The names with spaces, digits and parentheses
    // show why fields are counted from the last ")": splitting at spaces, or at the first ")",
    // would take parts of the name for fields. The erase at index 5 removes the "(" that follows
    // "4242 ".
    const Case cases[] = {
        {statLine("pravelo", 150, 50, 9000), {{200, 9000}}},
        {statLine("my studio app", 1, 2, 3), {{3, 3}}},
        {statLine("a) b (c) 1 2 3", 10, 20, 30), {{30, 30}}},
        {statLine(")", 7, 0, 5), {{7, 5}}},
        {statLine("", 0, 0, 0), {{0, 0}}},
        {"4242 (pravelo) S 1 2 3", std::nullopt},          // cut short
        {std::string(statLine("x", 1, 2, 3)).erase(5, 1), std::nullopt}, // no "("
        {"no parentheses at all 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto times = CPUTool::parseStat(c.line);
        // This has to stop the test on a mismatch, because the block below reads c.cpuAndStart
        // whenever a result came back.
        ASSERT_EQ(times.has_value(), c.cpuAndStart.has_value()) << c.line;
        if (times) {
            EXPECT_EQ(times->cpuTicks, c.cpuAndStart->first) << c.line;
            EXPECT_EQ(times->startTicks, c.cpuAndStart->second) << c.line;
        }
    }
    // Swaps the utime for text of the same length, so the field count stays right and only the
    // number is bad. The whole line must be refused; reading the leading 1 would give a plausible
    // but wrong load.
    std::string damaged = statLine("pravelo", 150, 50, 9000);
    damaged.replace(damaged.find(" 150 "), 5, " 1x0 ");
    EXPECT_FALSE(CPUTool::parseStat(damaged).has_value());
}

TEST(CPUTool, MeasuresFromTheProcessStartThenFromTheLastCall)
{
    QTemporaryDir dir;
    const QString stat = dir.path() + "/stat";
    pravelo::test::FakeClock clock;
    CPUTool::Options options;
    options.statPath = stat;
    // The lambda holds the clock by reference, so the clock is declared ahead of the meter and
    // outlives it.
    options.bootClockUs = [&] { return clock.nowUs(); };
    // Fixed at 100 so that one tick is 10 ms whatever the machine uses, and the sums below stay
    // whole.
    options.ticksPerSecond = 100;
    CPUTool meter(options);

    struct Step {
        std::uint64_t utime, stime;
        std::int64_t clockSeconds;
        float percent;
    };
    // Started 10 s after boot (1000 ticks).
    const Step steps[] = {
        {300, 200, 20, 50.0f},   // 5 s of processor time in the 10 s since the start
        {500, 400, 21, 400.0f},  // 4 s in 1 s: four processors busy
        {500, 400, 23, 0.0f},    // idle
        {500, 400, 23, 0.0f},    // no time passed
        {510, 405, 24, 15.0f},
    };
    // One meter runs through all the steps, since each result depends on the reading before it.
    // The last step goes from 900 to 915 ticks, which is 0.15 s of work in 1 s, so 15 percent. The
    // repeated clock value of 23 checks that a stretch of zero length gives 0 and not a division
    // by zero.
    for (const Step &s : steps) {
        writeFile(stat, statLine("pravelo (main)", s.utime, s.stime, 1000));
        clock.setUs(s.clockSeconds * 1'000'000);
        EXPECT_FLOAT_EQ(meter.measure(), s.percent) << s.clockSeconds;
    }

    // A missing file and an unparsable one both answer -1, which can't be mistaken for the 0 of an
    // idle process. Neither may move the stored reading.
    QFile::remove(stat);
    clock.advanceMs(1000);
    EXPECT_EQ(meter.measure(), -1.0f);
    writeFile(stat, "garbage");
    EXPECT_EQ(meter.measure(), -1.0f);
    // 1015 ticks against the 915 of the last good reading is 1 s of work, and the clock went from
    // 24 s to 26 s, so 50 percent. Had the failed calls moved the time forward, the same work
    // would count against 1 s and give 100.
    writeFile(stat, statLine("pravelo", 610, 405, 1000));
    clock.advanceMs(1000); // 2 s since the last good reading
    EXPECT_FLOAT_EQ(meter.measure(), 50.0f);
}

TEST(CPUTool, AnUnreadableStatFileGivesMinusOne)
{
    CPUTool::Options options;
    options.statPath = "/proc/self/no-such-file";
    CPUTool meter(options);
    EXPECT_EQ(meter.measure(), -1.0f);
}

TEST(CPUTool, ABusyThreadShowsInThisProcesssRealLoad)
{
    // With default options the meter reads the real process. The first call covers the time since
    // the start and also sets the baseline, so the second call covers the stretch that the two
    // clocks below measure.
    CPUTool meter;
    ASSERT_GE(meter.measure(), 0.0f); // since the process started
    const std::int64_t cpuStartUs = clockUs(CLOCK_PROCESS_CPUTIME_ID);
    const std::int64_t wallStartUs = clockUs(CLOCK_BOOTTIME);

    // One second of processor time, however long a busy machine takes to give it.
    std::thread busy([] {
        // This clock counts only the calling thread, so the limit has to be worked out inside the
        // thread itself.
        const std::int64_t until = clockUs(CLOCK_THREAD_CPUTIME_ID) + 1'000'000;
        // Volatile keeps the compiler from dropping a loop whose result nobody uses.
        volatile std::uint64_t spin = 0;
        while (clockUs(CLOCK_THREAD_CPUTIME_ID) < until)
            spin = spin + 1;
    });
    // Joined before measuring, so that the thread's full second falls inside the measured stretch.
    busy.join();

    const float percent = meter.measure();
    const double cpuUs = static_cast<double>(clockUs(CLOCK_PROCESS_CPUTIME_ID) - cpuStartUs);
    const double wallUs = static_cast<double>(clockUs(CLOCK_BOOTTIME) - wallStartUs);
    // For example, 1.0 s of processor time in 1.25 s of wall time is 80 percent. One 10 ms tick in
    // a second is already 1 percent, and the clocks are read slightly later than the meter, hence
    // the wide tolerance.
    const double reference = cpuUs / wallUs * 100.0;
    // The process's own clocks over the same stretch; /proc counts in ticks of 10 ms.
    EXPECT_NEAR(percent, reference, 10.0) << "wall " << wallUs / 1e6 << " s";
    EXPECT_GT(percent, 0.0f);
    EXPECT_GE(CPUTool::usageRate(), 0.0f);
}

TEST(QVByteTool, SwapsAndReadsBytes)
{
    // 0 and 0xFFFF read the same both ways; 0x00FF and 0x1234 are the rows that prove the bytes
    // change places.
    const std::pair<std::uint16_t, std::uint16_t> swaps16[] = {
        {4, 0x0400}, {0x1234, 0x3412}, {0, 0}, {0xFFFF, 0xFFFF}, {0x00FF, 0xFF00}};
    for (const auto &[in, out] : swaps16)
        EXPECT_EQ(QVByteTool::exchangeEndia16(in), out) << in;
    const std::pair<std::uint32_t, std::uint32_t> swaps32[] = {
        {0x12345678u, 0x78563412u}, {1, 0x01000000u}, {0xFF000000u, 0xFFu}, {0, 0}};
    for (const auto &[in, out] : swaps32)
        EXPECT_EQ(QVByteTool::exchangeEndia32(in), out) << in;

    // The memory checks below hold only on a little-endian host, so that is established first.
    EXPECT_FALSE(QVByteTool::isBigEndian());
    // A length of 4 written in memory order is the big-endian form of the vendor reports.
    const std::uint16_t length = QVByteTool::exchangeEndia16(4);
    std::array<std::uint8_t, 2> bytes{};
    // Copying the value shows its bytes as they lie in memory: 0x0400 is stored low byte first, as
    // 00 04.
    std::memcpy(bytes.data(), &length, 2);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 2>{0x00, 0x04}));

    const std::uint8_t raw[] = {0x12, 0x34};
    // The second byte is the high one: 0x34 * 256 + 0x12 = 13330.
    EXPECT_EQ(QVByteTool::bigEndian2ByteToInt(raw), 0x3412); // host order, no swap
    const std::uint8_t high[] = {0xFF, 0xFF};
    EXPECT_EQ(QVByteTool::bigEndian2ByteToInt(high), 0xFFFF); // never negative
}

TEST(QVDirectoryTool, FindsTheUsersFolders)
{
    QTemporaryDir home;
    // Both variables are needed: one decides where the folders lie, the other where Qt looks for
    // user-dirs.dirs. Without them the result would depend on who runs the test.
    ScopedEnv homeEnv("HOME", home.path().toUtf8());
    ScopedEnv config("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QDir().mkpath(home.path() + "/.config");
    // Only music and pictures are listed, so documents and downloads must fall back to their
    // default names under the home folder.
    writeFile(home.path() + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                                                       "XDG_PICTURES_DIR=\"$HOME/Photos\"\n");
    const std::pair<QString, QString> folders[] = {
        {QVDirectoryTool::documentDirectory(), home.path() + "/Documents"},
        {QVDirectoryTool::downloadDirectory(), home.path() + "/Downloads"},
        {QVDirectoryTool::musicDirectory(), home.path() + "/Tunes"},
        {QVDirectoryTool::picturesDirectory(), home.path() + "/Photos"},
    };
    for (const auto &[found, expected] : folders)
        EXPECT_EQ(found, expected);
    // 999 is no location Qt knows, and the answer is an empty string, not some default folder.
    EXPECT_EQ(QVDirectoryTool::directoryWithSearchPath(static_cast<QStandardPaths::StandardLocation>(999)), "");
}

TEST(QVDirectoryTool, TheMoviesFolderFollowsTheStudiosOwnSettings)
{
    QTemporaryDir dir;
    {
        ScopedEnv movies(pravelo::platform::AppPaths::kMoviesEnv, (dir.path() + "/clips").toUtf8());
        EXPECT_EQ(QVDirectoryTool::moviesDirectory(), dir.path() + "/clips");
        // The test never made this folder, so the look-up itself must have created it.
        EXPECT_TRUE(QDir(dir.path() + "/clips").exists());
    }
    // With no movies folder given, the path is built from the studio's home setting with "Movies"
    // added.
    ScopedEnv movies(pravelo::platform::AppPaths::kMoviesEnv, QByteArray());
    ScopedEnv home(pravelo::platform::AppPaths::kHomeEnv, (dir.path() + "/home").toUtf8());
    EXPECT_EQ(QVDirectoryTool::moviesDirectory(), dir.path() + "/home/Movies");
}

TEST(QVFileTool, WritesWholeFilesAndNeverTouchesAFolder)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/clip.json";

    EXPECT_TRUE(QVFileTool::savePath(path, "first"));
    QFile made(path);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), "first");
    made.close();

    EXPECT_TRUE(QVFileTool::savePath(path, "second, longer"));
    // Opened again after each save, because a handle kept open could go on showing the earlier
    // file.
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), "second, longer");
    made.close();

    // Empty data leaves an empty file in place; it neither fails nor deletes the file.
    EXPECT_TRUE(QVFileTool::savePath(path, QByteArray()));
    EXPECT_EQ(QFileInfo(path).size(), 0);

    // A folder at the path stays, with what it holds.
    const QString folder = dir.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/inside.txt", "kept");
    EXPECT_FALSE(QVFileTool::savePath(folder, "data"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo::exists(folder + "/inside.txt"));

    // A missing parent folder is an error and is not created. The listing that follows also proves
    // that no temporary file stays behind after the failed saves.
    EXPECT_FALSE(QVFileTool::savePath(dir.path() + "/missing/clip.json", "data"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"clip.json", "folder"}));
}

TEST(QVBundleTool, NamesTheApplication) { EXPECT_EQ(QVBundleTool::bundleID(), "com.tovan.pravelo"); }
