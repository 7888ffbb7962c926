// What a live start does with the manager's answer, against a real nginx-RTMP server: the push
// targets come from allPlatforms() after a successful refresh and go to the live stream handler;
// a target saved in the RTMP editor is read back and goes live the same way.

#include "live/LivePlatformRtmpEditView.h"
#include "live/LivePlatformStore.h"
#include "live/LivePlatformsManager.h"
#include "media/push/QVStreamHandler.h"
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

#include <atomic>
#include <filesystem>
#include <thread>

using namespace pravelo::live;
using namespace std::chrono_literals;
using pravelo::media::QVStreamHandler;
using pravelo::peer::NginxRtmpServer;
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

// As the global manager does after a successful refresh: every selected account's address into
// its push target, one live stream to all of them; then each stream must be recorded by nginx
// with its video and audio.
void goLiveAndExpectRecorded(LivePlatformsManager &manager, NginxRtmpServer &server,
                             const std::vector<const char *> &streams)
{
    QVStreamHandler handler(QVStreamHandler::kTypeLive);
    handler.setVideoQuality(3, 30, "");
    std::vector<std::shared_ptr<pravelo::media::QVLivingInfos>> targets;
    for (const auto &platform : manager.allPlatforms())
        for (const auto &account : platform.accounts)
            if (account.isSelected) {
                account.livingInfo->type = platform.type.toStdString();
                account.livingInfo->url = account.url.toStdString();
                targets.push_back(account.livingInfo);
            }
    ASSERT_EQ(targets.size(), streams.size());
    handler.setLiveInfos(targets);
    std::atomic<int> pictures{0};
    handler.setLivingBitrateListen([&](int fps, double) { pictures += fps; });
    ASSERT_TRUE(handler.start());
    {
        pravelo::synth::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { handler.enQueueVideoFrame(f); },
            [&](const AVFrame *f) { handler.enQueueAudioFrame(f); });
        feeder.start();
        EXPECT_TRUE(waitUntil([&] { return pictures.load() >= 60; }, 60s));
        feeder.stop();
    }
    for (const auto &target : targets)
        EXPECT_TRUE(target->isPushing());
    handler.stop();

    for (const char *stream : streams) {
        std::vector<std::string> files;
        waitUntil([&] {
            files = server.recordings(stream);
            if (files.empty())
                return false;
            const auto probe = pravelo::peer::probe(files.front());
            return probe.stream("video") && probe.stream("audio");
        }, 10s);
        ASSERT_EQ(files.size(), 1u) << stream;
        const auto probe = pravelo::peer::probe(files.front());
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
    for (const std::string &url : {server.url("a"), server.url("b"), "file:" + fileTarget}) {
        auto target = LivePlatformChoseInfo::makeCustomTarget();
        target->url = QString::fromStdString(url);
        target->isSelected = true;
        manager.liveInfoCustom->account.push_back(target);
    }

    EXPECT_EQ(refreshAndWait(manager), std::optional<bool>(false));
    EXPECT_EQ(dialogs.toasts.size(), 1);
    manager.liveInfoCustom->account[2]->isSelected = false;
    ASSERT_EQ(refreshAndWait(manager), std::optional<bool>(true));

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
        LivePlatformRtmpEditView editor;
        editor.setManager(&manager);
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
    ASSERT_EQ(refreshAndWait(manager), std::optional<bool>(true));
    goLiveAndExpectRecorded(manager, server, {"k"});
}
