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

#include "support/PreviewRig.h"
#include "SdCardBrowseBench.h"
#include "support/JobTestSupport.h"
#include "support/RecordedPictures.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/TestSupport.h"
#include "support/LiveChooserFixture.h"
#include "live/LivePlatformChoseInfoCell.h"
#include "live/LivePlatformChoseView.h"
#include "output/hub/MediaOutputService.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "support/VirtualCameraTestSupport.h"
#include "platform/FileVirtualCameraDevice.h"
#include "support/LogFile.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "support/SyntheticMedia.h"
#include "support/WidgetPicture.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/SettingLanternCell.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace pravelo;
using namespace pravelo::screen;
using namespace pravelo::test;
using namespace std::chrono_literals;
using pravelo::test::waitFor;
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

// What is on screen, for a failure's message.
std::string openDialogTitles()
{
    QStringList titles;
    for (uikit::AlertView *alert : openDialogs())
        titles << alert->titleLabel()->text();
    return titles.join(QStringLiteral(" | ")).toStdString();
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
QList<QJsonValue> liveStates(const pravelo::test::SimCamera &camera)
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

// The virtual camera's device on a script (no camera until the test adds it), whose next search
// can be held back: it answers what it saw when asked, but only once the test lets it go, as a
// slow search does.
class HeldSearchDevice : public platform::FileVirtualCameraDevice {
public:
    void addCamera()
    {
        platform::FileVirtualCameraScript with = script();
        with.devices = {platform::scriptedVirtualCamera()};
        setScript(with);
    }
    void holdNextSearch()
    {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    bool holding() const
    {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }
    platform::DeviceList devices() const override
    {
        platform::DeviceList seen = FileVirtualCameraDevice::devices();
        std::unique_lock lock(mutex_);
        if (hold_) {
            hold_ = false;
            holding_ = true;
            wake_.wait_for(lock, kWaitLimit, [this] { return released_; });
            holding_ = false;
        }
        return seen;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable bool hold_ = false;
    mutable bool holding_ = false;
    bool released_ = false;
};

class TabbarTest : public ::testing::Test {
protected:
    TabbarTest()
    {
        bench.manager->settings().setRecordPath(folder.path());
        bench.manager->jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
    }
    ~TabbarTest() override
    {
        closeDialogs();
        controller.reset();
        if (virtualCamera)
            QThreadPool::globalInstance()->waitForDone(); // its looks end before it goes
        bench.manager->jobs().stopLiving();
        bench.manager->jobs().stopRecording();
        hub.reset();
    }

    TabbarControllerServices services()
    {
        ScreenServices screen;
        screen.cameras = bench.service.get();
        screen.output = hub.get();
        screen.settings = &bench.manager->settings();
        screen.jobs = &bench.manager->jobs();
        screen.platforms = platforms.get();
        TabbarControllerServices made = TabbarControllerServices::from(screen);
        made.sdCard.list = bench.listOptions();
        made.virtualCamera = virtualCamera.get();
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
        target->isSelected = true; // chosen last time: the chooser opens with it chosen
        platforms->liveInfoCustom->account.push_back(target);
        ASSERT_TRUE(platforms->saveJsonToLocal(*platforms->liveInfoCustom));
        bench.manager->jobs().setLivePlatforms(platforms.get());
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
    std::unique_ptr<output::VirtualCameraManager> virtualCamera;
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
    CameraRig rig(settings.manager->settings());
    TabbarServices services;
    services.cameras = rig.service.get();
    services.global = &settings.manager->jobs();
    Tabbar bar(services);
    ASSERT_TRUE(rig.connect(QStringLiteral("USB Cam"), "testsrc=size=320x240:rate=10"));
    ASSERT_TRUE(waitFor([&] { return bar.virtualCameraButton()->isEnabled(); }));
    EXPECT_FALSE(bar.cardButton()->isEnabled());
    // A live state change reaches no USB camera (it has no control connection) and harms nothing.
    emit settings.manager->jobs().livingChanged(true);
    EXPECT_TRUE(bar.liveButton()->running());
    emit settings.manager->jobs().livingChanged(false);
    EXPECT_EQ(bar.liveButton()->title(), localized("centerStartLive"));
}

// The live button's back shows through its title: the blue gradient idle (from the lower left to
// the upper right), flat red while live; the record button has no back of its own.
TEST(TabbarLook, TheLiveButtonIsBlueIdleAndRedWhileLive)
{
    StudioSettings settings;
    TabbarServices services;
    services.global = &settings.manager->jobs();
    Tabbar bar(services);
    bar.resize(956, Tabbar::kHeight);
    bar.show(); // laid out at its size
    settleEvents();
    const QColor ground(Qt::black);
    // Either end of the live button, clear of its centred image and title.
    const QPoint left = bar.liveButton()->geometry().topLeft() + QPoint(20, 20);
    const QPoint right = bar.liveButton()->geometry().topLeft() + QPoint(164, 20);
    const QPoint recordCorner = bar.recordButton()->geometry().topLeft() + QPoint(3, 3);
    const auto near = [](const QColor &shown, const QColor &expected) {
        return std::abs(shown.red() - expected.red()) <= 8 && std::abs(shown.green() - expected.green()) <= 8 &&
               std::abs(shown.blue() - expected.blue()) <= 8;
    };
    struct Case {
        const char *state;
        bool living;
        QColor left, right;
    };
    const QColor red = uikit::colorFromHexString(QStringLiteral("#FF5866"));
    // #84CCE6 to #5B81FF: 0.30 and 0.70 of the way at the two points.
    for (const Case &c : {Case{"idle", false, QColor(120, 181, 238), QColor(103, 152, 247)},
                          Case{"live", true, red, red}, Case{"idle again", false, QColor(120, 181, 238), QColor(103, 152, 247)}}) {
        emit settings.manager->jobs().livingChanged(c.living);
        emit settings.manager->jobs().recordingChanged(c.living);
        settleEvents();
        const QImage shown = drawnOver(bar, ground);
        EXPECT_TRUE(near(shown.pixelColor(left), c.left)) << c.state << " " << shown.pixelColor(left).name().toStdString();
        EXPECT_TRUE(near(shown.pixelColor(right), c.right)) << c.state << " " << shown.pixelColor(right).name().toStdString();
        EXPECT_EQ(shown.pixelColor(recordCorner), ground) << c.state;
    }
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
    EXPECT_TRUE(bench.manager->settings().directorOpen());
    bar->directButton()->click();
    EXPECT_FALSE(bench.manager->settings().directorOpen());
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
    if (!pravelo::test::NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    pravelo::test::NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    makePlatforms(server.url("studio"));
    auto [a, cameraA] = bench.cameraWithCard(0, QStringLiteral("A"));
    auto [b, cameraB] = bench.cameraWithCard(1, QStringLiteral("B"));
    ASSERT_TRUE(cameraA && cameraB);
    bench.manager->settings().setLiveQuality(0);
    bench.manager->settings().setLivingRecord(false);
    bench.manager->settings().setPullQuality(3);
    Tabbar *bar = makeBar();
    LogFile log(pravelo::log::Level::Debug);

    // The press opens the chooser with the target chosen last time and the live quality no better
    // than the pull.
    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveStream")) != nullptr; }));
    uikit::AlertView *dialog = dialogTitled(localized("liveStream"));
    EXPECT_EQ(log.count("Action: Home tab press live"), 1);
    EXPECT_EQ(bench.manager->settings().liveQuality(), 3u);
    EXPECT_TRUE(platforms->liveInfoCustom->account.front()->isSelected);
    auto *chooser = qobject_cast<live::LivePlatformChoseView *>(dialog->contentView());
    ASSERT_NE(chooser, nullptr);
    settleEvents();
    ASSERT_EQ(chooser->cells().size(), 1u);
    EXPECT_EQ(chooser->selectPlatfromCell()->rightBtn()->title(), "1/ 4");

    // The user starts: live, the red clock, one 11025 true per camera.
    chooser->livingBtn()->click();
    ASSERT_TRUE(waitFor([&] { return bench.manager->jobs().living(); }));
    EXPECT_TRUE(bar->liveButton()->running());
    ASSERT_TRUE(waitFor([&] { return bar->liveButton()->title() != QStringLiteral("00:00:00"); }));
    EXPECT_TRUE(bar->liveButton()->title().startsWith(QStringLiteral("00:00:")));
    ASSERT_TRUE(waitFor([&] { return liveStates(*a).size() == 1 && liveStates(*b).size() == 1; }));
    EXPECT_EQ(liveStates(*a), QList<QJsonValue>{QJsonValue(true)});
    EXPECT_EQ(liveStates(*b), QList<QJsonValue>{QJsonValue(true)});
    keepBar(bar, QStringLiteral("tabbar-live.png"));

    // Stopping asks first; cancelling keeps the stream.
    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveStopLiveStreaming")) != nullptr; }))
        << "on screen: " << openDialogTitles();
    uikit::AlertView *ask = dialogTitled(localized("liveStopLiveStreaming"));
    EXPECT_EQ(ask->messageLabel()->text(), localized("liveWhetherStopLive"));
    ask->cancleBtn()->click();
    settleEvents();
    EXPECT_TRUE(bench.manager->jobs().living());

    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveStopLiveStreaming")) != nullptr; }))
        << "living " << bench.manager->jobs().living() << ", on screen: " << openDialogTitles();
    dialogTitled(localized("liveStopLiveStreaming"))->confirmBtn()->click();
    EXPECT_FALSE(bench.manager->jobs().living());
    EXPECT_FALSE(bar->liveButton()->running());
    EXPECT_EQ(bar->liveButton()->title(), localized("centerStartLive"));
    ASSERT_TRUE(SdCardBench::roundTrip(cameraA, *a) && SdCardBench::roundTrip(cameraB, *b));
    EXPECT_EQ(liveStates(*a), (QList<QJsonValue>{true, false}));
    EXPECT_EQ(liveStates(*b), (QList<QJsonValue>{true, false}));

    // After the stop, and for a restarted studio, the chooser still has the target chosen.
    ASSERT_EQ(dialogTitled(localized("liveStream")), nullptr); // the start closed the first one
    QTest::mouseClick(bar->liveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogTitled(localized("liveStream")) != nullptr; }));
    auto *reopened = qobject_cast<live::LivePlatformChoseView *>(dialogTitled(localized("liveStream"))->contentView());
    ASSERT_NE(reopened, nullptr);
    settleEvents();
    EXPECT_EQ(reopened->selectPlatfromCell()->rightBtn()->title(), "1/ 4");
    live::LivePlatformStore restarted(liveDefaults, liveSecrets);
    const auto stored = restarted.getDataFormLocalJson(QStringLiteral("RTMP"));
    ASSERT_TRUE(stored && stored->account.size() == 1);
    EXPECT_TRUE(stored->account.front()->isSelected);
    closeDialogs();
    bench.manager->jobs().setLivePlatforms(nullptr);
}

TEST_F(TabbarTest, StoppingLiveWhileRecordingAsksWhetherTheRecordingStopsToo)
{
    if (!pravelo::test::NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    pravelo::test::NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    makePlatforms(server.url("studio"));
    Tabbar *bar = makeBar();
    const auto goLive = [&] {
        std::optional<bool> started;
        bench.manager->jobs().startLiving([&](bool ok) { started = ok; }); // as the chooser calls it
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

    bench.manager->jobs().startRecording();
    ASSERT_TRUE(bench.manager->jobs().recording());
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
    EXPECT_FALSE(bench.manager->jobs().living());
    EXPECT_TRUE(bench.manager->jobs().recording());
    EXPECT_TRUE(bar->recordButton()->running());
    settleEvents();

    // The box left on: both stop, and the finished banner links the folder.
    ASSERT_TRUE(goLive());
    ASSERT_NE(askToStop(), nullptr);
    dialogTitled(localized("liveStopLiveStreaming"))->confirmBtn()->click();
    EXPECT_FALSE(bench.manager->jobs().living());
    EXPECT_FALSE(bench.manager->jobs().recording());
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
    bench.manager->jobs().setLivePlatforms(nullptr);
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
    bench.manager->jobs().setLivePlatforms(nullptr);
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
    bench.manager->jobs().startDevicesRecording();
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

// The start-up look only looks; when a later look answers before an earlier one that is slow,
// the later answer stands.
TEST_F(TabbarTest, TheLatestLookForTheVirtualCameraCounts)
{
    LogFile log;
    QTemporaryDir launcherFolder;
    auto device = std::make_shared<HeldSearchDevice>();
    device->holdNextSearch();
    virtualCamera = std::make_unique<output::VirtualCameraManager>(device, standInLauncher(launcherFolder, 0, QString()));
    makeBar();
    ASSERT_TRUE(waitUntil([&] { return device->holding(); })); // the start-up look saw no camera

    device->addCamera();
    controller->checkVirtualCamera();
    ASSERT_TRUE(waitFor([&] { return controller->virtualCameraInstalled() == true; }));
    device->release(); // the start-up look answers now, late
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(static_cast<int>(kWaitLimit.count())));
    settleEvents();
    EXPECT_EQ(controller->virtualCameraInstalled(), std::optional<bool>(true));
    EXPECT_EQ(log.count("the virtual camera is not installed"), 0);
    EXPECT_FALSE(QFile::exists(launcherFolder.filePath(QStringLiteral("launched"))));
}

// Only the user's press installs the virtual camera: it then starts, or the user is told why not
// and the switch stays a switch.
TEST_F(TabbarTest, TheVirtualCameraIsInstalledOnlyWhenTheUserTurnsItOn)
{
    auto [red, redCamera] = bench.cameraWithCard(0, QStringLiteral("Red"));
    ASSERT_TRUE(redCamera);
    struct Case {
        const char *name;
        int exitCode;
        bool installs;
    };
    for (const Case &c : {Case{"the module cannot be loaded", 1, false}, Case{"installed", 0, true}}) {
        SCOPED_TRACE(c.name);
        LogFile log;
        ToastRecorder toasts;
        QTemporaryDir launcherFolder;
        const QString launched = launcherFolder.filePath(QStringLiteral("launched"));
        auto device = std::make_shared<HeldSearchDevice>();
        virtualCamera = std::make_unique<output::VirtualCameraManager>(device, standInLauncher(launcherFolder, c.exitCode, QString(), true));
        Tabbar *bar = makeBar();
        ASSERT_TRUE(waitFor([&] { return controller->virtualCameraInstalled() == false; }));
        EXPECT_FALSE(QFile::exists(launched)) << "nothing is installed at start";

        ASSERT_TRUE(waitFor([&] { return bar->virtualCameraButton()->isEnabled(); }));
        bar->virtualCameraButton()->click();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(launched); }));
        QFile arguments(launched);
        ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
        EXPECT_EQ(arguments.readAll(), launcherFolder.filePath(QStringLiteral("launcher")).toUtf8() + " install\n");
        if (c.installs)
            device->addCamera(); // what the helper's module load brings
        QFile(launcherFolder.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);

        if (c.installs) {
            ASSERT_TRUE(waitFor([&] { return device->counts().running; }));
            ASSERT_TRUE(waitFor([&] { return controller->virtualCameraInstalled() == true; }));
            EXPECT_TRUE(toasts.messages.isEmpty());
        } else {
            // An alert names what happened and what to do; the installer's text is in the log only.
            uikit::AlertView *alert = nullptr;
            ASSERT_TRUE(waitFor([&] { return (alert = dialogTitled(localized("virtualCameraInstallFailed"))); }));
            EXPECT_EQ(alert->messageLabel()->text(), localized("virtualCameraDriverLoadTip"));
            EXPECT_TRUE(toasts.messages.isEmpty());
            EXPECT_EQ(log.count("request failed: "), 1);
            EXPECT_EQ(log.count("failure told to the user"), 1);
            EXPECT_GE(log.count("v4l2loopback module is installed but could not be loaded"), 1);
            EXPECT_EQ(device->counts().starts, 0);
            // The switch is off again, and the sound switch and live button are as before.
            EXPECT_FALSE(bar->virtualCameraButton()->isChecked());
            EXPECT_FALSE(hub->isVirtualCamera());
            EXPECT_TRUE(bar->soundButton()->isEnabled());
            EXPECT_TRUE(bar->liveButton()->isEnabled());
            QTest::qWait(200);
            keepScreenshot(bar->window(), QStringLiteral("tabbar_virtual_camera_failed.png"));
            closeDialogs();
        }
        controller.reset();
        QThreadPool::globalInstance()->waitForDone();
        virtualCamera.reset();
        hub->setIsVirtualCamera(false);
    }
}

// The record clock cuts the local recording: driven tick by tick, with pictures fed in between,
// so the cut points are where the test puts them whatever the machine's speed. Three files for
// two cuts: no other cut (no file of about a second) and nothing before the 600th tick. Every
// picture carries its number, so each file must hold only pictures fed while it was the current
// one, in order, up to the last one fed before its cut, however loaded the machine: the cut comes
// at the tick and moves nothing into the wrong file. (A busy encoder drops its oldest waiting
// pictures, so a file's first numbers may be missing, never its last. The files' durations are
// not bounded: the encoder keeps its frame rate by showing the last picture again until the cut,
// so they follow the machine's speed, not the pictures.)
TEST(TabbarRecordCut, TheClockCutsTheLocalRecordingIntoWholeFilesOfTheSetLength)
{
    pravelo::test::TestSettings settings;
    pravelo::test::TestCameras cameras;
    cameras.current = true;
    pravelo::output::OutputStudio global({settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), {}});
    global.jobs().setJobCameras(&cameras);
    global.jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
    global.settings().setRecordLocalQuality(3); // 640 x 360, the fed size
    global.settings().setRecordFileTime(10);
    QTemporaryDir folder;
    global.settings().setRecordPath(folder.path());
    TabbarServices services;
    services.global = &global.jobs();
    Tabbar bar(services);
    bar.recordButton()->setTickLength(std::chrono::hours(1)); // only the test ticks

    constexpr int kWidth = 640;
    constexpr int kFedPerFile = 60; // two seconds
    // The pictures of file `file` are numbered from file * kFedPerFile.
    const auto feed = [&](int file) {
        pravelo::test::RealTimeFeeder feeder(
            kWidth, 360, 30,
            [&](const AVFrame *f) {
                media::AVFramePtr numbered = media::makeFrame();
                if (av_frame_ref(numbered.get(), f) < 0 || av_frame_make_writable(numbered.get()) < 0)
                    return;
                pravelo::test::stampIndexBlocks(numbered.get(), file * kFedPerFile + f->pts);
                global.jobs().fanOut().videoFrame(numbered.get());
            },
            [&](const AVFrame *f) { global.jobs().fanOut().audioFrame(f); },
            kFedPerFile);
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

    global.jobs().startRecording();
    ASSERT_TRUE(bar.recordButton()->running());
    for (int file = 0; file < 3; ++file) {
        ASSERT_TRUE(feed(file));
        if (file == 2)
            break;
        for (int tick = 0; tick < 599; ++tick)
            bar.recordButton()->updateTimer();
        EXPECT_EQ(files().size(), file + 1) << "no cut before the 600th tick";
        bar.recordButton()->updateTimer();
        ASSERT_TRUE(waitFor([&] { return files().size() == file + 2; })) << "the cut at tick " << 600 * (file + 1);
    }
    EXPECT_EQ(bar.recordButton()->title(), QStringLiteral("00:20:00")); // the clock runs on through the cuts
    global.jobs().stopRecording();
    EXPECT_FALSE(bar.recordButton()->running());

    // In the order they were made: by start time, then "-1" after the plain name of that second.
    QStringList names = files();
    ASSERT_EQ(names.size(), 3);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.chopped(4) < b.chopped(4); });
    for (int file = 0; file < 3; ++file) {
        const QString &name = names[file];
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^TOVAN-REC-\\d{8}-\\d{6}(-\\d+)?\\.mp4$")).match(name).hasMatch());
        const std::string path = QDir(folder.path()).filePath(name).toStdString();
        const pravelo::test::ProbeResult probe = pravelo::test::probe(path);
        ASSERT_TRUE(probe.stream("video"));
        ASSERT_GT(probe.videoTimes.size(), 10u);

        // Its own pictures, in order, up to the last one fed before its cut.
        const std::vector<std::int64_t> numbers = pravelo::test::recordedIndices(path, kWidth);
        ASSERT_FALSE(numbers.empty());
        EXPECT_GE(numbers.front(), file * kFedPerFile);
        EXPECT_EQ(numbers.back(), (file + 1) * kFedPerFile - 1);
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    }
}

} // namespace

#include "TabbarTest.moc"
