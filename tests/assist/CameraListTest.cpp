// The camera page against two real camera peers connected through the real connected-device
// service: the blue border and the camera on air, director switching, screen-off, the direct live
// entry and its stop, the SD-recording question, deleting exactly one camera, offline and back, the
// restart spin, and the HID access prompt.

#include "support/AssistBench.h"

#include "assist/AssistControls.h"
#include "assist/CameraListCellView.h"
#include "assist/CameraListViewController.h"
#include "assist/HidInputPermissionTool.h"
#include "camerasettings/CameraSettingManager.h"
#include "camerasettings/DirectLiveCamera.h"
#include "live/LivePlatformListSearchView.h"
#include "live/LivePlatformRtmpEditView.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

#include <QFileInfo>
#include <QLabel>
#include <QJsonObject>

using namespace pravelo::test;
using namespace std::chrono_literals;
using pravelo::assist::CameraListCellView;
using pravelo::assist::CameraListEnvironment;
using pravelo::assist::CameraListViewController;
using pravelo::uikit::localized;

namespace {

class CameraListTest : public ::testing::Test {
protected:
    CameraListEnvironment environment()
    {
        CameraListEnvironment e;
        e.service = bench.service.get();
        e.manager = &bench.manager->jobs();
        e.platforms = &bench.platforms;
        e.isVirtualCamera = [this] { return virtualCamera; };
        e.setSettingsDevice = [this](const EntityPtr &camera) {
            settingsDevice = camera;
            if (cameraSettings)
                cameraSettings->setCurrentDevice(camera);
        };
        e.showToastFail = [this](const QString &message) { toasts << message; };
        e.showCameraFailure = [this](const pravelo::camerasettings::CameraFailure &failure) {
            failures << QStringLiteral("%1 %2").arg(failure.camera).arg(static_cast<int>(failure.answer));
        };
        e.showLoading = [this](double) { ++loadings; };
        e.hideLoading = [this] { ++hidings; };
        e.openUrl = [this](const QUrl &url) { opened << url; };
        e.showSearchScreen = [this] { ++searches; };
        e.searchDelay = 50ms;
        e.inputMonitoringProbe = [this] { return hidGranted; };
        e.directorTick = 1h; // the tests tick by hand
        e.promptDelay = 10ms;
        e.deleteDelay = 100ms;
        e.reconnectDelay = 200ms;
        e.stateRefresh = 20ms;
        return e;
    }

    void makeList()
    {
        list = std::make_unique<CameraListViewController>(environment(), &bench.window);
        list->show();
    }

    // The list after its queued rebuilds, with one row per listed camera.
    void settle()
    {
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::processEvents();
            return list->rows().size() == bench.service->connectedDevices().size();
        }));
    }

    // The camera's row; a rebuild queued by a late notice runs first.
    CameraListCellView *row(const EntityPtr &camera)
    {
        waitFor([&] { return list->rowFor(camera.get()) != nullptr; });
        return list->rowFor(camera.get());
    }

    static bool blue(const CameraListCellView *row)
    {
        return row->borderColor() == pravelo::uikit::colorFromHexString(CameraListCellView::kChosenBorder);
    }

    StudioBench bench;
    std::unique_ptr<CameraListViewController> list;
    bool virtualCamera = false;
    bool hidGranted = true;
    EntityPtr settingsDevice;
    // The camera-settings manager, as start-up wires it to the rows and the direct-live editor.
    std::unique_ptr<pravelo::camerasettings::CameraSettingManager> cameraSettings;
    QStringList toasts;
    // The camera failures told, each as its camera's name and how its command ended.
    QStringList failures;
    static QString failure(const EntityPtr &camera, pravelo::devices::CameraAnswer answer)
    {
        return QStringLiteral("%1 %2").arg(camera->deviceShortName()).arg(static_cast<int>(answer));
    }
    int loadings = 0, hidings = 0, searches = 0;
    QList<QUrl> opened;
};

