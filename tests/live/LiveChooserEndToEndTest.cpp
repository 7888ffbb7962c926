// Choosing targets and going live as the studio does it, with the real global manager: a Facebook
// account signed in on the platform peer (its live video pushed to nginx-RTMP) and a custom target
// where nobody listens. The strip, in a small host standing in for the output pane, names both
// platforms and marks the custom one failed; its button explains and reopens the chooser, whose
// Facebook row shows the viewer count and copies the share address. A restart while live pushes
// again, and a server that goes away marks its platform until it comes back. With PRAVELO_SCREENSHOT_DIR set the
// chooser and the strip are saved there, in English and Chinese.

#include "support/FacebookRig.h"
#include "output/jobs/OutputStudio.h"
#include "support/LiveChooserFixture.h"
#include "support/LivingStripPlatforms.h"
#include "SimTls.h"
#include "live/LivePlatformChoseInfoCell.h"
#include "live/LivePlatformChoseView.h"
#include "live/LivePushStates.h"
#include "live/LivingStatusBar.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/SettingLanternCell.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QSignalSpy>

using namespace pravelo;
using namespace std::chrono_literals;
using live::LivePlatformChoseView;
using live::LivingStatusBar;
using pravelo::test::NginxRtmpServer;

using pravelo::test::kStripFacebook;
using pravelo::test::kStripRtmp;

namespace {

void feed(output::QVGlobalManger &global, int frames)
{
    pravelo::test::RealTimeFeeder feeder(
        640, 360, 30, [&](const AVFrame *f) { global.fanOut().videoFrame(f); },
        [&](const AVFrame *f) { global.fanOut().audioFrame(f); }, frames);
    feeder.start();
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return feeder.finished();
    }, 120s));
}

void screenshot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    for (const char *language : {"en", "zh-Hans"}) {
        uikit::Localization::shared().setCurrentLanguage(language);
        test::settleEvents();
        QTest::qWait(100);
        const QImage picture = QGuiApplication::platformName() == "xcb"
                                   ? QGuiApplication::primaryScreen()->grabWindow(0).toImage()
                                   : window->grab().toImage();
        picture.save(QDir(dir).filePath(name + "-" + QString(language).replace('-', '_') + ".png"));
    }
    uikit::Localization::shared().setCurrentLanguage("en");
    test::settleEvents();
}

// Waits until the platform's marks settle on `failed`.
bool settlesOn(QSignalSpy &spy, int platform, bool failed)
{
    return test::waitUntil([&] {
        QCoreApplication::processEvents();
        for (const auto &signal : spy)
            if (signal.at(0).toInt() == platform && signal.at(1).toBool() == failed)
                return true;
        return false;
    }, test::kPeerWait);
}

// Presses start until the stream runs: opening the push must beat the encoder's watchdog, which
// a busy machine may miss over the platform peer's TLS.
bool startFrom(LivePlatformChoseView *view)
{
    QSignalSpy finished(view, &LivePlatformChoseView::liveStartFinished);
    for (int attempt = 0; attempt < 3; ++attempt) {
        view->livingBtn()->click();
        const int before = static_cast<int>(finished.count());
        if (!test::waitUntil([&] {
                QCoreApplication::processEvents();
                return finished.count() > before;
            }, test::kPeerWait))
            return false;
        if (finished.last().at(0).toBool())
            return true;
    }
    return false;
}

using LiveChooserEndToEnd = test::MainWindowFixture;

