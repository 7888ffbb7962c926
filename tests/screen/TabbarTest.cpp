// The bottom bar over real services: the connected-device service with camera peers of
// tools/camera-sim over TLS (their SD cards from the fixture) or a USB camera on FFmpeg's
// generated pictures, a real output hub, and the global manager whose live push goes to nginx-RTMP
// and whose local recording the record clock cuts into files. With PRAVELO_SCREENSHOT_DIR set the
// bar is saved there idle, recording and live.

#include "screen/RecorderSettingView.h"
#include "screen/RecordSaveToast.h"
#include "screen/SdCardDeviceCollectionItem.h"
#include "screen/SdCardDeviceListView.h"
#include "screen/SdCardRecordListView.h"
#include "screen/Tabbar.h"
#include "screen/TabbarViewController.h"
#include "screen/TimerButton.h"

#include "PreviewRig.h"
#include "SdCardBrowseBench.h"
#include "devices/JobTestSupport.h"
#include "devices/QVGlobalManger.h"
#include "devices/TestSupport.h"
#include "live/LiveChooserFixture.h"
#include "live/LivePlatformChoseInfoCell.h"
#include "live/LivePlatformChoseView.h"
#include "output/hub/MediaOutputService.h"
#include "support/LogFile.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/RectButton.h"
#include "uikit/SettingLanternCell.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace pravelo;
using namespace pravelo::screen;
using namespace pravelo::test;
using namespace std::chrono_literals;
using assisttest::waitFor;
using uikit::localized;

namespace {

// The dialogs on screen, newest last.
QList<uikit::AlertView *> openDialogs()
{
    QList<uikit::AlertView *> found;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *alert = qobject_cast<uikit::AlertView *>(widget); alert && !alert->isDismissed())
            found << alert;
    return found;
}

uikit::AlertView *dialogTitled(const QString &title)
{
    for (uikit::AlertView *alert : openDialogs())
        if (alert->titleLabel()->text() == title)
            return alert;
    return nullptr;
}

void closeDialogs()
{
    for (uikit::AlertView *alert : openDialogs())
        alert->dismiss();
    settleEvents();
}

// Stands in for the file manager.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Every set_live_state a camera peer received, as its liveState values (JSON Booleans only).
QList<QJsonValue> liveStates(const assisttest::SimCamera &camera)
{
    QList<QJsonValue> states;
    for (const QJsonObject &m : camera.control->receivedNamed(QStringLiteral("set_live_state"))) {
        const QJsonObject head = m.value(QStringLiteral("head")).toObject();
        EXPECT_EQ(head.value(QStringLiteral("type")).toInt(), 6);
        EXPECT_EQ(head.value(QStringLiteral("msgValue")).toInt(), 11025);
        states << head.value(QStringLiteral("liveState"));
    }
    return states;
}

class TabbarTest : public ::testing::Test {
protected:
    TabbarTest()
    {
        bench.manager->setRecordPath(folder.path());
        bench.manager->setJobNotices(std::make_shared<devtest::RecordingNotices>());
    }
    ~TabbarTest() override
    {
        closeDialogs();
        controller.reset();
        bench.manager->stopLiving();
        bench.manager->stopRecording();
        hub.reset();
    }

    TabbarControllerServices services()
    {
        ScreenServices screen;
        screen.cameras = bench.service.get();
        screen.output = hub.get();
        screen.settings = bench.manager.get();
        screen.platforms = platforms.get();
        TabbarControllerServices made = TabbarControllerServices::from(screen);
        made.sdCard.list = bench.listOptions();
        return made;
    }
    Tabbar *makeBar()
    {
        controller = std::make_unique<TabbarViewController>(services(), &bench.window);
        controller->setGeometry(0, bench.window.height() - Tabbar::kHeight, bench.window.width(), Tabbar::kHeight);
        controller->show();
        return controller->tabbar();
    }
    // A live-platform manager over a private store, with one custom RTMP target.
    void makePlatforms(const std::string &url)
    {
        store = std::make_unique<live::LivePlatformStore>(liveDefaults, liveSecrets);
        platforms = std::make_unique<live::LivePlatformsManager>(store.get(), &dialogs);
        platforms->setUp();
        auto target = live::LivePlatformChoseInfo::makeCustomTarget();
        target->name = QStringLiteral("Studio server");
        target->content = QStringLiteral("nginx");
        target->url = QString::fromStdString(url);
        target->isSelected = true; // chosen last time: the next start begins unchosen
        platforms->liveInfoCustom->account.push_back(target);
        ASSERT_TRUE(platforms->saveJsonToLocal(*platforms->liveInfoCustom));
        devices::LivePlatforms::registerInstance(platforms.get());
    }
    static void keepBar(Tabbar *bar, const QString &name)
    {
        QTest::qWait(200); // deferred looks
        keepScreenshot(bar, name);
    }

