// What a live start does with the live-platform manager's answer, against a real nginx-RTMP
// server: the global manager refreshes the selected accounts and pushes to each; a target saved in
// the RTMP editor is read back and goes live the same way.

#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/TestSupport.h"
#include "live/LivePlatformRtmpEditView.h"
#include "live/LivePlatformStore.h"
#include "live/LivePlatformsManager.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace pravelo::live;
using namespace std::chrono_literals;
using pravelo::output::QVGlobalManger;
using pravelo::test::NginxRtmpServer;
using pravelo::test::waitUntil;

namespace {

struct NoDialogs : LiveDialogs {
    QStringList toasts;
    void showAlert(const AlertRequest &) override {}
    void showToastFail(const QString &m) override { toasts.append(m); }
};

std::optional<bool> refreshAndWait(LivePlatformsManager &manager)
{
    std::optional<bool> result;
    manager.refreshAllPlatformUrl([&](bool ok) { result = ok; });
    waitUntil([&] {
        QCoreApplication::processEvents();
        return result.has_value();
    });
    return result;
}

// The studio's jobs with the live-platform manager handed to them, as the studio runs them.
struct LiveStudio {
    explicit LiveStudio(LivePlatformsManager &platforms)
    {
        manager.jobs().setLivePlatforms(&platforms);
        cameras.current = true;
        manager.jobs().setJobCameras(&cameras);
        manager.jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
        manager.settings().setLiveQuality(3); // 640 x 360
    }

    // Starts the live stream and feeds it `frames` pictures at 30 a second, with their sound.
    void goLive(int frames)
    {
        std::optional<bool> started;
        manager.jobs().startLiving([&](bool ok) { started = ok; });
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return started.has_value();
        }));
        ASSERT_EQ(started, std::optional<bool>(true));
        pravelo::test::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { manager.jobs().fanOut().videoFrame(f); },
            [&](const AVFrame *f) { manager.jobs().fanOut().audioFrame(f); }, frames);
        feeder.start();
        ASSERT_TRUE(waitUntil([&] { return feeder.finished(); }));
    }

    pravelo::test::TestSettings settings;
    pravelo::output::OutputStudio manager{{settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), {}}};
    pravelo::test::TestCameras cameras;
};

// A selected custom target pushing to `url`.
void addCustomTarget(LivePlatformsManager &manager, const std::string &url)
{
    auto target = LivePlatformChoseInfo::makeCustomTarget();
    target->url = QString::fromStdString(url);
    target->isSelected = true;
    manager.liveInfoCustom->account.push_back(target);
}

// A live start through the global manager, as the studio runs it: every selected account gets its
// push; then each stream must be recorded by nginx with its video and audio.
void goLiveAndExpectRecorded(LivePlatformsManager &platforms, NginxRtmpServer &server,
                             const std::vector<const char *> &streams)
{
    LiveStudio studio(platforms);
    ASSERT_NO_FATAL_FAILURE(studio.goLive(75));
    pravelo::output::OutputStudio &manager = studio.manager;
    std::vector<std::shared_ptr<pravelo::media::QVLivingInfos>> pushed;
    for (const auto &platform : platforms.allPlatforms())
        for (const auto &account : platform.accounts)
            if (account.isSelected)
                pushed.push_back(account.livingInfo);
    ASSERT_EQ(pushed.size(), streams.size());
    for (const auto &target : pushed)
        EXPECT_TRUE(target->isPushing());
    manager.jobs().stopLiving();
    EXPECT_FALSE(manager.jobs().living());

    for (const char *stream : streams) {
        std::vector<std::string> files;
        waitUntil([&] {
            files = server.recordings(stream);
            if (files.empty())
                return false;
            const auto probe = pravelo::test::probe(files.front());
            return probe.stream("video") && probe.stream("audio");
        }, 10s);
        ASSERT_EQ(files.size(), 1u) << stream;
        const auto probe = pravelo::test::probe(files.front());
        ASSERT_TRUE(probe.stream("video") && probe.stream("audio")) << stream;
        EXPECT_EQ(probe.stream("video")->at("codec_name"), "h264");
        EXPECT_EQ(probe.stream("audio")->at("codec_name"), "aac");
    }
}

} // namespace

TEST(LiveStart, TwoCustomTargetsGoLiveAndAFileTargetIsRefused)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());

    QTemporaryDir dir;
    pravelo::platform::UserDefaults defaults(dir.path() + "/settings.ini");
    pravelo::platform::SecretStore secrets(200ms);
    LivePlatformStore store(defaults, secrets);
    NoDialogs dialogs;
    LivePlatformsManager manager(&store, &dialogs);
    manager.setUp();
    const std::string fileTarget = dir.path().toStdString() + "/leak.flv";
    for (const std::string &url : {server.url("a"), server.url("b"), "file:" + fileTarget})
        addCustomTarget(manager, url);

    // The file target is refused and named; the two RTMP targets resolve.
    EXPECT_EQ(refreshAndWait(manager), std::optional<bool>(true));
    EXPECT_EQ(dialogs.toasts.size(), 1);
    EXPECT_EQ(manager.lastFailedAccounts().size(), 1);
    manager.liveInfoCustom->account[2]->isSelected = false;

    goLiveAndExpectRecorded(manager, server, {"a", "b"});
    EXPECT_FALSE(std::filesystem::exists(fileTarget));
}

