// The local recording: files cut by the record clock from another thread, with every picture and
// all the sound in exactly one file, read back with ffmpeg; and the record clock's cut rule.

#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/JobTestSupport.h"
#include "support/RecordedPictures.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "support/Wait.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace pravelo::devices;
using namespace pravelo::output;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(RecordJob, TheRecordClockCutsOnEveryMultipleOfTheFileLength)
{
    struct Case {
        std::int64_t seconds, minutes;
        bool due;
    };
    for (const Case c : {Case{0, 1, false}, Case{59, 1, false}, Case{60, 1, true}, Case{61, 1, false},
                         Case{120, 1, true}, Case{600, 10, true}, Case{660, 10, false}, Case{60, 0, false},
                         Case{-60, 1, false}})
        EXPECT_EQ(QVGlobalManger::recordSplitDue(c.seconds, c.minutes), c.due) << c.seconds << " " << c.minutes;
}

// A folder the recording cannot be written to (here a path through a file, which no user, root
// included, can create files in) starts nothing and is told once, naming the folder.
// The jobs manager recording into `folder` from a current camera, telling its notices and
// noting every recording state it tells.
struct RecordingRig {
    explicit RecordingRig(const QString &folder)
    {
        cameras.current = true;
        manager.jobs().setJobCameras(&cameras);
        manager.jobs().setJobNotices(notices);
        manager.settings().setRecordPath(folder);
        manager.jobs().recordingStateChange = [this](bool recording) { told.push_back(recording); };
    }

    pravelo::test::TestSettings settings;
    pravelo::output::OutputStudio manager{{settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), {}}};
    pravelo::test::TestCameras cameras;
    std::shared_ptr<pravelo::test::RecordingNotices> notices = std::make_shared<pravelo::test::RecordingNotices>();
    std::vector<bool> told;
};

TEST(RecordJob, ARecordingThatCannotStartInItsFolderIsTold)
{
    QTemporaryDir home;
    QFile file(home.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = file.fileName() + QStringLiteral("/Movies");
    RecordingRig rig(folder);
    auto &manager = rig.manager;
    const auto &told = rig.told;
    const auto &notices = rig.notices;

    manager.jobs().startRecording();
    EXPECT_FALSE(manager.jobs().recording());
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_EQ(notices->toasts, QStringList{folder + QStringLiteral(" recordLocalStartFailed")});
    EXPECT_EQ(manager.jobs().localRecordingNumber(), 0u);
}

// Records into `folder` while no file may grow past 256 KiB (a full disk, played by the process's
// file size limit), with an event loop of its own; exits 0 once the recording stopped and was told
// once, naming its folder.
[[noreturn]] void recordOntoAFullDisk(const QString &folder)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails (EFBIG) instead of killing
    const rlimit limit{256 * 1024, 256 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int argc = 1;
    char name[] = "record-job";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    RecordingRig rig(folder);
    auto &manager = rig.manager;
    const auto &told = rig.told;
    const auto &notices = rig.notices;
    manager.settings().setRecordLocalQuality(3); // 640 x 360
    manager.settings().setLiveFPS(30);
    manager.jobs().startRecording();
    if (!manager.jobs().recording())
        std::_Exit(2);
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { manager.jobs().fanOut().videoFrame(f); },
        [&](const AVFrame *f) { manager.jobs().fanOut().audioFrame(f); });
    feeder.start();
    const bool stopped = pravelo::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !manager.jobs().recording();
    });
    feeder.stop();
    QCoreApplication::processEvents();
    const bool toldOnce = notices->toasts == QStringList{folder + QStringLiteral(" recordLocalStopped")};
    std::_Exit(stopped && toldOnce && told == std::vector<bool>{true, false} ? 0 : 1);
}

// A recording whose file cannot be written any more stops and is told. In a child process, so
// that the file size limit binds nothing else.
TEST(RecordJobDeathTest, ARecordingWhoseFileCannotBeWrittenStopsAndIsTold)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir folder;
    EXPECT_EXIT(recordOntoAFullDisk(folder.path()), ::testing::ExitedWithCode(0), "");
}