    SdCardBench bench;
    std::unique_ptr<output::MediaOutputService> hub = makeHub(bench.service.get());
    QTemporaryDir folder{QDir::tempPath() + "/bar rec-XXXXXX"};
    QTemporaryDir liveDir;
    platform::UserDefaults liveDefaults{liveDir.path() + "/live.ini"};
    platform::SecretStore liveSecrets{std::chrono::milliseconds(200)};
    std::unique_ptr<live::LivePlatformStore> store;
    ChooserDialogs dialogs;
    std::unique_ptr<live::LivePlatformsManager> platforms;
    std::unique_ptr<TabbarViewController> controller;
};

TEST(TabbarImages, EveryNamedPictureOfTheBarIsDelivered)
{
    for (const char *name : {"home_tab_sound", "home_tab_sound_sel", "home_tab_switch", "home_tab_switch_sel",
                             "home_tab_album", "home_tab_card", "home_tab_virtual_camera",
                             "home_tab_virtual_camera_sel", "home_tab_record", "home_tab_recording", "home_live",
                             "setting_single_chose", "more_feedback_chose"})
        EXPECT_FALSE(uikit::appImage(QString::fromLatin1(name)).isNull()) << name;
}

TEST_F(TabbarTest, ButtonsFollowTheCamerasAndTheVirtualCamera)
{
    Tabbar *bar = makeBar();
    for (int tag = 10; tag <= 16; ++tag)
        EXPECT_EQ(bar->buttonWithTag(tag)->property("tag").toInt(), tag);
    // Nothing connected: no card, no virtual camera.
    EXPECT_FALSE(bar->cardButton()->isEnabled());
    EXPECT_FALSE(bar->virtualCameraButton()->isEnabled());
    EXPECT_TRUE(bar->soundButton()->isEnabled());
    EXPECT_TRUE(bar->liveButton()->isEnabled());
    EXPECT_EQ(bar->liveButton()->geometry(), QRect(bar->width() - 8 - 184, 20, 184, 40));
    keepBar(bar, QStringLiteral("tabbar-idle.png"));

    // Network cameras: the card and the virtual camera.
    auto [red, redCamera] = bench.cameraWithCard(0, QStringLiteral("Red"));
    ASSERT_TRUE(redCamera);
    ASSERT_TRUE(waitFor([&] { return bar->cardButton()->isEnabled() && bar->virtualCameraButton()->isEnabled(); }));

    // The virtual camera on: no sound switch, no live; off: both again.
    bar->virtualCameraButton()->click();
    EXPECT_TRUE(hub->isVirtualCamera());
    EXPECT_FALSE(bar->soundButton()->isEnabled());
    EXPECT_FALSE(bar->liveButton()->isEnabled());
    bar->virtualCameraButton()->click();
    EXPECT_FALSE(hub->isVirtualCamera());
    EXPECT_TRUE(bar->soundButton()->isEnabled());
    EXPECT_TRUE(bar->liveButton()->isEnabled());

    // The current camera goes while the virtual camera is on: the switch is disabled, still on.
    bar->virtualCameraButton()->click();
    bench.service->deleteDevice(redCamera);
    ASSERT_TRUE(waitFor([&] { return !bar->virtualCameraButton()->isEnabled(); }));
    EXPECT_TRUE(bar->virtualCameraButton()->isChecked());
    EXPECT_TRUE(hub->isVirtualCamera());
    hub->setIsVirtualCamera(false);
    EXPECT_TRUE(bar->liveButton()->isEnabled());
}