TEST_F(CameraListTest, AClickPutsTheCameraOnAirAndMovesTheBlueBorder)
{
    auto [a, b] = bench.connectTwo();
    makeList();
    settle();
    bench.service->selectDevice(a);
    ASSERT_TRUE(waitFor([&] { return blue(row(a)) && !blue(row(b)); }));

    QTest::mouseClick(row(b), Qt::LeftButton, {}, QPoint(5, 50));
    EXPECT_EQ(bench.service->currentDevice(), b);
    EXPECT_TRUE(waitFor([&] { return blue(row(b)) && !blue(row(a)); }));
    // Both thumbnails receive the cameras' real pictures.
    EXPECT_TRUE(waitFor([&] { return row(a)->thumbnailFrames() > 0 && row(b)->thumbnailFrames() > 0; }, kStreamWaitMs));
    EXPECT_EQ(row(a)->nameTextField()->text(), "A");
    EXPECT_TRUE(row(a)->onlinePanelShown());
    EXPECT_FALSE(row(a)->offlineMaskShown());
}

TEST_F(CameraListTest, DirectorSwitchesOnItsCountAndOnlyWhenOn)
{
    auto [a, b] = bench.connectTwo();
    makeList();
    settle();
    bench.service->selectDevice(a);
    ASSERT_TRUE(waitFor([&] { return bench.service->currentDevice() == a; }));
    auto current = [&] {
        QCoreApplication::processEvents();
        return bench.service->currentDevice();
    };
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i)
            list->directorChosen();
        QCoreApplication::processEvents();
    };

    struct Case {
        const char *what;
        bool open;
        int mode;
        int globalTime;
        qint64 currentTime; // the camera on air's own time (mode 1)
        int ticksBefore;    // ticks that must not switch
    };
    const Case cases[] = {
        {"mode 0, time 5", true, 0, 5, 30, 4},
        {"mode 1, own time 3", true, 1, 30, 3, 2},
        {"mode 1, own time 1: every tick", true, 1, 30, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bench.manager->settings().setDirectorOpen(c.open);
        bench.manager->settings().setDirectorUnify(c.mode);
        bench.manager->settings().setDirectorTime(c.globalTime);
        a->setDirectorTime(c.currentTime);
        b->setDirectorTime(c.currentTime);
        const EntityPtr before = current();
        tick(c.ticksBefore);
        EXPECT_EQ(current(), before);
        EXPECT_EQ(list->count(), c.ticksBefore);
        tick(1);
        EXPECT_TRUE(waitFor([&] { return current() != before; }));
        EXPECT_EQ(list->count(), 0);
    }

    // Off: the count stays 0 and nothing switches, however long it runs.
    bench.manager->settings().setDirectorOpen(false);
    const EntityPtr before = current();
    tick(50);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(current(), before);

    // Mode 1 never switches to a camera whose director is off.
    bench.manager->settings().setDirectorOpen(true);
    bench.manager->settings().setDirectorUnify(1);
    const EntityPtr other = before == a ? b : a;
    other->setDirectorOpen(false);
    before->setDirectorTime(1);
    tick(3);
    EXPECT_EQ(current(), before);
}

TEST_F(CameraListTest, DirectorWithoutACurrentCameraTriesEveryTick)
{
    auto [a, b] = bench.connectTwo();
    makeList();
    settle();
    bench.service->setSelectedIndex(-1);
    ASSERT_TRUE(waitFor([&] { return !bench.service->currentDevice(); }));
    bench.manager->settings().setDirectorOpen(true);
    bench.manager->settings().setDirectorUnify(1);
    list->directorChosen();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(waitFor([&] { return bench.service->currentDevice() != nullptr; }));
}