TEST(RecordJob, CutsLoseNoPictureAndNoSound)
{
    pravelo::test::TestSettings settings;
    QTemporaryDir folder;
    pravelo::output::OutputStudio manager({settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), {}});
    pravelo::test::TestCameras cameras;
    cameras.current = true;
    manager.jobs().setJobCameras(&cameras);
    manager.settings().setRecordPath(folder.path());
    manager.settings().setRecordLocalQuality(3); // 640 x 360
    manager.settings().setLiveFPS(30);
    std::vector<bool> told;
    manager.jobs().recordingStateChange = [&](bool recording) { told.push_back(recording); };

    manager.jobs().startRecording();
    ASSERT_TRUE(manager.jobs().recording());
    manager.jobs().startRecording(); // ignored while recording
    EXPECT_EQ(told, std::vector<bool>{true});

    // 14 s of pictures with sound; the record clock's thread cuts at 4, 8 and 12 s.
    constexpr int kPictures = 14 * 30;
    // The feed waits for room in the encoder: nothing is dropped however loaded the machine.
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30,
        [&](const AVFrame *f) {
            pravelo::test::roomInRecording(manager.jobs(), true);
            manager.jobs().fanOut().videoFrame(f);
        },
        [&](const AVFrame *f) {
            pravelo::test::roomInRecording(manager.jobs(), false);
            manager.jobs().fanOut().audioFrame(f);
        },
        kPictures);
    feeder.stampIndex(true);
    feeder.start();
    std::thread clock([&] {
        for (int cut = 1; cut <= 3; ++cut) {
            pravelo::test::waitUntil([&] { return feeder.picturesFed() >= cut * 4 * 30; });
            manager.jobs().continueRecording();
        }
    });
    clock.join();
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return feeder.finished(); }));
    manager.jobs().stopLocalRecording();
    EXPECT_FALSE(manager.jobs().recording());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    manager.jobs().continueRecording(); // not recording: nothing

    // Four files; each one's pictures follow on from the last one's, and its sound lasts as long.
    struct File {
        std::string path;
        std::vector<int64_t> indices;
    };
    std::vector<File> files;
    for (const auto &entry : fs::directory_iterator(folder.path().toStdString()))
        if (entry.path().extension() == ".mp4")
            files.push_back({entry.path().string(), pravelo::test::recordedIndices(entry.path().string(), 640)});
    ASSERT_EQ(files.size(), 4u);
    for (const File &file : files)
        ASSERT_FALSE(file.indices.empty()) << file.path << " " << fs::file_size(file.path) << " bytes";
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) { return a.indices[0] < b.indices[0]; });
    // The encoder keeps its frame rate by showing a picture again when the next is late, so an
    // index may repeat; it may never jump, within a file or from one file to the next.
    int64_t last = files[0].indices[0];
    double soundSeconds = 0;
    for (const File &file : files) {
        SCOPED_TRACE(file.path);
        EXPECT_TRUE(fs::path(file.path).filename().string().starts_with("TOVAN-REC-"));
        for (const int64_t index : file.indices) {
            ASSERT_TRUE(index == last || index == last + 1) << "after picture " << last << " came " << index;
            last = index;
        }

        const auto probe = pravelo::test::probe(file.path);
        EXPECT_LT(pravelo::test::ProbeResult::largestGap(probe.audioTimes), 2.5 * 1024.0 / 44100.0);
        soundSeconds += double(probe.audioTimes.size()) * 1024.0 / 44100.0;
    }
    EXPECT_EQ(last, kPictures - 1);
    // The sound fed is in the files, without a hole inside any. (The encoder fills sound that
    // comes late with silence, so a busy machine may add some; a cut may split a frame.)
    EXPECT_GE(soundSeconds, kPictures / 30.0 - double(files.size()) * 1024.0 / 44100.0);
}