TEST_F(LiveChooserEndToEnd, ChosenTargetsGoLiveAndTheStripMarksTheFailedPush)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    uikit::Localization::shared().setCurrentLanguage("en"); // as the studio does before any view
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    platformsim::PlatformSim graph;
    ASSERT_TRUE(test::startTls(graph));
    test::ScriptedSignIn form;
    test::FacebookRig rig(graph, graph, &form);
    const std::string anyStream = server.url("x");
    rig.sim.rtmpBase = QString::fromStdString(anyStream.substr(0, anyStream.size() - 2));
    rig.sim.liveViews = 42;
    ASSERT_TRUE(rig.signIn());
    live::LivePlatformsManager &platforms = *rig.manager;

    // A YouTube channel shown but not chosen, and a custom target where nobody listens.
    auto channel = live::LivePlatformChoseInfo::make("YouTube");
    channel->name = "Studio channel";
    platforms.liveInfoYoutube->account.push_back(channel);
    auto closed = live::LivePlatformChoseInfo::makeCustomTarget();
    closed->name = "Backup server";
    closed->content = "nobody listens";
    closed->url = QStringLiteral("rtmp://127.0.0.1:%1/live/none").arg(pravelo::test::freeTcpPort());
    platforms.liveInfoCustom->account.push_back(closed);
    ASSERT_TRUE(platforms.saveJsonToLocal(*platforms.liveInfoCustom));

    pravelo::test::TestSettings settings;
    pravelo::test::TestCameras cameras;
    cameras.current = true;
    output::QVGlobalManger::JobOptions options;
    options.live.loadingTimeout = 90s;
    pravelo::output::OutputStudio global({settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), options});
    global.settings().setLiveQuality(3);
    global.jobs().setJobCameras(&cameras);
    global.jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
    global.jobs().setLivePlatforms(&platforms);
    // Recording while live, into a folder of the test's own.
    QTemporaryDir recordings;
    global.settings().setRecordPath(recordings.path());
    global.settings().setRecordLocal(true);
    global.settings().setLivingRecord(true);
    live::LiveChooserServices services;
    services.platforms = &platforms;
    services.global = &global.jobs();
    services.http = &rig.http;
    services.pictures = &rig.pictures;

    // The host: the strip along the bottom of the window's content, 50 high, as the output pane
    // will place it.
    live::LivePushStates states;
    main->centralWidget()->setStyleSheet(QStringLiteral("background: #0A171F;")); // the pane's dark ground
    auto *strip = new LivingStatusBar(services, states, main->centralWidget());
    strip->setGeometry(0, main->centralWidget()->height() - 50, main->centralWidget()->width(), 50);
    strip->show();
    strip->follow(global.jobs());
    QSignalSpy settled(strip, &LivingStatusBar::pushStateSettled);

    QPointer<uikit::AlertView> dialog = LivePlatformChoseView::showIn(services);
    auto *view = qobject_cast<LivePlatformChoseView *>(dialog->contentView());
    ASSERT_NE(view, nullptr);
    test::settleEvents();
    ASSERT_EQ(view->cells().size(), 3u); // Facebook, YouTube, RTMP
    view->cells()[0]->click();
    view->cells()[2]->click();
    EXPECT_EQ(view->selectPlatfromCell()->rightBtn()->title(), "2/ 4");
    screenshot(dialog->window(), "live-chooser");

    ASSERT_TRUE(startFrom(view));
    const auto facebook = platforms.liveInfoFacebook->account.front();
    test::settleEvents();
    EXPECT_TRUE(!dialog || dialog->isDismissed());
    EXPECT_TRUE(global.jobs().recording()); // the start began the recording asked for
    ASSERT_NE(strip->platformButton(kStripFacebook), nullptr);
    ASSERT_NE(strip->platformButton(kStripRtmp), nullptr);
    EXPECT_EQ(strip->platformButton(1), nullptr);
    EXPECT_TRUE(settlesOn(settled, kStripRtmp, true));
    EXPECT_TRUE(strip->failureMark(kStripRtmp)->isVisible());

    // A healthy push tells the views nothing after it started.
    live::LivePushObserver *facebookPush = states.observerFor(facebook->livingInfo.get());
    ASSERT_NE(facebookPush, nullptr);
    EXPECT_TRUE(facebookPush->isPushing());
    QSignalSpy facebookChanges(facebookPush, &live::LivePushObserver::pushingChanged);
    feed(global.jobs(), 150);
    EXPECT_EQ(facebookChanges.count(), 0);
    EXPECT_FALSE(strip->failureMark(kStripFacebook)->isVisible());
    screenshot(main.get(), "live-strip");

    // The failed platform explains; the user confirms "baseEdit" and the chooser opens.
    QSignalSpy opened(strip, &LivingStatusBar::chooserOpened);
    strip->platformButton(kStripRtmp)->click();
    ASSERT_FALSE(rig.dialogs.alerts.empty());
    EXPECT_EQ(rig.dialogs.alerts.back().title, uikit::localized("pushStreamFailed"));
    EXPECT_EQ(rig.dialogs.alerts.back().confirmTitle, uikit::localized("baseEdit"));
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return opened.count() == 1;
    }));
    auto *again = qobject_cast<LivePlatformChoseView *>(opened.at(0).at(0).value<uikit::AlertView *>()->contentView());
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->cells().size(), 3u);
    live::LivePlatformChoseInfoCell *facebookRow = again->cells()[0];
    live::LivePlatformChoseInfoCell *closedRow = again->cells()[2];
    EXPECT_TRUE(closedRow->stateBtn()->isVisibleTo(closedRow));
    EXPECT_TRUE(closedRow->stateBtn()->isSelected);
    EXPECT_TRUE(facebookRow->stateBtn()->isVisibleTo(facebookRow));
    EXPECT_FALSE(facebookRow->stateBtn()->isSelected);
    EXPECT_TRUE(facebookRow->shareBtn()->isVisibleTo(facebookRow));
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return facebookRow->audienceNumBtn()->title() == ":42";
    }, test::kPeerWait));
    ASSERT_TRUE(facebook->viewAddress.has_value());
    facebookRow->shareBtn()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(test::kSite) + rig.sim.permalink);

    // A viewer count that comes back after its row went changes nothing.
    std::function<void(qint64)> late;
    platforms.setFacebookViewNumber([&](const auto &, auto done) { late = std::move(done); });
    {
        live::LivePlatformChoseInfoCell row(services);
        row.configure(facebook);
    }
    ASSERT_TRUE(late);
    late(5);

    // Start again while live: a new live video, pushed and recorded as a second stream.
    const QString firstKey = rig.sim.liveVideos().last().streamKey;
    ASSERT_TRUE(startFrom(again));
    const QString secondKey = rig.sim.liveVideos().last().streamKey;
    EXPECT_NE(firstKey, secondKey);
    feed(global.jobs(), 60);
    // The Facebook server goes away mid-push: its platform is marked.
    const int seen = static_cast<int>(settled.count());
    server.stop();
    feed(global.jobs(), 30);
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        for (int i = seen; i < settled.count(); ++i)
            if (settled.at(i).at(0).toInt() == kStripFacebook && settled.at(i).at(1).toBool())
                return true;
        return false;
    }, test::kPeerWait));
    EXPECT_TRUE(strip->failureMark(kStripFacebook)->isVisible());
    // It comes back on the same port: the push is opened again and the mark goes.
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !strip->failureMark(kStripFacebook)->isVisible() && strip->buttonTag(kStripFacebook) == 0;
    }, test::kPeerWait));
    live::LivePushObserver *restartedPush = states.observerFor(facebook->livingInfo.get());
    ASSERT_NE(restartedPush, nullptr);
    EXPECT_TRUE(restartedPush->isPushing());
    EXPECT_FALSE(strip->failureMark(kStripRtmp)->isHidden()); // nobody ever listened there
    // The new connection carries the stream: nginx records it as a second file of that key.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return server.recordings(secondKey.toStdString()).size() == 2;
    }, test::kPeerWait));
    feed(global.jobs(), 60);

    global.jobs().stopLiving();
    global.jobs().stopRecording();
    test::settleEvents();
    EXPECT_FALSE(QDir(recordings.path()).entryList({"*.mp4"}, QDir::Files).isEmpty());
    EXPECT_EQ(strip->platformButton(kStripFacebook), nullptr);
    EXPECT_FALSE(strip->titleLabel()->isVisible());

    const auto firstFiles = server.recordings(firstKey.toStdString());
    auto files = server.recordings(secondKey.toStdString());
    ASSERT_EQ(firstFiles.size(), 1u);
    ASSERT_EQ(files.size(), 2u); // before the server went, and after it came back
    files.insert(files.begin(), firstFiles.front());
    for (const std::string &file : files) {
        const auto probe = pravelo::test::probe(file);
        ASSERT_TRUE(probe.stream("video") && probe.stream("audio")) << file;
        EXPECT_EQ(probe.stream("video")->at("codec_name"), "h264");
        EXPECT_EQ(probe.stream("audio")->at("codec_name"), "aac");
        EXPECT_GT(probe.videoTimes.size(), 10u);
    }
    delete strip;
}

} // namespace