TEST_F(CameraListTest, SwitchingOffMovesTheOutputOnlyAwayFromTheCameraOnAir)
{
    auto [a, b] = bench.connectTwo();
    makeList();
    settle();
    bench.service->selectDevice(a);
    ASSERT_TRUE(waitFor([&] { return bench.service->currentDevice() == a; }));

    row(b)->switchBtn()->click(); // b is not on air: the output stays on a
    EXPECT_TRUE(b->screenOff());
    QTest::qWait(50);
    EXPECT_EQ(bench.service->currentDevice(), a);
    EXPECT_EQ(pravelo::assist::shownImageName(row(b)->switchBtn()), "device_list_switch_off");

    row(b)->switchBtn()->click(); // on again
    EXPECT_FALSE(b->screenOff());
    row(a)->switchBtn()->click(); // a is on air: the output moves to b
    EXPECT_TRUE(waitFor([&] { return bench.service->currentDevice() == b; }));
}

TEST_F(CameraListTest, DirectLiveEntryOpensTheDeviceChooserForThisCamera)
{
    auto [a, b] = bench.connectTwo();
    makeList();
    settle();
    // The menu offers "liveDirect", greyed while the virtual camera is on.
    virtualCamera = true;
    pravelo::uikit::PopoverView *menu = row(b)->showMoreMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->itemsUnableIndex, QList<int>{0});
    EXPECT_EQ(CameraListCellView::moreMenuKeys(false), (QStringList{"liveDirect", "baseDelete"}));
    row(b)->chooseMoreEntry(0);
    EXPECT_EQ(row(b)->lastAlert(), nullptr);
    menu->deleteLater();

    virtualCamera = false;
    row(b)->chooseMoreEntry(0);
    ASSERT_NE(row(b)->lastAlert(), nullptr);
    EXPECT_EQ(settingsDevice, b);
    auto *chooser = row(b)->lastAlert()->findChild<pravelo::live::LivePlatformListSearchView *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->deviceLiving);
    row(b)->lastAlert()->dismiss();
}

