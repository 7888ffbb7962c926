// Every screen, dialog and page of the studio as a user meets it, at the main window's smallest
// size, in each interface language (switched while the studio runs, as a user switches it): every
// label, button, placeholder and list row shows its whole text, or an ellipsis meant for it. With
// PRAVELO_SCREENSHOT_DIR set, the same walk saves a picture of each screen in each language.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QFontDatabase>
#include <QNetworkInterface>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "LoopbackStudio.h"
#include "assist/AssistTitleBar.h"
#include "assist/AssistViewController.h"
#include "assist/CameraListViewController.h"
#include "assist/ImagePickView.h"
#include "assist/MaterialItemViewController.h"
#include "assist/MaterialViewController.h"
#include "camera-sim/DiscoveryResponder.h"
#include "camerasettings/CameraFailureNotice.h"
#include "camerasettings/CameraMicListView.h"
#include "camerasettings/CameraSettingController.h"
#include "camerasettings/CameraSettingManager.h"
#include "connection/ConnectFailureText.h"
#include "connection/DiscoverViewController.h"
#include "connection/SearchDeviceViewController.h"
#include "devices/QVConnectedService.h"
#include "devices/QVDiscoverService.h"
#include "live/FacebookSettingView.h"
#include "live/FacebookUserChoseView.h"
#include "live/LivePlatformChoseInfo.h"
#include "live/LivePlatformChoseView.h"
#include "live/WidgetLiveDialogs.h"
#include "live/LivePlatformListSearchView.h"
#include "devices/QVUdpClient.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "screen/RecordSaveToast.h"
#include "screen/RecorderSettingController.h"
#include "screen/SdCardDeviceListView.h"
#include "screen/SdCardDeviceRecordItem.h"
#include "screen/SdCardRecordListView.h"
#include "screen/SdCardRecordPlayView.h"
#include "screen/Tabbar.h"
#include "screen/TabbarViewController.h"
#include "shell/AppDelegate.h"
#include "shell/FeedbackView.h"
#include "shell/HomeViewController.h"
#include "shell/MainWindowController.h"
#include "shell/SettingViewController.h"
#include "shell/StudioAssistPanel.h"
#include "shell/TermsView.h"
#include "shell/WindowTitlebar.h"
#include "storage/DatabaseManager.h"
#include "support/CameraAddress.h"
#include "support/CameraRecordings.h"
#include "support/HttpPeer.h"
#include "support/LanCamera.h"
#include "support/MainWindowFixture.h"
#include "support/OffAirCauses.h"
#include "support/TestStudio.h"
#include "support/TextFit.h"
#include "support/Wait.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/SettingView.h"
#include "uikit/ToastView.h"
#include "uikit/ViewUtility.h"

using namespace pravelo;
using pravelo::test::settleEvents;

namespace {

// A screen of the studio: how a user opens it from the main window (nothing: the main window as
// it is).
struct Screen {
    QString name;
    std::function<void()> open;
};

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// The visible widget of type T that was shown last, or null.
template <class T>
T *shownWidget()
{
    T *found = nullptr;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *typed = qobject_cast<T *>(widget); typed && typed->isVisible())
            found = typed;
    return found;
}

class TextFitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Japanese and Chinese texts are measured in a real font with their glyphs (scripts/setup
        // installs fonts-noto-cjk), not in boxes of a stand-in width.
        ASSERT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) << "no font with Japanese glyphs";
        ASSERT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) << "no font with Chinese glyphs";
        // The first-run terms were accepted; the terms screen is opened on purpose below.
        platform::UserDefaults::standard().setValue(QString::fromLatin1(shell::AppDelegate::kTermsKey), 1);
        startCardPeer();
        if (HasFatalFailure())
            return;
        pravelo::test::testStudio().database().configure(platform::AppPaths::dataDir().toStdString(),
                                            [] { return std::optional<std::string>("text-fit-test"); });
        delegate = new shell::AppDelegate(pravelo::test::testStudio(), startOptions());
        window = delegate->mainWindowController();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->resize(shell::MainWindowController::kMinimumWidth, shell::MainWindowController::kMinimumHeight);
        settleEvents();
        // Two network cameras, so that the lists, the director's cards and the camera's own
        // settings have rows. Their stream requests are refused: no picture is needed here.
        devices::QVConnectedService *service = &pravelo::test::testStudio().devices().cameras();
        for (int i = 0; i < 2; ++i) {
            test::LanCamera camera = test::startLanCamera(test::cameraAddress(i), QStringLiteral("Tovan Cam %1").arg(QChar('A' + i)),
                                                          cameraLogs.path());
            ASSERT_TRUE(camera.error.isEmpty()) << camera.error.toStdString();
            camera.control->behaviour().replyScript.insert(QStringLiteral("set_stream_resolution"), camsim::ReplyMode::Refuse);
            if (i == 0)
                camera.control->sdCard().setFiles(cardRecordings());
            service->connectDevice(test::lanEntryOf(camera), devices::QVDeviceEntity::Network);
            cameras.push_back(std::move(camera.control));
            ASSERT_TRUE(test::waitUntil([&] {
                settleEvents();
                return service->connectedDevices().size() == cameras.size();
            }));
        }
        startSearchAnswers();
    }

    // The recordings on the first camera's card: a real MP4 and a thumbnail per recording, served by
    // the loopback HTTP peer as the camera serves them.
    static QJsonArray cardRecordings()
    {
        QJsonArray files;
        for (int i = 1; i <= 10; ++i) {
            const QString name = QStringLiteral("TOVAN-REC-20261214-%1.mp4").arg(93000 + i * 137, 6, 10, QLatin1Char('0'));
            const QString thumbnail = QStringLiteral("thumb%1.jpg").arg(i);
            QImage picture(320, 180, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 33 % 360, 120, 160));
            EXPECT_TRUE(picture.save(QDir(cardFiles.path()).filePath(thumbnail)));
            files.append(QJsonObject{{"fileName", QStringLiteral("DCIM/2026-12-14/") + name},
                                     {"fileSize", 48 * 1024 * 1024 + i},
                                     {"duration", 61 * i + 3500 * (i % 3)},
                                     {"width", 1920},
                                     {"height", 1080},
                                     {"mp4Url", QString::fromStdString(cardPeer.urlOn(cardCamera(), "/recording.mp4"))},
                                     {"jpegUrl", QString::fromStdString(cardPeer.urlOn(cardCamera(), "/" + thumbnail.toStdString()))}});
        }
        return files;
    }

    // The first camera's address, where it serves its card's recordings.
    static std::string cardCamera() { return test::cameraAddress(0).toStdString(); }

    // The card's peer; before the cameras, whose cards name its addresses.
    static void startCardPeer()
    {
        cardPeer.alsoServeOn(cardCamera());
        ASSERT_TRUE(test::makeCameraRecording(QDir(cardFiles.path()).filePath("recording.mp4").toStdString(), false, "640x360", 2));
        ASSERT_TRUE(cardPeer.start(cardFiles.path().toStdString(), QDir(cardFiles.path()).filePath("requests.log").toStdString()));
    }

    // Cameras answering the test's search on its port, one for each look a found camera's row has:
    // connected (it is camera A), used by another computer, free and charging on a long network
    // name with a weak signal, on no network (it needs Wi-Fi set up), and on a cable only.
    static void startSearchAnswers()
    {
        const auto answer = [](const QString &name, auto tune) {
            camsim::DiscoveryProfile profile;
            profile.deviceName = name;
            profile.deviceId = name + QStringLiteral("-ID");
            profile.ssid = QStringLiteral("studio-net");
            profile.controlAddress = test::cameraAddress(0);
            tune(profile);
            auto responder = std::make_unique<camsim::DiscoveryResponder>(profile);
            EXPECT_TRUE(responder->start(searchPort, QNetworkInterface::interfaceFromName(QStringLiteral("lo"))))
                << responder->errorString().toStdString();
            responders.push_back(std::move(responder));
        };
        answer(QStringLiteral("Tovan Cam A"), [](camsim::DiscoveryProfile &p) { p.controlPort = cameras.at(0)->port(); });
        answer(QStringLiteral("Tovan Cam Hall"), [](camsim::DiscoveryProfile &p) { p.isUsing = 1, p.battery = 45; });
        answer(QStringLiteral("Tovan Cam Stage"), [](camsim::DiscoveryProfile &p) {
            p.ssid = QStringLiteral("Tovan Studio Guest 5G");
            p.charge = 1, p.battery = 15, p.wifiRssi = 25;
        });
        answer(QStringLiteral("Tovan Cam Desk"), [](camsim::DiscoveryProfile &p) { p.controlAddress.clear(); });
        answer(QStringLiteral("Tovan Cam Booth"), [](camsim::DiscoveryProfile &p) {
            p.controlAddress.clear(), p.ssid.clear();
            p.wiredAddress = test::cameraAddress(0);
        });
    }

    static void TearDownTestSuite()
    {
        closeDialogs();
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        platform::UserDefaults::standard().remove(QString::fromLatin1(shell::AppDelegate::kTermsKey));
        delete delegate;
        delegate = nullptr;
        settleEvents();
        cameras.clear();
        responders.clear();
    }

    // The studio's camera service keeps to the loopback interface and free ports, on this run's
    // database; the search that finds the test's cameras runs on a port of its own.
    static shell::AppStartOptions startOptions()
    {
        searchPort = freeUdpPort();
        devices::QVUdpClient *client = test::newLoopbackSearchClient(searchPort, std::chrono::milliseconds(300));
        shell::AppStartOptions options = test::loopbackStartOptions(client);
        foundSearch = new devices::QVDiscoverService(client, nullptr, nullptr, {std::chrono::milliseconds(500)});
        options.connectedService->discover = foundSearch;
        options.assistPanel = true;
        return options;
    }

    // The search screen handed over to the list of found cameras, with a row for each camera that
    // answers.
    static void showFoundCameras()
    {
        connection::SearchScreenOptions options = pravelo::test::testStudio().searchScreenOptions();
        options.discover.wifi.discoverService = foundSearch;
        QPointer<connection::SearchDeviceViewController> searching = connection::showSearchDialog(options);
        (void)QTest::qWaitFor([&] {
            connection::DiscoverViewController *found = searching ? searching->discoverScreen() : nullptr;
            return found && found->isVisible() && found->rows().size() == static_cast<qsizetype>(responders.size());
        }, 20000);
    }

    // The first camera's card: its recordings, their first page shown.
    static screen::SdCardRecordListView *showCardRecordings()
    {
        home()->tabbarViewController()->tabbar()->cardButton()->click();
        settleEvents();
        auto *chooser = shownWidget<screen::SdCardDeviceListView>();
        if (!chooser)
            return nullptr;
        chooser->chooseItem(0);
        screen::SdCardRecordListView *list = nullptr;
        (void)QTest::qWaitFor([&] {
            list = shownWidget<screen::SdCardRecordListView>();
            return list && list->cellCount() > 0 && !list->loading();
        }, 20000);
        // The thumbnails, for the pictures.
        (void)QTest::qWaitFor([&] { return list && list->cellCount() > 0 && !list->dataArr().first()->image().isNull(); }, 5000);
        return list;
    }

    // The card's recordings with the first two chosen.
    static screen::SdCardRecordListView *chooseTwoRecordings()
    {
        screen::SdCardRecordListView *list = showCardRecordings();
        if (!list || list->cellCount() < 2)
            return nullptr;
        list->cell(0)->choseBtn()->click();
        list->cell(1)->choseBtn()->click();
        return list;
    }

    // The first recording's player, over the list, with the recording opened. Qt Multimedia's FFmpeg
    // back end keeps a codec's option list once it has opened one (its leak, not the studio's):
    // what it allocates then is left out of the leak check.
    static void playFirstRecording()
    {
        screen::SdCardRecordListView *list = showCardRecordings();
        if (!list || list->cellCount() == 0)
            return;
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler libraryLeak;
#endif
        uikit::AlertView *dialog = list->cell(0)->playOnline();
        auto *player = dialog ? qobject_cast<screen::SdCardRecordPlayView *>(dialog->contentView()) : nullptr;
        (void)QTest::qWaitFor([player] { return !player || player->player()->duration() > 0; }, 10000);
    }

    static shell::HomeViewController *home() { return qobject_cast<shell::HomeViewController *>(window->centralWidget()); }
    static assist::AssistViewController *assistPanel()
    {
        QWidget *area = home()->assistView();
        auto *panel = qobject_cast<assist::AssistViewController *>(area);
        return panel ? panel : area->findChild<assist::AssistViewController *>();
    }
    static shell::WindowTitlebar *titlebar() { return home()->titlebarViewController()->titlebar(); }

    static void showAssistTab(int tab)
    {
        assistPanel()->titleBar()->button(tab)->click();
    }

    static void openMaterialEditor(int type)
    {
        showAssistTab(2);
        assistPanel()->materialList()->addButton()->click();
        settleEvents();
        if (assist::MaterialItemViewController *chooser = assistPanel()->materialList()->chooser(); chooser && type >= 0)
            chooser->selectItem(type);
    }

    // The picture well of a material editor opened for it (hidden while a colour fills the
    // background).
    static assist::ImagePickView *shownPictureWell(int type)
    {
        openMaterialEditor(type);
        settleEvents();
        assist::ImagePickView *found = nullptr;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *well = qobject_cast<assist::ImagePickView *>(widget); well && well->window()->isVisible())
                found = well;
        return found;
    }

    // The camera's settings dialog at one of its pages (a page the camera lacks stays unchosen).
    static void showCameraPage(int page)
    {
        pravelo::test::testStudio().cameraSettings().setCurrentDevice(pravelo::test::testStudio().devices().cameras().connectedDevices().at(0));
        camerasettings::CameraSettingController::showCameraSettings(pravelo::test::testStudio().cameraSettings());
        settleEvents();
        QTest::qWait(50);
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *pages = qobject_cast<uikit::SettingView *>(widget); pages && pages->isVisible())
                if (uikit::CustomButton *item = pages->itemButton(page); item && item->isEnabled())
                    pages->selectItem(item);
    }

    // The alert of a live start that left six targets off the air, one for each cause.
    static void showOffAirAlert()
    {
        static live::WidgetLiveDialogs dialogs;
        static live::LivePlatformsManager *manager = [] {
            auto *made = new live::LivePlatformsManager(nullptr, &dialogs);
            made->setUp();
            EXPECT_TRUE(test::failSixCauses(*made));
            return made;
        }();
        manager->livingFailAlert({});
    }

    // The live chooser's list of services, open over the chooser.
    static live::LivePlatformListSearchView *addTargetList()
    {
        home()->tabbarViewController()->handleTab(6);
        settleEvents();
        QTest::qWait(50);
        for (auto *chooser : window->findChildren<live::LivePlatformChoseView *>())
            if (chooser->isVisible())
                chooser->addPlatformBtn()->click();
        settleEvents();
        QTest::qWait(50);
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *list = qobject_cast<live::LivePlatformListSearchView *>(widget); list && list->isVisible())
                return list;
        return nullptr;
    }

    // The RTMP editor of the first custom entry (`custom`) or of the first service with servers.
    static void openTargetEditor(bool custom)
    {
        live::LivePlatformListSearchView *list = addTargetList();
        if (!list)
            return;
        for (std::size_t row = 0; row < list->searchedArr.size(); ++row) {
            const live::LivePlatformListInfo &entry = list->searchedArr[row];
            const bool isCustom = entry.type == QString::fromLatin1(live::LivePlatformChoseInfo::kRtmp);
            if (custom ? isCustom : (entry.servers && entry.servers->size() > 1)) {
                list->choose(static_cast<int>(row));
                return;
            }
        }
    }

    // The live settings of a Facebook target: the timeline's (0) or a page's (1).
    static void openFacebookSettings(int accountType, bool countries = false)
    {
        auto record = live::LivePlatformChoseInfo::make();
        record->accountType = accountType;
        record->userId = QStringLiteral("10001");
        record->name = QStringLiteral("Studio Page");
        uikit::AlertView *alert = live::FacebookUserChoseView::showSettings(record);
        if (auto *page = alert ? qobject_cast<live::FacebookPageSettingView *>(alert->contentView()) : nullptr; page && countries)
            page->showCountryChooser();
    }

    // The windows a user sees now: the main window and every dialog, menu and panel over it.
    static QList<QWidget *> shownWindows()
    {
        QList<QWidget *> windows{window};
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != window && top->isVisible() && !top->size().isEmpty())
                windows.append(top);
        return windows;
    }

    // Whether a dialog or menu is open, in a window of its own or over the main window's content.
    static bool somethingOpen()
    {
        if (shownWindows().size() > 1)
            return true;
        for (QWidget *widget : window->findChildren<QWidget *>())
            if ((qobject_cast<uikit::AlertView *>(widget) || qobject_cast<uikit::PopoverView *>(widget)) && widget->isVisible())
                return true;
        return false;
    }

    // Closes every dialog and menu, as their close buttons and a click beside a menu do.
    static void closeDialogs()
    {
        for (int round = 0; round < 4; ++round) {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (auto *dialog = qobject_cast<uikit::AlertView *>(widget); dialog && dialog->isVisible())
                    dialog->dismiss();
                else if (auto *menu = qobject_cast<uikit::PopoverView *>(widget); menu && menu->isVisible())
                    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(1, 1)); // beside the rows
            }
            settleEvents();
        }
    }

    // Every screen a user can open, in the order a first look goes through them.
    static std::vector<Screen> screens()
    {
        using shell::SettingViewController;
        std::vector<Screen> all = {
            {QStringLiteral("home-cameras"), [] { showAssistTab(0); }},
            {QStringLiteral("home-audio"), [] { showAssistTab(1); }},
            {QStringLiteral("home-materials"), [] { showAssistTab(2); }},
            {QStringLiteral("more-menu"), [] { SettingViewController::showMoreMenu(titlebar()->moreButton(), pravelo::test::testStudio().appMenu()); }},
            {QStringLiteral("language-menu"), [] { SettingViewController::moreMenuAction(SettingViewController::language, titlebar()->moreButton()); }},
            {QStringLiteral("feedback"), [] { SettingViewController::moreMenuAction(SettingViewController::feedback, nullptr, pravelo::test::testStudio().appMenu()); }},
            {QStringLiteral("feedback-incomplete"),
             [] {
                 SettingViewController::moreMenuAction(SettingViewController::feedback, nullptr, pravelo::test::testStudio().appMenu());
                 settleEvents();
                 if (auto *form = shownWidget<shell::FeedbackView>())
                     form->commitFeedback({});
             }},
            {QStringLiteral("about"), [] { SettingViewController::moreMenuAction(SettingViewController::aboutUs, nullptr); }},
            {QStringLiteral("terms"), [] { shell::showTermsAlert(&pravelo::test::testStudio().guide()); }},
            {QStringLiteral("settings-director"), [] { pravelo::test::testStudio().showGlobalSettings(SettingViewController::director); }},
            {QStringLiteral("settings-crop"), [] { pravelo::test::testStudio().showGlobalSettings(SettingViewController::crop); }},
            {QStringLiteral("settings-quality"), [] { pravelo::test::testStudio().showGlobalSettings(SettingViewController::quality); }},
            {QStringLiteral("settings-latency"), [] { pravelo::test::testStudio().showGlobalSettings(SettingViewController::latency); }},
            {QStringLiteral("settings-record"), [] { pravelo::test::testStudio().showGlobalSettings(SettingViewController::record); }},
            {QStringLiteral("recorder-settings"), [] { pravelo::test::testStudio().showRecorderSetting(); }},
            {QStringLiteral("sd-card-chooser"), [] { home()->tabbarViewController()->tabbar()->cardButton()->click(); }},
            {QStringLiteral("sd-card-recordings"), [] { showCardRecordings(); }},
            {QStringLiteral("sd-card-chosen"), [] { chooseTwoRecordings(); }},
            {QStringLiteral("sd-card-play-prompt"),
             [] {
                 if (screen::SdCardRecordListView *list = showCardRecordings(); list && list->cellCount() > 0)
                     list->cell(0)->playBtn()->click();
             }},
            {QStringLiteral("sd-card-player"), [] { playFirstRecording(); }},
            {QStringLiteral("sd-card-downloads"),
             [] {
                 // Two recordings downloaded from the card: the list has their rows.
                 if (screen::SdCardRecordListView *list = chooseTwoRecordings())
                     list->downloadSelected();
             }},
            {QStringLiteral("live-chooser"), [] { home()->tabbarViewController()->handleTab(6); }},
            {QStringLiteral("live-add-target"), [] { addTargetList(); }},
            {QStringLiteral("live-off-air-alert"), [] { showOffAirAlert(); }},
            {QStringLiteral("live-rtmp-editor-custom"), [] { openTargetEditor(true); }},
            {QStringLiteral("live-rtmp-editor-service"), [] { openTargetEditor(false); }},
            {QStringLiteral("live-facebook-timeline"), [] { openFacebookSettings(0); }},
            {QStringLiteral("live-facebook-page"), [] { openFacebookSettings(1); }},
            {QStringLiteral("live-facebook-countries"), [] { openFacebookSettings(1, true); }},
            {QStringLiteral("search-searching"), [] { connection::showSearchDialog(pravelo::test::testStudio().searchScreenOptions()); }},
            {QStringLiteral("search-found"), [] { showFoundCameras(); }},
            {"search-not-found",
             [] {
                 connection::SearchScreenOptions options = pravelo::test::testStudio().searchScreenOptions();
                 options.searchLimit = std::chrono::milliseconds(1);
                 connection::SearchDeviceViewController *search = connection::showSearchDialog(options);
                 (void)QTest::qWaitFor([search] { return search->bottomView()->isVisible(); }, 10000);
             }},
            {QStringLiteral("material-chooser"), [] { openMaterialEditor(-1); }},
            {QStringLiteral("record-write-failure"),
             [] { screen::RecordSaveToast::showLocalRecordWriteFail(QStringLiteral("/media/studio/Recordings")); }},
            {QStringLiteral("connect-failure-search"),
             [] {
                 uikit::ViewUtility::showFailure(
                     uikit::localized("connectCameraFailed").replace(QStringLiteral("%1"), QStringLiteral("Tovan Cam A")),
                     connection::connectFailureText({devices::QVTcpError::Kind::Timeout, QStringLiteral("no answer within 30 s")},
                                                    connection::FailurePlace::SearchList));
             }},
            {QStringLiteral("connect-failure-list"),
             [] {
                 if (auto *list = window->findChild<assist::CameraListViewController *>())
                     list->showReconnectionFailure(
                         devices::QVTcpError{devices::QVTcpError::Kind::PasswordRefused, QStringLiteral("refused")});
             }},
            {QStringLiteral("virtual-camera-no-prompt"),
             [] {
                 uikit::ViewUtility::showFailure(uikit::localized("virtualCameraInstallFailed"),
                                                 uikit::localized("virtualCameraNoPromptAgentTip"));
             }},
            {QStringLiteral("camera-failure"),
             [] {
                 camerasettings::tellCameraFailure(
                     {QStringLiteral("Tovan Cam A"), devices::CameraAnswer::Silent, uikit::localized("recordStartFailed")});
             }},
        };
        for (int page = 0; page < camerasettings::CameraSettingController::itemTitleKeys().size(); ++page)
            all.push_back({QStringLiteral("camera-settings-%1").arg(page), [page] { showCameraPage(page); }});
        all.push_back({QStringLiteral("camera-image"), [] { camerasettings::CameraSettingController::showImageSettings(pravelo::test::testStudio().cameraSettings()); }});
        all.push_back({QStringLiteral("camera-microphones"), [] { camerasettings::CameraMicListView::showInAlert(pravelo::test::testStudio().cameraSettings()); }});
        for (int type = 0; type < 5; ++type)
            all.push_back({QStringLiteral("material-editor-%1").arg(type), [type] { openMaterialEditor(type); }});
        // The small graphic's picture in the crop dialog.
        all.push_back({QStringLiteral("material-picture-crop"), [] {
                           if (assist::ImagePickView *well = shownPictureWell(0)) {
                               QImage picture(640, 480, QImage::Format_RGB32);
                               picture.fill(QColor(40, 120, 200));
                               well->cropImage(picture);
                           }
                       }});
        return all;
    }

    // Opens each screen in each language, hands its windows to `look`, and closes it again.
    static void visitEveryScreen(const std::function<void(const QString &language, const QString &screen)> &look)
    {
        const std::vector<Screen> all = screens();
        for (const char *language : {"en", "ja", "zh-Hans"}) {
            EXPECT_TRUE(uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
            settleEvents();
            int index = 0;
            for (const Screen &screen : all) {
                screen.open();
                settleEvents();
                QTest::qWait(50); // dialogs shown on the next loop turn
                settleEvents();
                look(QString::fromLatin1(language), QStringLiteral("%1-%2").arg(index++, 2, 10, QLatin1Char('0')).arg(screen.name));
                closeDialogs();
            }
            showAssistTab(0);
        }
    }

    static inline shell::AppDelegate *delegate = nullptr;
    static inline shell::MainWindowController *window = nullptr;
    static inline QTemporaryDir cameraLogs;
    static inline std::vector<std::unique_ptr<camsim::ControlServer>> cameras;
    static inline quint16 searchPort = 0;
    static inline devices::QVDiscoverService *foundSearch = nullptr; // lives as the camera service does
    static inline std::vector<std::unique_ptr<camsim::DiscoveryResponder>> responders;
    static inline QTemporaryDir cardFiles;
    static inline test::HttpPeer cardPeer;
};