TEST(TabbarUsb, AUsbCameraLeavesTheCardDisabledAndHearsNothingOfLive)
{
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    StudioSettings settings;
    CameraRig rig(*settings.manager);
    TabbarServices services;
    services.cameras = rig.service.get();
    services.global = settings.manager.get();
    Tabbar bar(services);
    ASSERT_TRUE(rig.connect(QStringLiteral("USB Cam"), "testsrc=size=320x240:rate=10"));
    ASSERT_TRUE(waitFor([&] { return bar.virtualCameraButton()->isEnabled(); }));
    EXPECT_FALSE(bar.cardButton()->isEnabled());
    // A live state change reaches no USB camera (it has no control connection) and harms nothing.
    emit settings.manager->livingChanged(true);
    EXPECT_TRUE(bar.liveButton()->running());
    emit settings.manager->livingChanged(false);
    EXPECT_EQ(bar.liveButton()->title(), localized("centerStartLive"));
}

TEST_F(TabbarTest, SoundDirectorFolderAndLanguage)
{
    LogFile log(pravelo::log::Level::Debug);
    ToastRecorder toasts;
    Tabbar *bar = makeBar();
    QList<int> handled;
    const auto handler = bar->block;
    bar->block = [&](int index) {
        handled << index;
        handler(index);
    };

    bar->soundButton()->click();
    EXPECT_FLOAT_EQ(hub->volume(), 0.0f);
    bar->soundButton()->click();
    EXPECT_FLOAT_EQ(hub->volume(), 1.0f);

    bar->directButton()->click();
    EXPECT_TRUE(bench.manager->directorOpen());
    bar->directButton()->click();
    EXPECT_FALSE(bench.manager->directorOpen());
    EXPECT_TRUE(waitFor([&] { return toasts.messages.size() >= 2; }));
    EXPECT_EQ(toasts.messages, (QStringList{localized("centerAutoDirectOpen"), localized("centerAutoDirectClose")}));

    FolderOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    bar->albumButton()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())}); // a folder with a space

    EXPECT_EQ(handled, (QList<int>{0, 0, 2}));
    EXPECT_EQ(log.count("Action: Home tab press audio"), 2);
    EXPECT_EQ(log.count("Action: Home tab press album"), 1);
    EXPECT_EQ(log.count("Action: Home tab press direct"), 0); // the bar keeps the director to itself

    // Every index outside 0 to 5 is the live row.
    for (int index : {6, 7, 16, -1})
        controller->handleTab(index);
    EXPECT_EQ(log.count("Action: Home tab press live"), 4);

    // A language switch re-titles all seven, the live button included.
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("zh-Hans"));
    settleEvents();
    for (int index = 0; index < 7; ++index) {
        QWidget *button = bar->buttonWithTag(10 + index);
        const QString text = index == 1 || index >= 5 ? static_cast<uikit::CustomButton *>(button)->title()
                                                      : static_cast<uikit::RectButton *>(button)->text();
        EXPECT_EQ(text, localized(Tabbar::titleKey(index))) << index;
        EXPECT_NE(text, QString::fromLatin1(Tabbar::titleKey(index))) << index; // translated
    }
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    settleEvents();
    EXPECT_EQ(bar->liveButton()->title(), localized("centerStartLive"));
}

TEST_F(TabbarTest, TheCardButtonOpensTheChooserAndACardItsRecordings)
{
    LogFile log(pravelo::log::Level::Debug);
    auto [red, redCamera] = bench.cameraWithCard(0, QStringLiteral("Red"));
    auto [blue, blueCamera] = bench.cameraWithCard(1, QStringLiteral("Blue"));
    ASSERT_TRUE(redCamera && blueCamera);
    Tabbar *bar = makeBar();
    ASSERT_TRUE(waitFor([&] { return bar->cardButton()->isEnabled(); }));

    QTest::mouseClick(bar->cardButton(), Qt::LeftButton);
    uikit::AlertView *dialog = dialogTitled(localized("camSetStorage"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleType, uikit::AlertViewTitleType::closeButtonTitle);
    EXPECT_EQ(dialog->buttonType, uikit::AlertViewButtonType::noButton);
    EXPECT_EQ(log.count("Action: Home tab press card"), 1);
    auto *chooser = qobject_cast<SdCardDeviceListView *>(dialog->contentView());
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->itemCount(), 2);

    // The blue card: its camera's first page of recordings.
    settleEvents();
    QTest::mouseClick(chooser->item(1), Qt::LeftButton);
    uikit::AlertView *list = dialogTitled(blueCamera->deviceShortName());
    ASSERT_NE(list, nullptr);
    auto *recordings = qobject_cast<SdCardRecordListView *>(list->contentView());
    ASSERT_NE(recordings, nullptr);
    ASSERT_TRUE(waitFor([&] { return recordings->dataArr().size() == kPageSize; }));
    EXPECT_EQ(SdCardBench::pagesAsked(*blue), QList<int>{0});
    EXPECT_TRUE(SdCardBench::pagesAsked(*red).isEmpty());
}