TEST_F(CameraListTest, DirectLiveGoesFromTheRowThroughTheDeviceListToAServer)
{
    if (!pravelo::test::NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    pravelo::test::NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    pravelo::camerasettings::CameraSettingManager::Environment environment;
    environment.service = bench.service.get();
    cameraSettings = std::make_unique<pravelo::camerasettings::CameraSettingManager>(environment);
    pravelo::camerasettings::installDirectLiveCamera(*cameraSettings);
    auto [a, b] = bench.connectTwo();
    SimCamera &simB = bench.cameras[1];
    makeList();
    settle();

    // "liveDirect" on b's row opens the device list; its custom entry opens the editor.
    row(b)->chooseMoreEntry(0);
    QPointer<pravelo::uikit::AlertView> chooserDialog = row(b)->lastAlert();
    ASSERT_NE(chooserDialog, nullptr);
    auto *chooser = chooserDialog->findChild<pravelo::live::LivePlatformListSearchView *>();
    ASSERT_NE(chooser, nullptr);
    int custom = -1;
    for (int i = 0; i < static_cast<int>(chooser->searchedArr.size()); ++i)
        if (chooser->searchedArr[static_cast<std::size_t>(i)].type == QStringLiteral("RTMP") && custom < 0)
            custom = i;
    ASSERT_GE(custom, 0);
    QPointer<pravelo::uikit::AlertView> editorDialog = chooser->choose(custom);
    ASSERT_NE(editorDialog, nullptr);
    auto *editor = editorDialog->findChild<pravelo::live::LivePlatformRtmpEditView *>();
    ASSERT_NE(editor, nullptr);
    const std::string address = server.url("cam");
    editor->rtmpNameTF()->setText("studio nginx");
    editor->rtmpURLTF()->setText(QString::fromStdString(address.substr(0, address.size() - 4)));
    editor->keyTF()->setText("cam");
    QTest::mouseClick(editorDialog->confirmBtn(), Qt::LeftButton);

    // Camera b alone gets the exact command, streams to the server by itself, and its row says so.
    ASSERT_TRUE(waitFor([&] { return b->baseInfo().deviceLiving(); }));
    const QList<QJsonObject> starts = StudioBench::receivedCommand(simB, "start_device_direct_live");
    ASSERT_EQ(starts.size(), 1);
    QJsonObject head = starts.front().value("head").toObject();
    EXPECT_EQ(head.value("msgValue").toInt(), 11028);
    for (const char *envelope : {"type", "msgValue", "msg", "fromId"})
        head.remove(envelope);
    EXPECT_EQ(head, (QJsonObject{{"liveUrl", QString::fromStdString(address)}, {"liveCode", ""}, {"quality", 2}}));
    EXPECT_TRUE(StudioBench::receivedCommand(bench.cameras[0], "start_device_direct_live").isEmpty());
    EXPECT_FALSE(a->baseInfo().deviceLiving());
    EXPECT_TRUE(waitFor([&] { return !chooserDialog && !editorDialog; }));
    EXPECT_TRUE(waitFor([&] { return row(b)->livingShown(); }));
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> files = server.recordings("cam");
        return !files.empty() && pravelo::test::probe(files.front()).stream("video");
    }, kStreamWaitMs)) << "nginx recorded nothing of the camera's own push";

    // "liveStopDirect" ends the camera's push.
    row(b)->chooseMoreEntry(0);
    ASSERT_TRUE(waitFor([&] { return !b->baseInfo().deviceLiving(); }));
    EXPECT_EQ(StudioBench::receivedCommand(simB, "stop_device_direct_live").size(), 1);
    EXPECT_FALSE(simB.control->livePusher().isRunning());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CameraListTest, StoppingDirectLiveTellsTheTruth)
{
    auto [a, b] = bench.connectTwo();
    SimCamera &simB = bench.cameras[1];
    makeList();
    settle();
    // The camera streams by itself (as after an accepted 11028), and the studio is told so.
    b->tcpDevice()->sendCameraMessage(11028, QJsonObject{{"liveUrl", "rtmp://127.0.0.1/live/x"}}, [](const QJsonObject &) {});
    ASSERT_TRUE(waitFor([&] { return simB.control->state().directLive; }));
    list->reloadData(); // the new rows read the camera's live state (11030) again
    EXPECT_EQ(CameraListCellView::moreMenuKeys(true), (QStringList{"liveStopDirect", "baseDelete"}));
    ASSERT_TRUE(waitFor([&] { return b->baseInfo().deviceLiving() && row(b)->livingShown(); }));
    // The camera answers in order: once it said it streams, no older answer saying otherwise is due.

    // Refused: the camera's refusal is told, the flag stays, and the camera is asked again.
    using pravelo::devices::CameraAnswer;
    simB.control->behaviour().replyScript.insert("stop_device_direct_live", pravelo::camsim::ReplyMode::Refuse);
    const qsizetype reads = StudioBench::receivedCommand(simB, "get_device_direct_live_state").size();
    row(b)->chooseMoreEntry(0);
    ASSERT_TRUE(waitFor([&] { return failures.size() == 1; }));
    EXPECT_EQ(failures.front(), failure(b, CameraAnswer::Refused));
    EXPECT_TRUE(waitFor([&] { return StudioBench::receivedCommand(simB, "get_device_direct_live_state").size() > reads; }));
    QTest::qWait(100);
    EXPECT_TRUE(b->baseInfo().deviceLiving());

    // Silent: the same after the time-out.
    simB.control->behaviour().replyScript.insert("stop_device_direct_live", pravelo::camsim::ReplyMode::Silent);
    row(b)->chooseMoreEntry(0);
    ASSERT_TRUE(waitFor([&] { return StudioBench::receivedCommand(simB, "stop_device_direct_live").size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return failures.size() == 2; }));
    EXPECT_EQ(failures.back(), failure(b, CameraAnswer::Silent));
    EXPECT_TRUE(b->baseInfo().deviceLiving());

    // Stopping works even while the studio itself records on the card: the guards hold for starts.
    b->baseInfo().setRecordState(1);
    simB.control->behaviour().replyScript.remove("stop_device_direct_live");
    simB.control->clearReceived();
    row(b)->chooseMoreEntry(0);
    ASSERT_TRUE(waitFor([&] { return !b->baseInfo().deviceLiving(); }));
    const QList<QJsonObject> stops = StudioBench::receivedCommand(simB, "stop_device_direct_live");
    ASSERT_EQ(stops.size(), 1);
    EXPECT_EQ(stops.front().value("head").toObject().value("msgValue").toInt(), 11029);
    EXPECT_FALSE(simB.control->state().directLive);
    EXPECT_TRUE(waitFor([&] { return !row(b)->livingShown(); }));
    EXPECT_EQ(failures.size(), 2);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CameraListTest, ARecordingCameraStopsItsCardFirst)
{
    auto [a, b] = bench.connectTwo();
    SimCamera &simB = bench.cameras[1];
    makeList();
    settle();
    b->baseInfo().setRecordState(1);
    ASSERT_TRUE(waitFor([&] { return row(b)->cardShown(); }));
    simB.control->clearReceived();

    // Refused: the refusal is told, and no chooser.
    simB.control->behaviour().replyScript.insert("set_sd_record_state", pravelo::camsim::ReplyMode::Refuse);
    row(b)->chooseMoreEntry(0);
    QPointer<pravelo::uikit::AlertView> question = row(b)->lastAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->messageLabel()->text(), pravelo::uikit::localized("liveRecordNotDirect"));
    question->completionHandler();
    ASSERT_TRUE(waitFor([&] { return failures.size() == 1; }));
    EXPECT_EQ(failures.front(), failure(b, pravelo::devices::CameraAnswer::Refused));
    EXPECT_EQ(loadings, 1);
    EXPECT_EQ(hidings, 1);
    EXPECT_EQ(row(b)->lastAlert(), question.data());

    // Answered: 12004 with "state" 0 comes first, then the chooser opens for this camera.
    simB.control->behaviour().replyScript.remove("set_sd_record_state");
    simB.control->clearReceived();
    row(b)->chooseMoreEntry(0);
    row(b)->lastAlert()->completionHandler();
    ASSERT_TRUE(waitFor([&] {
        return row(b)->lastAlert() && row(b)->lastAlert()->findChild<pravelo::live::LivePlatformListSearchView *>();
    }));
    QList<QJsonObject> commands; // what the studio asked, heartbeats aside
    for (const QJsonObject &message : simB.control->received())
        if (message.value("head").toObject().value("msg").toString() != "heartbeat")
            commands << message;
    ASSERT_FALSE(commands.isEmpty());
    const QJsonObject head = commands.front().value("head").toObject();
    EXPECT_EQ(head.value("msgValue").toInt(), 12004);
    EXPECT_EQ(head.value("state").toInt(-1), 0);
    EXPECT_EQ(settingsDevice, b);
    row(b)->lastAlert()->dismiss();
}