TEST_F(TextFitTest, EveryTextFitsOnEveryScreenInEachLanguageAtTheSmallestWindow)
{
    ASSERT_EQ(window->size(), QSize(1280, 692));
    QStringList cut;
    visitEveryScreen([&cut](const QString &language, const QString &screen) {
        // Each screen but the main window's own pages opened something over the main window.
        if (!screen.contains(QStringLiteral("-home-"))) {
            EXPECT_TRUE(somethingOpen()) << screen.toStdString();
        }
        // Each text also keeps its font's descent: a descender cut there reads as another letter.
        for (QWidget *shown : shownWindows())
            for (const test::CutText &text : test::cutTexts(shown))
                cut.append(QStringLiteral("%1 %2: %3 \"%4\" (%5)").arg(language, screen, text.widget, text.text, text.why));
    });
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut texts:\n" << cut.join(QLatin1Char('\n')).toStdString();
}

// Every toast the studio shows, in each language, over the main window at its smallest and over
// the narrowest dialog a toast lands in (the RTMP editor's own window).
TEST_F(TextFitTest, EveryToastFitsInEachLanguage)
{
    const char *keys[] = {
        "baseActionSuccessed", "baseActionFailed", "audioMatchSuccess", "liveCopyedShareNow", "basePswNoMatch",
        "camSetFormatNoDetected", "deviceNoWirelessMicTip", "liveSdRecordNotLiveDirect", "feedbackDescription",
        "selectSaleChannelTip", "feedbackMailTip", "feedbackSubmitFailed", "feedbackSubmitSuccess",
        "streamInputChangeTip", "globalRecordingTip", "matMaxCount", "recordNoSupportSdCard", "recordOpenFailed",
        "failedToConnectToThisNetwork", "livePlatformCount", "addRtmpNameLsNull", "addRtmpUrlInvalid",
        "pushStreamFailed", "livePoorNetwork", "liveLoginNotConfigured", "livePushAddressRefused",
    };
    const QString modelPath = QStringLiteral("/usr/share/pravelo/face_detection_front_128x128_barracuda.onnx");
    QStringList cut;
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        QStringList texts{uikit::L10n::faceModelMissing.text().replace(QStringLiteral("%1"), modelPath)};
        for (const char *key : keys)
            texts << uikit::localized(key);
        for (const bool inDialog : {false, true}) {
            if (inDialog)
                openTargetEditor(true);
            settleEvents();
            QWidget *host = uikit::ViewUtility::lastWindow();
            ASSERT_TRUE(host);
            for (const QString &text : std::as_const(texts)) {
                uikit::ViewUtility::showToastFail(text);
                settleEvents();
                for (const test::CutText &c : test::cutTexts(host))
                    if (c.text == text)
                        cut.append(QStringLiteral("%1 %2: %3 \"%4\" (%5)")
                                       .arg(QString::fromLatin1(language), inDialog ? QStringLiteral("dialog") : QStringLiteral("window"),
                                            c.widget, c.text, c.why));
                for (uikit::ToastView *toast : host->findChildren<uikit::ToastView *>())
                    delete toast;
            }
            closeDialogs();
        }
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut toasts:\n" << cut.join(QLatin1Char('\n')).toStdString();
}