TEST_F(TabbarTest, LiveGoesThroughTheChooserRunsARedClockAndTellsEveryCamera)
{
    if (!peer::NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    peer::NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    makePlatforms(server.url("studio"));
    auto [a, cameraA] = bench.cameraWithCard(0, QStringLiteral("A"));
    auto [b, cameraB] = bench.cameraWithCard(1, QStringLiteral("B"));
    ASSERT_TRUE(cameraA && cameraB);
    bench.manager->setLiveQuality(0);
    bench.manager->setLivingRecord(false);
    bench.manager->setPullQuality(3);
    Tabbar *bar = makeBar();
    LogFile log(pravelo::log::Level::Debug);

    // The press opens the chooser with nothing chosen and the live quality no better than the pull.
    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveStream")) != nullptr; }));
    uikit::AlertView *dialog = dialogTitled(localized("liveStream"));
    EXPECT_EQ(log.count("Action: Home tab press live"), 1);
    EXPECT_EQ(bench.manager->liveQuality(), 3u);
    EXPECT_FALSE(platforms->liveInfoCustom->account.front()->isSelected);
    auto *chooser = qobject_cast<live::LivePlatformChoseView *>(dialog->contentView());
    ASSERT_NE(chooser, nullptr);
    settleEvents();
    ASSERT_EQ(chooser->cells().size(), 1u);
    EXPECT_EQ(chooser->selectPlatfromCell()->rightBtn()->title(), "0/ 4");

    // The user chooses the target and starts: live, the red clock, one 11025 true per camera.
    chooser->cells()[0]->click();
    EXPECT_EQ(chooser->selectPlatfromCell()->rightBtn()->title(), "1/ 4");
    chooser->livingBtn()->click();
    ASSERT_TRUE(waitFor([&] { return bench.manager->living(); }));
    EXPECT_TRUE(bar->liveButton()->running());
    ASSERT_TRUE(waitFor([&] { return bar->liveButton()->title() != QStringLiteral("00:00:00"); }));
    EXPECT_TRUE(bar->liveButton()->title().startsWith(QStringLiteral("00:00:")));
    ASSERT_TRUE(waitFor([&] { return liveStates(*a).size() == 1 && liveStates(*b).size() == 1; }));
    EXPECT_EQ(liveStates(*a), QList<QJsonValue>{QJsonValue(true)});
    EXPECT_EQ(liveStates(*b), QList<QJsonValue>{QJsonValue(true)});
    keepBar(bar, QStringLiteral("tabbar-live.png"));

    // Stopping asks first; cancelling keeps the stream.
    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveStopLiveStreaming")) != nullptr; }));
    uikit::AlertView *ask = dialogTitled(localized("liveStopLiveStreaming"));
    EXPECT_EQ(ask->messageLabel()->text(), localized("liveWhetherStopLive"));
    ask->cancleBtn()->click();
    settleEvents();
    EXPECT_TRUE(bench.manager->living());

    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveStopLiveStreaming")) != nullptr; }));
    dialogTitled(localized("liveStopLiveStreaming"))->confirmBtn()->click();
    EXPECT_FALSE(bench.manager->living());
    EXPECT_FALSE(bar->liveButton()->running());
    EXPECT_EQ(bar->liveButton()->title(), localized("centerStartLive"));
    ASSERT_TRUE(SdCardBench::roundTrip(cameraA, *a) && SdCardBench::roundTrip(cameraB, *b));
    EXPECT_EQ(liveStates(*a), (QList<QJsonValue>{true, false}));
    EXPECT_EQ(liveStates(*b), (QList<QJsonValue>{true, false}));
    devices::LivePlatforms::registerInstance(nullptr);
}

TEST_F(TabbarTest, StoppingLiveWhileRecordingAsksWhetherTheRecordingStopsToo)
{
    if (!peer::NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    peer::NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    makePlatforms(server.url("studio"));
    Tabbar *bar = makeBar();
    const auto goLive = [&] {
        std::optional<bool> started;
        bench.manager->startLiving([&](bool ok) { started = ok; }); // as the chooser calls it
        return waitFor([&] { return started.has_value(); }) && *started;
    };
    const auto askToStop = [&]() -> uikit::CustomButton * {
        QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
        if (!waitFor([&] { return dialogTitled(localized("liveStopLiveStreaming")) != nullptr; }))
            return nullptr;
        uikit::AlertView *ask = dialogTitled(localized("liveStopLiveStreaming"));
        EXPECT_EQ(ask->messageLabel()->text(), QString());
        auto *box = ask->contentView()->findChild<uikit::CustomButton *>(QStringLiteral("stopRecordingToo"));
        EXPECT_TRUE(box && box->isSelected);
        return box;
    };

    bench.manager->startRecording();
    ASSERT_TRUE(bench.manager->recording());
    EXPECT_TRUE(bar->recordButton()->running());
    EXPECT_TRUE(bar->recordButton()->isSelected);
    ASSERT_TRUE(goLive());
    keepBar(bar, QStringLiteral("tabbar-live-and-recording.png"));

    // The box cleared: only the live stream stops; the recording and its clock go on.
    uikit::CustomButton *box = askToStop();
    ASSERT_NE(box, nullptr);
    box->click();
    EXPECT_FALSE(box->isSelected);
    uikit::AlertView *ask = dialogTitled(localized("liveStopLiveStreaming"));
    ask->confirmBtn()->click();
    EXPECT_FALSE(bench.manager->living());
    EXPECT_TRUE(bench.manager->recording());
    EXPECT_TRUE(bar->recordButton()->running());
    settleEvents();

    // The box left on: both stop, and the finished banner links the folder.
    ASSERT_TRUE(goLive());
    ASSERT_NE(askToStop(), nullptr);
    dialogTitled(localized("liveStopLiveStreaming"))->confirmBtn()->click();
    EXPECT_FALSE(bench.manager->living());
    EXPECT_FALSE(bench.manager->recording());
    EXPECT_FALSE(bar->recordButton()->running());
    EXPECT_EQ(bar->recordButton()->title(), localized("record"));
    RecordSaveToast *banner = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *toast = qobject_cast<RecordSaveToast *>(widget); toast && toast->isVisible())
                banner = toast;
        return banner != nullptr;
    }));
    EXPECT_TRUE(banner->textLabel()->text().contains(localized("recordFinished")));
    devices::LivePlatforms::registerInstance(nullptr);
}