TEST_F(CameraListTest, DeleteRemovesExactlyTheCameraAskedFor)
{
    auto [a, b] = bench.connectTwo();
    makeList();
    settle();
    // Asked for b; a rebuild comes between the question and the answer.
    emit row(b)->deleteRequested(row(b));
    QPointer<pravelo::uikit::AlertView> question = list->lastAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->messageLabel()->text(), pravelo::uikit::localized("camSetDeleteAsk"));
    list->reloadData();
    question->completionHandler();
    ASSERT_TRUE(waitFor([&] { return bench.service->connectedDevices().size() == 1; }));
    EXPECT_EQ(bench.service->connectedDevices().front(), a);
    settle();

    // The last camera while it records on its card: stop everything, then delete it.
    a->baseInfo().setRecordState(1);
    emit row(a)->deleteRequested(row(a));
    question = list->lastAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->messageLabel()->text(), pravelo::uikit::localized("camSetDeleteAskInfo"));
    // The recordings are stopped before the camera goes.
    QSignalSpy recordingTold(&bench.manager->jobs(), &pravelo::output::QVGlobalManger::recordingChanged);
    qsizetype toldWhenRemoved = -1;
    QObject::connect(bench.service.get(), &QVConnectedService::connectedServiceDeviceRemoveNotification, list.get(),
                     [&](QVDeviceEntity *) { toldWhenRemoved = recordingTold.count(); });
    question->completionHandler();
    EXPECT_GE(recordingTold.count(), 1);
    EXPECT_TRUE(waitFor([&] { return bench.service->connectedDevices().empty(); }));
    EXPECT_GE(toldWhenRemoved, 1);
}