// One picture per screen and language: the main window with every window over it where it lies.
TEST_F(TextFitTest, ScreenshotsOfEveryScreenInEachLanguage)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set PRAVELO_SCREENSHOT_DIR to take pictures";
    ASSERT_TRUE(QDir().mkpath(dir));
    visitEveryScreen([&dir](const QString &language, const QString &screen) {
        // Dialog windows in the order they opened, so the newest lies on top.
        QList<QWidget *> windows = shownWindows();
        const QList<QWidget *> opened = uikit::ViewUtility::subWindows();
        const auto place = [&opened](QWidget *w) { return opened.contains(w) ? opened.indexOf(w) : opened.size(); };
        std::stable_sort(windows.begin() + 1, windows.end(), [&place](QWidget *a, QWidget *b) { return place(a) < place(b); });
        QPixmap picture = window->grab();
        QPainter painter(&picture);
        for (QWidget *shown : std::as_const(windows))
            if (shown != window)
                painter.drawPixmap(shown->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), shown->grab());
        painter.end();
        EXPECT_TRUE(picture.save(QDir(dir).filePath(QStringLiteral("screens-%1-%2.png").arg(language, screen))));
        // Each of several dialogs once more on its own: the main window's edge cuts the picture above.
        for (qsizetype i = 1; windows.size() > 2 && i < windows.size(); ++i)
            windows.at(i)->grab().save(QDir(dir).filePath(QStringLiteral("screens-%1-%2-window%3.png").arg(language, screen).arg(i)));
    });
}

} // namespace