TEST_F(TabbarTest, ACameraLivingOnItsOwnIsAskedToStopBeforeTheChooserOpens)
{
    makePlatforms("rtmp://127.0.0.1:1/live/none");
    auto [a, cameraA] = bench.cameraWithCard(0, QStringLiteral("A"));
    ASSERT_TRUE(cameraA);
    // The camera pushes on its own (to nowhere: no address), and the studio knows it.
    bool started = false;
    cameraA->tcpDevice()->sendCameraMessage(11028, QJsonObject{{QStringLiteral("liveUrl"), QString()}},
                                            [&](const QJsonObject &) { started = true; });
    ASSERT_TRUE(waitFor([&] { return started && a->control->state().directLive; }));
    cameraA->baseInfo().setDeviceLiving(true);
    Tabbar *bar = makeBar();

    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveWhetherStopLive")) != nullptr; }));
    uikit::AlertView *ask = dialogTitled(localized("liveWhetherStopLive"));
    EXPECT_EQ(ask->messageLabel()->text(), localized("liveDirectNotLive"));
    ask->cancleBtn()->click();
    settleEvents();
    EXPECT_EQ(dialogTitled(localized("liveStream")), nullptr);
    ASSERT_TRUE(SdCardBench::roundTrip(cameraA, *a));
    EXPECT_TRUE(bench.receivedCommand(*a, "stop_device_direct_live").isEmpty());
    EXPECT_TRUE(a->control->state().directLive);

    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveWhetherStopLive")) != nullptr; }));
    dialogTitled(localized("liveWhetherStopLive"))->confirmBtn()->click();
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveStream")) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !a->control->state().directLive; }));
    EXPECT_EQ(bench.receivedCommand(*a, "stop_device_direct_live").size(), 1);
    EXPECT_TRUE(waitFor([&] { return !cameraA->baseInfo().deviceLiving(); })); // once the camera answered
    devices::LivePlatforms::registerInstance(nullptr);
}