TEST_F(CameraListTest, OfflineAndBackAndTheRestartSpin)
{
    auto [a, b] = bench.connectTwo();
    SimCamera &simA = bench.cameras[0];
    makeList();
    settle();
    bench.service->selectDevice(a);
    ASSERT_TRUE(waitFor([&] { return bench.service->currentDevice() == a; }));

    ASSERT_TRUE(waitFor([&] { return row(a)->thumbnailFrames() > 0; }, kStreamWaitMs));

    // The camera dies: its stream push is killed and its control server goes. Its row turns
    // offline and the output leaves it.
    const quint16 controlPort = simA.control->port();
    const pravelo::camsim::CameraProfile profile = simA.control->profile();
    simA.control->stopStream();
    simA.control.reset();
    ASSERT_TRUE(waitFor([&] { return row(a) && !row(a)->onlinePanelShown(); }));
    EXPECT_TRUE(row(a)->offlineMaskShown());
    // The reconnect title shows whole, from the button's left edge.
    const QRectF title = row(a)->connectBtn()->titleRect();
    EXPECT_NEAR(title.left(), 0, 1);
    EXPECT_LE(title.right(), row(a)->connectBtn()->width());
    EXPECT_TRUE(waitFor([&] { return bench.service->currentDevice() == b; }));
    EXPECT_EQ(row(a)->lastAlert(), nullptr);
    // The reconnection-failure dialog: its text, the cause under it, and its button to the search.
    ASSERT_TRUE(waitFor([&] { return list->lastAlert() != nullptr; }));
    pravelo::uikit::AlertView *lost = list->lastAlert();
    EXPECT_EQ(lost->titleLabel()->text(), localized("connectFailed"));
    const QStringList lines = lost->messageLabel()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lost->messageLabel()->text().toStdString();
    EXPECT_EQ(lines[0], localized("cameraReconnectionFailedContent"));
    EXPECT_TRUE(lines[1].endsWith(localized("connectRetryFromSearch").replace("%1", localized("connectSetupWifi"))))
        << lines[1].toStdString();
    EXPECT_EQ(lost->confirmBtn()->title(), localized("connectSetupWifi"));
    EXPECT_EQ(row(a)->connectBtn()->text(), localized("connectDevice"));
    lost->completionHandler();
    EXPECT_EQ(searches, 0); // the dialog leaves first
    EXPECT_TRUE(waitFor([&] { return searches == 1; }));

    // It comes back at the same address; connect again from the row: online, and its pictures
    // come again.
    simA.control = std::make_unique<pravelo::camsim::ControlServer>(
        profile, pravelo::camsim::TlsFiles{pravelo::test::devCertPath("camera.pem"), pravelo::test::devCertPath("camera.key"),
                                  pravelo::test::devCertPath("ca.pem")});
    ASSERT_TRUE(simA.control->listen(QHostAddress(simA.address), controlPort)) << simA.control->errorString().toStdString();
    simA.control->setPushLogDir(bench.logs_.path());
    row(a)->connectBtn()->click();
    EXPECT_TRUE(row(a)->isRefreshing());
    ASSERT_TRUE(waitFor([&] { return simA.control->connections() > 0 && a->sessionConnected(); }));
    EXPECT_TRUE(waitFor([&] { return row(a) && row(a)->onlinePanelShown(); }));
    EXPECT_TRUE(waitFor([&] { return simA.control->pusher().isRunning(); }));
    const std::uint64_t drawn = row(a)->thumbnailFrames();
    EXPECT_TRUE(waitFor([&] { return row(a)->thumbnailFrames() > drawn + 5; }, kStreamWaitMs));

    // A restart notice: the row spins and the camera reconnects once, after the delay.
    const int before = simA.control->connections();
    const pravelo::uikit::AlertView *shown = list->lastAlert(); // the failure question of the loss
    list->beginReconnect(nullptr); // not a camera: nothing
    list->reconnectedFailure(nullptr);
    EXPECT_EQ(list->lastAlert(), shown);
    list->beginReconnect(a.get());
    EXPECT_TRUE(row(a)->isRefreshing());
    EXPECT_TRUE(waitFor([&] { return simA.control->connections() == before + 1; }));
}