TEST(LiveStart, ATargetSavedInTheEditorGoesLive)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());

    QTemporaryDir dir;
    pravelo::platform::UserDefaults defaults(dir.path() + "/settings.ini");
    pravelo::platform::SecretStore secrets(200ms);
    LivePlatformStore store(defaults, secrets);
    NoDialogs dialogs;
    {
        // Saved through the editor, as a user types it.
        LivePlatformsManager manager(&store, &dialogs);
        manager.setUp();
        LivePlatformRtmpEditView editor(manager);
        editor.setDialogs(&dialogs);
        LivePlatformListInfo custom;
        custom.type = QStringLiteral("RTMP");
        custom.name = QStringLiteral("Custom");
        editor.platformModel = custom;
        editor.loadData();
        editor.rtmpNameTF()->setText("nginx");
        const std::string address = server.url("k");
        editor.rtmpURLTF()->setText(QString::fromStdString(address.substr(0, address.size() - 2)));
        editor.keyTF()->setText("k");
        ASSERT_TRUE(editor.saveRtmpInfo());
    }
    // A later start reads it back from storage and selects it.
    LivePlatformsManager manager(&store, &dialogs);
    manager.setUp();
    ASSERT_EQ(manager.liveInfoCustom->account.size(), 1u);
    manager.liveInfoCustom->account.front()->isSelected = true;
    goLiveAndExpectRecorded(manager, server, {"k"});
}

namespace {

// (pts_time, size) of every packet nginx recorded, video and sound.
std::vector<std::pair<double, long>> recordedPackets(const std::string &path)
{
    std::vector<std::pair<double, long>> out;
    std::istringstream lines(pravelo::test::runOutput(
        {"ffprobe", "-v", "error", "-show_entries", "packet=pts_time,size", "-of", "csv=p=0", path}));
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0)
            continue;
        out.emplace_back(std::stod(line.substr(0, comma)), std::stol(line.substr(comma + 1)));
    }
    return out;
}

} // namespace

TEST(LiveStart, TheTitleBarFiguresAreThoseOfTheRunningPush)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir dir;
    pravelo::platform::UserDefaults defaults(dir.path() + "/settings.ini");
    pravelo::platform::SecretStore secrets(200ms);
    LivePlatformStore store(defaults, secrets);
    NoDialogs dialogs;
    LivePlatformsManager platforms(&store, &dialogs);
    platforms.setUp();
    addCustomTarget(platforms, server.url("figures"));
    LiveStudio studio(platforms);
    pravelo::output::OutputStudio &manager = studio.manager;
    EXPECT_FALSE(manager.jobs().livePushing());
    ASSERT_NO_FATAL_FAILURE(studio.goLive(120));
    ASSERT_TRUE(manager.jobs().livePushing());
    const int fps = manager.jobs().realtimeFps();
    const double mbps = manager.jobs().realtimeBit();
    manager.jobs().stopLiving();
    EXPECT_FALSE(manager.jobs().livePushing());
    EXPECT_EQ(manager.jobs().realtimeFps(), 0);

    std::vector<std::string> files;
    waitUntil([&] {
        files = server.recordings("figures");
        return !files.empty() && pravelo::test::probe(files.front()).stream("video");
    }, 10s);
    ASSERT_EQ(files.size(), 1u);
    // What nginx received in one second, pictures and bytes. The figures were read at one of the
    // last pictures: the stop then drains the encoder's last few into the stream. So the second
    // compared is the one ending at whichever of the last ten pictures nginx's bytes match best.
    const auto packets = recordedPackets(files.front());
    auto videoTimes = pravelo::test::probe(files.front()).videoTimes;
    ASSERT_GT(videoTimes.size(), 60u);
    std::sort(videoTimes.begin(), videoTimes.end());
    double bestMbps = 0;
    int bestPictures = 0;
    for (std::size_t i = videoTimes.size() - 10; i < videoTimes.size(); ++i) {
        const double end = videoTimes[i];
        const auto inWindow = [end](double t) { return t > end - 1.0 && t <= end; };
        long bytes = 0;
        for (const auto &[t, size] : packets)
            bytes += inWindow(t) ? size : 0;
        const double receivedMbps = bytes * 8.0 / 1e6;
        if (bestMbps == 0 || std::abs(receivedMbps - mbps) < std::abs(bestMbps - mbps)) {
            bestMbps = receivedMbps;
            bestPictures = static_cast<int>(std::count_if(videoTimes.begin(), videoTimes.end(), inWindow));
        }
    }
    EXPECT_NEAR(fps, bestPictures, bestPictures * 0.1);
    EXPECT_NEAR(mbps, bestMbps, bestMbps * 0.1);
}