TEST_F(TabbarTest, RecordOpensThePanelOrAsksAndStopsACardRecordingWithoutBanner)
{
    auto [a, cameraA] = bench.cameraWithCard(0, QStringLiteral("A"));
    ASSERT_TRUE(cameraA);
    Tabbar *bar = makeBar();

    // Nothing records: the panel, never the question.
    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    uikit::AlertView *panel = dialogTitled(localized("record"));
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(qobject_cast<RecorderSettingView *>(panel->contentView()), nullptr);
    EXPECT_EQ(dialogTitled(localized("baseTip")), nullptr);
    closeDialogs();

    // Only the camera records to its card.
    cameraA->baseInfo().canRecord = true;
    bench.manager->startDevicesRecording();
    ASSERT_TRUE(waitFor([&] { return bench.service->haveDeviceRecording(); }));
    ASSERT_TRUE(waitFor([&] { return bar->recordButton()->running(); }));
    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    uikit::AlertView *ask = dialogTitled(localized("baseTip"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->messageLabel()->text(), localized("centerRecordStopAsk"));
    ask->confirmBtn()->click();
    ASSERT_TRUE(waitFor([&] { return a->control->state().sdRecordState == 0; }));
    ASSERT_TRUE(waitFor([&] { return !bar->recordButton()->running(); }));
    settleEvents();
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *toast = qobject_cast<RecordSaveToast *>(widget)) {
            EXPECT_FALSE(toast->isVisible());
        }
    }
}

// The record clock cuts the local recording: driven tick by tick, with pictures fed in between,
// so the cut points are where the test puts them whatever the machine's speed. Three files for
// two cuts: no other cut (no file of about a second) and nothing before the 600th tick.
TEST(TabbarRecordCut, TheClockCutsTheLocalRecordingIntoWholeFilesOfTheSetLength)
{
    devtest::TestSettings settings;
    devtest::TestCameras cameras;
    cameras.current = true;
    devices::QVGlobalManger global(settings.store(), devtest::deliveredPresets());
    global.setJobCameras(&cameras);
    global.setJobNotices(std::make_shared<devtest::RecordingNotices>());
    global.setRecordLocalQuality(3);
    global.setRecordFileTime(10);
    QTemporaryDir folder;
    global.setRecordPath(folder.path());
    TabbarServices services;
    services.global = &global;
    Tabbar bar(services);
    bar.recordButton()->setTickLength(std::chrono::hours(1)); // only the test ticks

    const auto feed = [&](int frames) {
        synth::RealTimeFeeder feeder(
            640, 360, 30, [&](const AVFrame *f) { global.fanOut().videoFrame(f); },
            [&](const AVFrame *f) { global.fanOut().audioFrame(f); }, frames);
        feeder.start();
        return waitUntil([&] {
            QCoreApplication::processEvents();
            return feeder.finished();
        }, 120s);
    };
    const auto files = [&] {
        QStringList names = QDir(folder.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
        return names;
    };

    global.startRecording();
    ASSERT_TRUE(bar.recordButton()->running());
    for (int segment = 0; segment < 3; ++segment) {
        ASSERT_TRUE(feed(60)); // two seconds
        if (segment == 2)
            break;
        for (int tick = 0; tick < 599; ++tick)
            bar.recordButton()->updateTimer();
        EXPECT_EQ(files().size(), segment + 1) << "no cut before the 600th tick";
        bar.recordButton()->updateTimer();
        ASSERT_TRUE(waitFor([&] { return files().size() == segment + 2; })) << "the cut at tick " << 600 * (segment + 1);
    }
    EXPECT_EQ(bar.recordButton()->title(), QStringLiteral("00:20:00")); // the clock runs on through the cuts
    global.stopRecording();
    EXPECT_FALSE(bar.recordButton()->running());

    const QStringList names = files();
    ASSERT_EQ(names.size(), 3);
    double total = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^TOVAN-REC-\\d{8}-\\d{6}(-\\d+)?\\.mp4$")).match(name).hasMatch());
        const std::string path = QDir(folder.path()).filePath(name).toStdString();
        const peer::ProbeResult probe = peer::probe(path);
        ASSERT_TRUE(probe.stream("video"));
        ASSERT_GT(probe.videoTimes.size(), 10u);
        EXPECT_GT(peer::decodedVideoFrames(path), 0);
        total += probe.videoTimes.back() - probe.videoTimes.front();
    }
    // Each file holds only what was fed while it was the current one (a busy encoder may drop
    // pictures at a file's start, never add any).
    EXPECT_LT(total, 6.5);
}

} // namespace

#include "TabbarTest.moc"