TEST_F(CameraListTest, BadRepliesChangeNothing)
{
    SimCamera &simA = bench.startCamera(pravelo::test::cameraAddress(0), "A");
    // The live state read is refused: no Boolean "liveState", so the flag stays.
    simA.control->behaviour().replyScript.insert("get_device_direct_live_state", pravelo::camsim::ReplyMode::Refuse);
    const EntityPtr a = bench.connect(simA);
    a->baseInfo().setDeviceLiving(true);
    makeList();
    settle();
    ASSERT_TRUE(waitFor([&] { return !StudioBench::receivedCommand(simA, "get_device_direct_live_state").isEmpty(); }));
    QTest::qWait(100);
    EXPECT_TRUE(a->baseInfo().deviceLiving());

    // Out-of-range battery and signal keep their icons; a negative battery shows level 1.
    a->baseInfo().battery = 55;
    a->baseInfo().ip = "10.0.0.9";
    a->baseInfo().wifiRssi = 50;
    row(a)->refreshState();
    EXPECT_EQ(row(a)->batteryImage(), "electricity_level_3");
    EXPECT_EQ(row(a)->linkImage(), "rssi_level_2");
    a->baseInfo().battery = 101;
    a->baseInfo().wifiRssi = 101;
    row(a)->refreshState();
    EXPECT_EQ(row(a)->batteryImage(), "electricity_level_3");
    EXPECT_EQ(row(a)->linkImage(), "rssi_level_2");
    a->baseInfo().battery = -7;
    row(a)->refreshState();
    EXPECT_EQ(row(a)->batteryImage(), "electricity_level_1");

    // A row whose camera is gone (no longer listed, though still held here) does nothing.
    QPointer<CameraListCellView> old = row(a);
    bench.service->deleteDevice(a);
    ASSERT_TRUE(old);
    old->switchScreen();
    old->chooseMoreEntry(0);
    old->reconnectDevice();
    EXPECT_EQ(old->lastAlert(), nullptr);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(CameraListTest, MissingHidAccessPromptsWithTheHelpPage)
{
    struct Case {
        bool granted;
        bool prompt;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        hidGranted = c.granted;
        makeList();
        QTest::qWait(60);
        ASSERT_EQ(list->lastAlert() != nullptr, c.prompt) << c.granted;
        if (!c.prompt)
            continue;
        const QString message = list->lastAlert()->messageLabel()->text();
        EXPECT_TRUE(message.contains(pravelo::uikit::localized("inputMonitoring"))) << message.toStdString();
        EXPECT_FALSE(message.contains("%1"));
        list->lastAlert()->completionHandler();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.front().isLocalFile());
        QFile page(opened.front().toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QByteArray text = page.readAll();
        EXPECT_TRUE(text.contains("SUBSYSTEM==\"hidraw\"") && text.contains("328f") && text.contains("TAG+=\"uaccess\""));
        list->lastAlert()->dismiss();
    }
    // The real check also runs: with no camera node attached nothing is denied.
    EXPECT_TRUE(pravelo::assist::HidInputPermissionTool::checkHidInputPermission());
    EXPECT_EQ(pravelo::assist::HidInputPermissionTool::inputMonitoringPermissionURL(),
              pravelo::assist::HidInputPermissionTool::inputMonitoringPermissionURL());
}

} // namespace
