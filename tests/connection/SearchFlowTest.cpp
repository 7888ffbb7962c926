// Finding cameras and connecting them, on the real services: the LAN search answered by camera
// peers (tools/camera-sim) on a free loopback port, a Tk5 camera behind the USB device manager,
// the connected-device service with its database, NetworkManager played by python3-dbusmock and,
// for the access-password road, a camera over real TLS and a real Secret Service.

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include "support/UsbCameras.h"

#include "camera-sim/ControlServer.h"
#include "connection/DiscoverCellView.h"
#include "connection/MediaPermissions.h"
#include "connection/PasswordView.h"
#include "connection/SearchDeviceViewController.h"
#include "connection/WiFiListViewController.h"
#include "devices/EntityTransporter.h"
#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"
#include "devices/QVTcpDevice.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "storage/DatabaseManager.h"
#include "support/CameraAddress.h"
#include "support/LogFile.h"
#include "support/MainWindowFixture.h"
#include "support/NetworkManagerMock.h"
#include "support/WidgetPicture.h"
#include "support/StudioCameraOptions.h"
#include "support/TestPaths.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/PasswordTextField.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"
#include "uikit/ViewExtensions.h"

using namespace pravelo::connection;
using namespace pravelo::devices;
using namespace pravelo::uikit;
using namespace pravelo::test;
using namespace std::chrono_literals;
using pravelo::test::devCertPath;

namespace {

// A stream receiver that opens nothing: these tests look at connecting, not at pictures.
class IdleTransporter : public EntityTransporter {
public:
    // Reports success so that a connecting camera goes on as if its stream had opened.
    bool start() override { return true; }
    void stop() override {}
};

// The permissions as a test sets them; the panes it would open.
class FixedPermissions : public MediaPermissionCheck {
public:
    // Both are granted by default, so a test that is not about permissions meets no permission
    // dialog. The flags may be changed while a screen is open, because the checks read them at the
    // time of the call.
    bool camera = true;
    bool microphone = true;
    bool checkCameraPermission() const override { return camera; }
    bool checkMicrophonePermission() const override { return microphone; }
    QUrl cameraPermissionURL() const override { return QUrl(QStringLiteral("https://help.test/camera")); }
    QUrl microphonePermissionURL() const override { return QUrl(QStringLiteral("https://help.test/microphone")); }
};

// Catches the addresses handed to the browser.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its name, so open() has to stay a slot of a Q_OBJECT
    // class. While this object lives, https links land in the list and no browser starts.
    OpenedLinks() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // The handler points at this object, so it has to be taken back before the object is gone.
    ~OpenedLinks() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

quint16 freeUdpPort()
{
    // Port 0 lets the system choose. The socket closes on return, which frees the number for the
    // search client and the camera peers.
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// The screens of type T that are shown (or, with `hiddenToo`, that exist).
template <class T>
QList<T *> openScreens(bool hiddenToo = false)
{
    // Looks at the descendants of the top-level windows, so a screen without a parent window is
    // not found. A screen reachable from two windows is listed once.
    QList<T *> found;
    for (QWidget *window : QApplication::topLevelWidgets())
        for (T *screen : window->findChildren<T *>())
            if ((hiddenToo || screen->isVisible()) && !found.contains(screen))
                found.append(screen); // a dialog's window is also a child of the main window
    return found;
}

// Wires real services together over the loopback interface. The LAN client feeds the discover
// service inside UsbCameras, and the connected-device service uses both; the dialogs receive them
// as plain pointers through options(). A usual test adds cameras with answering(), gatedCamera()
// or usb->plug(), opens the dialog with showSearchDialog(options()), waits in handedOver() for the
// list, and works on rows found by name. Dialogs have to go before the services they point to,
// which TearDown() takes care of.
class SearchFlowTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Some tests compare whole sentences such as the singular title, so the language must not
        // depend on the machine.
        Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        // A fresh temporary directory per test, so no camera remembered by one test is there in
        // the next.
        database.configure(dbDir.path().toStdString(),
                                                     [] { return std::optional<std::string>("search-test-key"); });
        QVUdpClient::Options lanOptions;
        // The camera peers are started on this same number; with another one they would not hear
        // the search.
        lanOptions.port = port;
        // Keeps the multicast search on the loopback interface, so real cameras in the network are
        // neither asked nor listed.
        lanOptions.multicastInterface = QNetworkInterface::interfaceFromName(QStringLiteral("lo"));
        // Short, so a camera is found quickly and the silence after a stopped search can be told
        // within a fraction of a second.
        lanOptions.searchInterval = 100ms;
        lanOptions.installationId = QStringLiteral("SEARCH-TESTS");
        lan = std::make_unique<QVUdpClient>(lanOptions);
        lan->bindService();
        usb = std::make_unique<UsbCameras>(2000ms, lan.get(), QVDiscoverService::Options{300ms, 1500ms});

        QVConnectedService::Options o = pravelo::test::studioCameraOptions(global, secrets.get(), &settings);
        o.udpClient = lan.get();
        o.discover = &usb->discover();
        o.usbManager = &usb->manager();
        // Replaces the stream receiver, so connecting opens no media port and needs no picture
        // from the camera peer.
        o.entityEnvironment.makeTransporter = [](const std::string &, std::weak_ptr<pravelo::media::QVStreamTransporterDelegate>) {
            return std::make_unique<IdleTransporter>();
        };
        // No capture source for a USB camera: the connection is made without a video device on the
        // machine.
        o.entityEnvironment.usbSource = [](const QVHidDevice *, const QString &) -> std::optional<pravelo::media::CaptureSource> {
            return std::nullopt;
        };
        connected = std::make_unique<QVConnectedService>(database, o);
        // Delivers what the service posted to itself while it was being built, so a test starts
        // with that work done and not at some later turn of the event loop.
        QCoreApplication::sendPostedEvents(connected.get(), 0);
    }

    void TearDown() override
    {
        // Hidden ones are included: the search dialog is hidden but still alive after it has
        // handed over to the list, and would otherwise outlive the services it points to.
        for (AlertView *dialog : openScreens<AlertView>(true))
            dialog->dismiss();
        pravelo::test::settleEvents();
        // After the dialogs, which hold a plain pointer to it, and before the main window is taken
        // down.
        connected.reset();
        // deleteLater() is carried out by this call even without a running event loop. Deleting
        // one object may schedule another, hence more than one pass.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowFixture::TearDown();
    }

    // The default limit of 60 seconds is far longer than a test needs, so the search ends by
    // itself only where a test passes a short one.
    SearchScreenOptions options(std::chrono::milliseconds limit = 60s)
    {
        SearchScreenOptions s;
        s.searchLimit = limit;
        s.discover.connectedService = connected.get();
        s.discover.secrets = secrets.get();
        // The shared object and not a copy, so a test can change a permission after the dialog is
        // open.
        s.discover.permissions = permissionsShared;
        s.faqPage = SearchDeviceViewController::faqURL(settings);
        s.discover.wifi.discoverService = &usb->discover();
        s.discover.wifi.usbManager = &usb->manager();
        s.discover.wifi.globalManager = &global;
        s.discover.wifi.computerNetworkWait = 10s; // the mock may be slow on a busy machine
        // Short, so a permission dialog that is due appears soon and its absence can be checked
        // after a brief wait.
        s.discover.permissionCheckDelay = 50ms;
        s.discover.passwordAnswerLimit = 30s;
        return s;
    }

    // A camera answering the search (and serving TLS when `control`), listed before returning.
    pravelo::camsim::DiscoveryResponder *answering(const QString &name, int isUsing = 0,
                                                   pravelo::camsim::ControlServer *control = nullptr)
    {
        pravelo::camsim::DiscoveryProfile profile;
        profile.deviceName = name;
        // Derived from the name, so two cameras of different names differ in their id as well, and
        // gatedCamera() can build the same id for its control server.
        profile.deviceId = name + QStringLiteral("-ID");
        // 0 is a free camera and 1 one in use. Another value, such as 2, is counted by the list
        // but gets no row.
        profile.isUsing = isUsing;
        profile.ssid = QStringLiteral("studio-net");
        // Without a control server the profile keeps its own defaults: such a camera can be found
        // and listed, but the tests do not connect to it.
        if (control) {
            profile.controlAddress = pravelo::test::cameraAddress();
            profile.controlPort = control->port();
        }
        auto responder = std::make_unique<pravelo::camsim::DiscoveryResponder>(profile);
        EXPECT_TRUE(responder->start(port, QNetworkInterface::interfaceFromName(QStringLiteral("lo"))));
        // The fixture owns the responder, so the returned pointer is good until responders is
        // cleared or the test ends. A caller that needs the camera in the list waits for it with
        // listed() or row().
        responders.push_back(std::move(responder));
        return responders.back().get();
    }

    // A network camera over TLS that asks for `password`, answering the search; listening before
    // it returns.
    std::unique_ptr<pravelo::camsim::ControlServer> gatedCamera(const QString &name, const QString &password)
    {
        pravelo::camsim::CameraProfile profile;
        profile.deviceName = name;
        profile.deviceId = name + QStringLiteral("-ID");
        // An empty password gives a camera that connects without asking, as the tests of the row
        // states use it.
        profile.accessPassword = password;
        auto camera = std::make_unique<pravelo::camsim::ControlServer>(
            profile, pravelo::camsim::TlsFiles{devCertPath("camera.pem"), devCertPath("camera.key"), devCertPath("ca.pem")});
        // Port 0 lets the system choose, so listening has to come before answering(), which puts
        // the chosen port into the search answer.
        EXPECT_TRUE(camera->listen(QHostAddress(pravelo::test::cameraAddress()), 0));
        answering(name, 0, camera.get());
        // The caller keeps the server alive; its search answers belong to the fixture and go on
        // even if the server is destroyed.
        return camera;
    }

    // Asks the discover service and not a screen, so a test can wait for a camera before any
    // dialog is open and thereby fix the order in which cameras are found.
    bool listed(const QString &name) const
    {
        for (const QVDiscoverModel &model : usb->discover().discoverDevices())
            if (model.deviceName() == name)
                return true;
        return false;
    }

    // The search dialog, handed over to the list of found cameras.
    DiscoverViewController *handedOver(SearchDeviceViewController *search)
    {
        // Three steps have to be through: the search has handed over, the list exists, and it is
        // on screen. The order of the conditions matters, since the pointer is tested before it is
        // used.
        EXPECT_TRUE(QTest::qWaitFor([&] { return search->isHandedOver() && search->discoverScreen() &&
                                                 search->discoverScreen()->isVisible(); },
                                    waitMs()));
        // May be null after a timeout, because the wait above is not fatal here; the tests assert
        // the result before they use it.
        return search->discoverScreen();
    }

    DiscoverCellView *row(DiscoverViewController *screen, const QString &name)
    {
        // Rows are replaced when the list reloads, so a cell should be looked up again after a
        // wait and not kept. Null means that the camera has no row at this moment.
        for (DiscoverCellView *cell : screen->rows())
            if (cell->model && cell->model->deviceName() == name)
                return cell;
        return nullptr;
    }

    // Chosen once per fixture and shared by the search client and the camera peers.
    quint16 port = freeUdpPort();
    QTemporaryDir dbDir;
    pravelo::storage::DatabaseManager database;
    QTemporaryDir settingsDir;
    // The directory is declared before it, because its path is needed here, and is removed after
    // it.
    pravelo::platform::UserDefaults settings{settingsDir.path() + QStringLiteral("/Pravelo.ini")};
    // The presets are read from the resource built into the program, so the settings start from
    // its defaults and not from a user's file.
    StudioSettings global{settings, [] {
                              QFile presets(QStringLiteral(":/default_stream.json"));
                              presets.open(QIODevice::ReadOnly);
                              return presets.readAll();
                          }()};
    std::unique_ptr<pravelo::platform::SecretStore> secrets = std::make_unique<pravelo::platform::SecretStore>();
    std::shared_ptr<FixedPermissions> permissionsShared = std::make_shared<FixedPermissions>();
    // A short name for the shared object: writing to it changes what the open screens are told.
    FixedPermissions &permissions = *permissionsShared;
    // Declared before usb and connected because both hold a plain pointer to it; members are
    // destroyed in reverse order, so it outlives them.
    std::unique_ptr<QVUdpClient> lan;
    std::unique_ptr<UsbCameras> usb;
    std::unique_ptr<QVConnectedService> connected;
    std::vector<std::unique_ptr<pravelo::camsim::DiscoveryResponder>> responders;
};

TEST_F(SearchFlowTest, WithoutACameraTheLimitStopsTheSearchAndSearchingAgainKeepsOneLimit)
{
    pravelo::camsim::DiscoveryResponder *silent = answering(QStringLiteral("TOVAN Quiet"));
    silent->setSilent(true); // hears the search, never answers
    // QPointer turns null when the dialog is deleted, so the waits below can tell a closed dialog
    // from a hidden one.
    QPointer<SearchDeviceViewController> search = showSearchDialog(options(1500ms));
    ASSERT_TRUE(QTest::qWaitFor([&] { return search && search->bottomView()->isVisible(); }, waitMs()));
    EXPECT_EQ(search->messsageLabel()->text(), L10n::connectNoFoundTovanDevice.text());
    EXPECT_FALSE(search->searchImageView()->isAnimating());
    // The limit has to stop the service itself, not just the picture on the dialog.
    EXPECT_FALSE(usb->discover().isRunning());
    QTest::qWait(300); // requests already on their way are read
    const qsizetype heard = silent->requests().size();
    // Seven times the search interval of 100 ms, so a search that was still running would have
    // added requests to the count.
    QTest::qWait(700);
    EXPECT_EQ(silent->requests().size(), heard) << "no search after the limit";

    // Pressed twice in a row: the second press must neither break the new search nor leave the
    // limit stopped.
    QTest::mouseClick(search->searchAgainButton(), Qt::LeftButton);
    QTest::mouseClick(search->searchAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(search->isLimitRunning());
    EXPECT_TRUE(search->searchImageView()->isAnimating());
    EXPECT_TRUE(usb->discover().isRunning());
    EXPECT_EQ(search->messsageLabel()->text(), L10n::connectSearchDeviceTopTip.text());

    QSignalSpy found(&usb->discover(), &QVDiscoverService::deviceFoundNotification);
    QTest::mouseClick(search->superView->closeBtn(), Qt::LeftButton);
    // The dialog is deleted on closing and not just hidden, which is what the QPointer shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search; }, waitMs()));
    EXPECT_FALSE(usb->discover().isRunning()) << "closing the dialog stops the search";
    // The found cameras are dropped together with the search, so the next dialog starts from an
    // empty list.
    EXPECT_TRUE(usb->discover().discoverDevices().isEmpty());
}

TEST_F(SearchFlowTest, TheFirstTickWithACameraHandsOverAndClosingTheListClosesTheSearch)
{
    // Made before the dialog, so the link opened further down is caught.
    OpenedLinks links;
    answering(QStringLiteral("TOVAN Free Cam"));
    QPointer<SearchDeviceViewController> search = showSearchDialog(options(60s));
    DiscoverViewController *screen = handedOver(search);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(search->isLimitRunning()) << "the limit no longer fires";
    // The search dialog is hidden and not deleted: it still owns the running search, and closing
    // the list has to close it too.
    EXPECT_FALSE(search->superView->isVisible());
    EXPECT_TRUE(usb->discover().isRunning()) << "the search goes on under the list";
    EXPECT_EQ(screen->rows().size(), 1);
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Found 1 camera")) << "one camera, in the singular";
    // Another notice rebuilds the list: at no moment does a camera show twice.
    screen->reloadDevices();
    const QList<DiscoverCellView *> rebuilt = screen->rows();
    ASSERT_EQ(rebuilt.size(), 1);
    // Replaced rows may stay children of the screen until their deferred deletion, so the check is
    // that they are hidden and not that they are gone.
    for (const DiscoverCellView *cell : screen->findChildren<DiscoverCellView *>())
        if (!rebuilt.contains(cell))
            EXPECT_TRUE(cell->isHidden()) << "a replaced row still shows beside the new one";
    // The search goes on, so a later notice may rebuild the list again: ask for its rows anew.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The rows are fetched inside the condition because a reload between two polls may
            // have replaced the cell seen before.
            const QList<DiscoverCellView *> rows = screen->rows();
            return rows.size() == 1 && rows[0]->isVisible();
        },
        waitMs()));

    QTest::mouseClick(search->faqButton(), Qt::LeftButton);
    ASSERT_EQ(links.urls.size(), 1);
    EXPECT_EQ(links.urls[0], SearchDeviceViewController::faqURL(settings));

    // Closing the visible list has to take the hidden search dialog with it; otherwise the search
    // would run on with nothing on screen to stop it.
    QTest::mouseClick(search->discoverDialog()->closeBtn(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search; }, waitMs()));
    EXPECT_FALSE(usb->discover().isRunning());
    EXPECT_TRUE(usb->discover().discoverDevices().isEmpty());
}

TEST_F(SearchFlowTest, TheListPutsFreeAndUsbCamerasFirstAndCountsEveryCamera)
{
    // Found in this order: one in use, one over USB, one free, one whose answer says 2.
    answering(QStringLiteral("TOVAN In Use"), 1);
    // Started by the test, ahead of the dialog, so that waiting for one camera before adding the
    // next gives a known order of finding.
    usb->discover().startSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(QStringLiteral("TOVAN In Use")); }, waitMs()));
    usb->plug(RowModels::tk5Profile());
    answering(QStringLiteral("TOVAN Free"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(QStringLiteral("TOVAN Free")); }, waitMs()));
    answering(QStringLiteral("TOVAN Odd"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(QStringLiteral("TOVAN Odd")); }, waitMs()));

    DiscoverViewController *screen = handedOver(showSearchDialog(options()));
    ASSERT_TRUE(screen);
    QStringList names;
    for (DiscoverCellView *cell : screen->rows())
        names.append(cell->model->deviceName());
    // Found as In Use, Desk Cam, Free, Odd and shown as Desk Cam, Free, In Use. The order of
    // finding would put the camera in use first, so the list has sorted.
    EXPECT_EQ(names, QStringList({"TOVAN Desk Cam", "TOVAN Free", "TOVAN In Use"}));
    EXPECT_EQ(screen->deviceCount(), 4) << "the one not listed is counted";
    // A translation may leave out the %1 placeholder; the number is required in the title only
    // where the text has a place for it.
    EXPECT_TRUE(screen->titleLabel()->text().contains(QStringLiteral(" 4 ")) ||
                !L10n::connectFoundsTitle.text().contains(QStringLiteral("%1")));
    if (L10n::connectFoundsTitle.text().contains(QStringLiteral("%1"))) {
        // The count, with its blanks, is drawn on the buttons' blue gradient.
        const auto &highlight = screen->titleLabel()->highlight();
        // The highlighted range includes the blank on both sides, so for four cameras it is three
        // characters long.
        EXPECT_EQ(screen->titleLabel()->text().mid(highlight.start, highlight.length), QStringLiteral(" 4 "));
        const QImage title = pravelo::test::drawnOver(*screen->titleLabel(), Qt::black);
        bool blue = false;
        for (int y = 0; y < title.height() && !blue; ++y)
            for (int x = 0; x < title.width() && !blue; ++x) {
                const QColor c = title.pixelColor(x, y);
                // White text has red at 255 and fails the second condition, so a title drawn in
                // plain white does not count as blue.
                blue = c.blue() > 200 && c.red() < 150;
            }
        EXPECT_TRUE(blue);
    }

    for (int i = 0; i < 100; ++i)
        screen->reloadDevices();
    // Lets the deferred deletions run first; without this, replaced rows could still be counted.
    pravelo::test::settleEvents();
    EXPECT_EQ(screen->findChildren<DiscoverCellView *>().size(), 3) << "reloads leave no rows behind";

    // A connecting camera's net button and a connected camera's USB button do nothing.
    DiscoverCellView *free = row(screen, QStringLiteral("TOVAN Free"));
    ASSERT_TRUE(free);
    // The state is written straight into the row's model, which brings the row into the wanted
    // state without a real connection.
    free->model->connectState = QVDeviceConnectState::Connecting;
    screen->discoverCellDidClickNetButton(free);
    screen->discoverCellDidClickUsbButton(free);
    free->model->connectState = QVDeviceConnectState::Connected;
    screen->discoverCellDidClickUsbButton(free);
    // Both lists stay empty, which shows that the three clicks started nothing at all.
    EXPECT_TRUE(connected->connectingDevices().empty());
    EXPECT_TRUE(connected->connectedDevices().empty());
}

TEST_F(SearchFlowTest, RowsShowCamerasConnectingConnectedAndRemovedAcrossReloads)
{
    const QString nameA = QStringLiteral("TOVAN Net A"), nameB = QStringLiteral("TOVAN Net B");
    // Both servers are kept in locals for the whole test, because a camera whose server is gone
    // could not answer the connection.
    const auto cameraA = gatedCamera(nameA, QString());
    const auto cameraB = gatedCamera(nameB, QString());
    DiscoverViewController *screen = handedOver(showSearchDialog(options()));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(screen, nameA) && row(screen, nameB); }, waitMs()));
    const auto stateOf = [&](const QString &name) {
        DiscoverCellView *cell = row(screen, name);
        // The row may be missing for a moment. The value returned then is not one the waits on the
        // two network cameras look for, so they just go on polling.
        return cell ? cell->model->connectState : QVDeviceConnectState::NeedsReconfiguration;
    };

    // A reload right after the click, before the camera could answer, still shows it connecting.
    screen->discoverCellDidClickNetButton(row(screen, nameA));
    // The reload makes new rows from the found cameras, so the connecting state has to come from
    // the service and not from the old cell.
    screen->reloadDevices();
    EXPECT_EQ(stateOf(nameA), QVDeviceConnectState::Connecting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected->connectedDevices().size() == 1; }, waitMs()));
    // The second camera is added while the first is connected, so the rows below have to tell two
    // connections apart by name.
    QTest::mouseClick(row(screen, nameB)->netButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected->connectedDevices().size() == 2; }, waitMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return stateOf(nameA) == QVDeviceConnectState::Connected && stateOf(nameB) == QVDeviceConnectState::Connected;
    }, waitMs()));

    // Removing from a row removes that camera alone, and the rows say so after the reload.
    QTest::mouseClick(row(screen, nameB)->netButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected->connectedDevices().size() == 1; }, waitMs()));
    // A count of one would also be right if the wrong camera had been removed, so the name is
    // checked as well.
    EXPECT_EQ(connected->connectedDevices()[0]->deviceName(), nameA);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(nameB) == QVDeviceConnectState::NotConnected; }, waitMs()));
    EXPECT_EQ(stateOf(nameA), QVDeviceConnectState::Connected);
    // A second camera of a listed name is never made, so a row's name finds one camera.
    connected->connectDevice(usb->entry(nameA), QVDeviceEntity::Network);
    // Checked without waiting: the call has to refuse the name at once, before a second entry
    // could appear among the connecting cameras.
    EXPECT_TRUE(connected->connectingDevices().empty());
    EXPECT_EQ(connected->connectedDevices().size(), 1u);

    // A camera found only over USB has no search answers to refresh its entry: the rows still
    // follow its connection and its removal.
    connected->deleteDeviceAtIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(nameA) == QVDeviceConnectState::NotConnected; }, waitMs()));
    usb->plug(RowModels::tk5Profile());
    const QString desk = QStringLiteral("TOVAN Desk Cam");
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(screen, desk) != nullptr; }, waitMs()));
    QTest::mouseClick(row(screen, desk)->usbButton(), Qt::LeftButton);
    // Checked right after the click and without a wait, so the USB connection has to be made
    // within the click itself.
    ASSERT_EQ(connected->connectType(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(desk) == QVDeviceConnectState::Connected; }, waitMs()));
    // On a connected row the net button removes the camera, even if the connection runs over USB.
    QTest::mouseClick(row(screen, desk)->netButton(), Qt::LeftButton);
    EXPECT_TRUE(connected->connectedDevices().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(desk) == QVDeviceConnectState::NeedsReconfiguration; }, waitMs()));
}

TEST_F(SearchFlowTest, AListedCameraThatWentOfflineIsOfferedToConnectAndReconnectsInItsPlace)
{
    const QString name = QStringLiteral("TOVAN Net A");
    const auto camera = gatedCamera(name, QString());
    DiscoverViewController *screen = handedOver(showSearchDialog(options()));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(screen, name) != nullptr; }, waitMs()));
    const auto stateOf = [&] {
        DiscoverCellView *cell = row(screen, name);
        return cell ? cell->model->connectState : QVDeviceConnectState::NeedsReconfiguration;
    };
    QTest::mouseClick(row(screen, name)->netButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf() == QVDeviceConnectState::Connected; }, waitMs()));
    ASSERT_EQ(connected->connectedDevices().size(), 1u);
    // Held across the loss of the session, so the end of the test can show that the same object
    // came back and not a new one with the same name.
    const EntityPtr listedCamera = connected->connectedDevices()[0];
    EXPECT_EQ(row(screen, name)->netButton()->text(), L10n::baseDisconnect.text());

    // The camera ends the session but still answers the search: its card in the camera list says
    // it is offline, and so must its row here, which offers to connect rather than to disconnect.
    camera->closeClient();
    // Waits for the entity to notice the lost session first; the row takes its state from there
    // and follows later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listedCamera->sessionConnected(); }, waitMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf() == QVDeviceConnectState::NotConnected; }, waitMs()));
    EXPECT_EQ(row(screen, name)->netButton()->text(), L10n::baseConnect.text());
    EXPECT_TRUE(row(screen, name)->occupancyView()->isHidden());
    // A picture is saved if the variable names a directory; the checks of this test do not depend
    // on it.
    if (const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir)) {
        pravelo::test::settleEvents();
        screen->superView->grab().save(QDir(dir).filePath(QStringLiteral("discover-listed-offline.png")));
    }

    // Connecting from the row brings the listed camera back, in its place: no second camera.
    QTest::mouseClick(row(screen, name)->netButton(), Qt::LeftButton);
    // Read right after the click, so the row has to show the connecting text before the camera had
    // time to answer.
    EXPECT_EQ(row(screen, name)->netButton()->text(), L10n::connectConnectingHint.text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedCamera->sessionConnected(); }, waitMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf() == QVDeviceConnectState::Connected; }, waitMs()));
    ASSERT_EQ(connected->connectedDevices().size(), 1u);
    // The same entity as before: the lost camera has reconnected in its place, and the list still
    // holds one.
    EXPECT_EQ(connected->connectedDevices()[0], listedCamera);
    EXPECT_TRUE(connected->connectingDevices().empty());
}

TEST_F(SearchFlowTest, AnEmptyListClosesBothDialogsOnceAndOpensOneNewSearch)
{
    answering(QStringLiteral("TOVAN Free Cam"));
    QPointer<SearchDeviceViewController> search = showSearchDialog(options(60s));
    // Both dialogs are watched through QPointers, since they are deleted while the test is
    // waiting.
    QPointer<DiscoverViewController> screen = handedOver(search);
    ASSERT_TRUE(screen);
    responders.clear(); // the camera goes away; its entry expires
    // Nobody closes anything here: losing the last camera has to close the list and the search
    // dialog behind it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search && !screen; }, waitMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openScreens<SearchDeviceViewController>().size() == 1; }, waitMs()))
        << openScreens<SearchDeviceViewController>(true).size() << " made";
    // A second search dialog opened by mistake would come a little after the first, so the count
    // is taken again once this time has passed.
    QTest::qWait(300);
    EXPECT_EQ(openScreens<SearchDeviceViewController>().size(), 1) << "one new search, no more";
}

TEST_F(SearchFlowTest, AUsbConnectionIsFollowedByThePermissionDialogsThatApply)
{
    struct Case {
        const char *what;
        bool camera, microphone;
        QStringList texts;
    };
    const Case cases[] = {
        {"both granted", true, true, {}},
        {"none", false, false, {"camera", "microphone"}},
        {"only the microphone missing", true, false, {"microphone"}},
    };
    // The camera stays plugged in through the three cases; it is just disconnected at the end of
    // each.
    usb->plug(RowModels::tk5Profile());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        permissions.camera = c.camera;
        permissions.microphone = c.microphone;
        // Made anew per case, so the count of opened links starts at zero.
        OpenedLinks links;
        QPointer<SearchDeviceViewController> search = showSearchDialog(options());
        DiscoverViewController *screen = handedOver(search);
        ASSERT_TRUE(screen);
        QList<AlertView *> dialogs;
        // Connected before the click, so a dialog opened by the connection cannot be missed. The
        // list keeps the order in which they open, camera before microphone.
        QObject::connect(screen, &DiscoverViewController::dialogOpened, [&](AlertView *d) { dialogs.append(d); });
        DiscoverCellView *cell = row(screen, QStringLiteral("TOVAN Desk Cam"));
        ASSERT_TRUE(cell);
        QTest::mouseClick(cell->usbButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return connected->connectType() == 2; }, waitMs()));
        ASSERT_EQ(connected->connectedDevices().size(), 1u);
        if (c.texts.isEmpty()) {
            // With a check delay of 50 ms, a dialog that was not wanted would have shown long
            // before this wait is over.
            QTest::qWait(1500);
            EXPECT_TRUE(dialogs.isEmpty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.size() == c.texts.size(); }, waitMs()));
            for (int i = 0; i < c.texts.size(); ++i) {
                const QString word = c.texts[i] == "camera" ? L10n::camera.text() : L10n::microphone.text();
                EXPECT_TRUE(dialogs[i]->messageLabel()->text().contains(word)) << i;
            }
            // The last dialog is the one on top. With both permissions missing that is the
            // microphone's, so its link is the one expected below.
            QTest::mouseClick(dialogs.last()->confirmBtn(), Qt::LeftButton);
            pravelo::test::settleEvents();
            ASSERT_EQ(links.urls.size(), 1);
            EXPECT_EQ(links.urls[0], c.texts.last() == "camera" ? permissions.cameraPermissionURL()
                                                               : permissions.microphonePermissionURL());
            EXPECT_TRUE(dialogs.last()->isVisible()) << "confirm leaves the dialog open";
        }
        // Back to a camera that is not connected, or the next case's click would not make a new
        // connection.
        connected->deleteDeviceAtIndex(0);
        for (AlertView *dialog : openScreens<AlertView>(true))
            dialog->dismiss();
        pravelo::test::settleEvents();
        // The next case opens its own search dialog, so this one has to be gone first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !search; }, waitMs()));
    }
}

TEST_F(SearchFlowTest, AUsbCameraOnNoNetworkGetsTheSavedWifiWhenTheComputerIsOnIt)
{
    pravelo::test::NetworkManagerMock networkManager;
    ASSERT_TRUE(networkManager.start());
    networkManager.addWifi(QStringLiteral("studio-net"));
    networkManager.setAsSystemBus();
    Tk5Profile profile = RowModels::tk5Profile();
    // The camera accepts exactly this pair of network name and password. The configuration saved
    // below holds the same two, so the join succeeds.
    profile.joinTable = {{{"studio-net", "saved-pass"}, 0}};
    pravelo::camsim::Tk5UsbCamera *camera = usb->plug(profile);

    {
        SCOPED_TRACE("nothing saved: the Wi-Fi list opens");
        DiscoverViewController *screen = handedOver(showSearchDialog(options()));
        QList<AlertView *> dialogs;
        QObject::connect(screen, &DiscoverViewController::dialogOpened, [&](AlertView *d) { dialogs.append(d); });
        DiscoverCellView *cell = row(screen, QStringLiteral("TOVAN Desk Cam"));
        ASSERT_TRUE(cell);
        // Found over USB and not yet on a network, the camera needs Wi-Fi settings before the net
        // button can connect it.
        ASSERT_EQ(cell->model->connectState, QVDeviceConnectState::NeedsReconfiguration);
        QTest::mouseClick(cell->netButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !openScreens<WiFiListViewController>().isEmpty(); }, waitMs()));
        for (AlertView *dialog : openScreens<AlertView>(true))
            dialog->dismiss();
        pravelo::test::settleEvents();
    }
    // Saved after the first block, which needed a computer that remembers no Wi-Fi. From here on
    // the net button has something to offer.
    global.setNetConfig(QVNetworkConfigModel{1, QByteArray(6, '\x01'), QStringLiteral("studio-net"),
                                             QStringLiteral("saved-pass")});
    {
        SCOPED_TRACE("saved and the computer on it: the prompt offers it");
        DiscoverViewController *screen = handedOver(showSearchDialog(options()));
        usb->discover().stopSearch(); // no more reloads: the row stays the one clicked
        DiscoverCellView *cell = row(screen, QStringLiteral("TOVAN Desk Cam"));
        ASSERT_TRUE(cell);
        QTest::mouseClick(cell->netButton(), Qt::LeftButton);
        // Looked up right after the click, so the prompt has to open within the click.
        AlertView *prompt = screen->directlyAlert();
        ASSERT_TRUE(prompt);
        EXPECT_TRUE(prompt->messageLabel()->text().contains(QStringLiteral("studio-net")));
        EXPECT_EQ(prompt->confirmBtn()->text(), L10n::baseConnect.text());
        // Taken before confirming, so that growth shows the settings went out to the camera over
        // USB.
        const qsizetype before = camera->outputReports().size();
        QTest::mouseClick(prompt->confirmBtn(), Qt::LeftButton);
        // Once it has joined, the camera is an ordinary network camera that is not connected yet,
        // and its button offers to connect.
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell->model->connectState == QVDeviceConnectState::NotConnected; },
                                    waitMs()));
        EXPECT_EQ(cell->netButton()->text(), L10n::baseConnect.text());
        EXPECT_GT(camera->outputReports().size(), before);
        EXPECT_EQ(camera->profile().ssid, "studio-net");
    }
    {
        SCOPED_TRACE("cancel closes the prompt before the list opens");
        for (AlertView *dialog : openScreens<AlertView>(true))
            dialog->dismiss();
        pravelo::test::settleEvents();
        DiscoverViewController *screen = handedOver(showSearchDialog(options()));
        usb->discover().stopSearch();
        DiscoverCellView *cell = row(screen, QStringLiteral("TOVAN Desk Cam"));
        ASSERT_TRUE(cell);
        // The camera joined the network in the block above, so the state is set back by hand to
        // reach the prompt again.
        cell->model->connectState = QVDeviceConnectState::NeedsReconfiguration;
        screen->discoverCellDidClickNetButton(cell);
        QPointer<AlertView> prompt = screen->directlyAlert();
        ASSERT_TRUE(prompt);
        QTest::mouseClick(prompt->cancleBtn(), Qt::LeftButton);
        // Both have to hold in the same moment: the prompt deleted and the Wi-Fi list open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt && !openScreens<WiFiListViewController>().isEmpty(); }, waitMs()));
    }
}

void saveForReview(QWidget *view, const char *name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    // A fatal check in a helper ends the helper and not the test that called it: one missing
    // picture does not stop the ones after it.
    ASSERT_TRUE(view);
    QDir().mkpath(dir);
    EXPECT_TRUE(view->grab().save(QDir(dir).filePath(QString::fromLatin1(name))));
}

TEST_F(SearchFlowTest, ScreenshotsOfTheSearchTheListAndItsDialogs)
{
    if (qEnvironmentVariableIsEmpty("PRAVELO_SCREENSHOT_DIR"))
        GTEST_SKIP() << "PRAVELO_SCREENSHOT_DIR is not set";
    {
        // The short limit gives both pictures from one dialog: first the running search, then the
        // message that nothing was found.
        QPointer<SearchDeviceViewController> search = showSearchDialog(options(1500ms));
        pravelo::test::settleEvents();
        saveForReview(search->superView, "search-searching.png");
        ASSERT_TRUE(QTest::qWaitFor([&] { return search->bottomView()->isVisible(); }, waitMs()));
        saveForReview(search->superView, "search-not-found.png");
        search->superView->dismiss();
        pravelo::test::settleEvents();
    }
    const QString gated = QStringLiteral("TOVAN Gate Cam");
    const auto camera = gatedCamera(gated, QStringLiteral("gate-s3cret"));
    answering(QStringLiteral("TOVAN Busy Cam"), 1);
    answering(QStringLiteral("TOVAN Free Cam"), 0);
    usb->plug(RowModels::tk5Profile());
    usb->discover().startSearch();
    // Four cameras: the gated one, the busy one, the free one and the one on USB.
    ASSERT_TRUE(QTest::qWaitFor([&] { return usb->discover().discoverDevices().size() == 4; }, waitMs()));
    DiscoverViewController *screen = handedOver(showSearchDialog(options()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->rows().size() == 4; }, waitMs()));
    // No more reloads from here on, so the rows photographed and clicked below stay in place.
    usb->discover().stopSearch();
    pravelo::test::settleEvents();
    saveForReview(screen->superView, "discover-four-rows.png");

    QList<AlertView *> dialogs;
    QObject::connect(screen, &DiscoverViewController::dialogOpened, [&](AlertView *d) { dialogs.append(d); });
    screen->discoverCellDidClickNetButton(row(screen, gated));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.size() == 1; }, waitMs()));
    auto *panel = qobject_cast<PasswordView *>(dialogs[0]->contentView());
    ASSERT_TRUE(panel);
    QTest::keyClicks(panel->secureTextField()->findChild<QLineEdit *>(), QStringLiteral("wrong"));
    QTest::mouseClick(panel->joinButton(), Qt::LeftButton);
    // The panel stops being busy when the refusal arrives, and by then the error text is in place
    // for the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isBusy(); }, waitMs()));
    pravelo::test::settleEvents();
    saveForReview(dialogs[0], "password-error.png");

    // The prompt needs both a saved Wi-Fi and a computer that is on it, so the mock is given a
    // network of the same name.
    global.setNetConfig(QVNetworkConfigModel{1, {}, QStringLiteral("studio-net"), QStringLiteral("pw")});
    pravelo::test::NetworkManagerMock networkManager;
    ASSERT_TRUE(networkManager.start());
    networkManager.addWifi(QStringLiteral("studio-net"));
    networkManager.setAsSystemBus();
    DiscoverCellView *usbRow = row(screen, QStringLiteral("TOVAN Desk Cam"));
    ASSERT_TRUE(usbRow);
    screen->discoverCellDidClickNetButton(usbRow);
    ASSERT_TRUE(screen->directlyAlert());
    pravelo::test::settleEvents();
    saveForReview(screen->directlyAlert(), "saved-wifi-prompt.png");

    permissions.camera = false;
    permissions.microphone = true;
    screen->checkMediaPermissions();
    // The third dialog: the password gate was the first, the Wi-Fi prompt the second. The
    // microphone is granted, so just one permission dialog follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.size() == 3; }, waitMs()));
    pravelo::test::settleEvents();
    saveForReview(dialogs.last(), "permission-camera.png");
}

// The access-password road needs a real Secret Service: CTest runs it under
// tests/platform/with-secret-service.sh gnome-keyring.
class SearchRoadKeyring : public SearchFlowTest {
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp() is called, so no window or service is built
        // outside the private session.
        if (qEnvironmentVariable("PRAVELO_TEST_SECRET_SERVICE") != QStringLiteral("gnome-keyring"))
            GTEST_SKIP() << "runs in a private Secret Service only";
        SearchFlowTest::SetUp();
    }
};

TEST_F(SearchRoadKeyring, AWrongPasswordIsRefusedTheRightOneConnectsAndIsStoredForNextTime)
{
    // Opened before the camera and the dialog, so the whole exchange is in the text searched
    // below.
    pravelo::test::LogFile log;
    const QString name = QStringLiteral("TOVAN Gate Cam");
    const auto camera = gatedCamera(name, QStringLiteral("gate-s3cret"));

    QPointer<SearchDeviceViewController> search = showSearchDialog(options());
    DiscoverViewController *screen = handedOver(search);
    ASSERT_TRUE(screen);
    QList<AlertView *> dialogs;
    QObject::connect(screen, &DiscoverViewController::dialogOpened, [&](AlertView *d) { dialogs.append(d); });
    DiscoverCellView *cell = row(screen, name);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->model->connectState, QVDeviceConnectState::NotConnected);
    QTest::mouseClick(cell->netButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.isEmpty(); }, waitMs())) << "the gate never opened";
    QPointer<AlertView> gate = dialogs.first();
    // The panel may be wrapped in the dialog's content or be that content itself. findChild() does
    // not return the object it is called on, so the second case is tried apart.
    auto *panel = gate->contentView()->findChild<PasswordView *>();
    if (!panel)
        panel = qobject_cast<PasswordView *>(gate->contentView());
    ASSERT_TRUE(panel);
    QLineEdit *field = panel->secureTextField()->findChild<QLineEdit *>();
    QTest::keyClicks(field, QStringLiteral("wrong-one"));
    QTest::mouseClick(panel->joinButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isBusy(); }, waitMs()));
    EXPECT_EQ(panel->errorLabel()->text(), L10n::basePswError.text());
    // The panel keeps what was typed after a refusal, so the wrong text has to be removed before
    // the right one is typed.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("gate-s3cret"));
    QTest::mouseClick(panel->joinButton(), Qt::LeftButton);
    // The gate closes by itself on success, which the QPointer shows by turning null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate && connected->connectedDevices().size() == 1; }, waitMs()));
    EXPECT_EQ(connected->connectedDevices()[0]->deviceName(), name);
    // Stored under a key made from the camera's name, which is how the next connection finds it
    // again.
    const auto stored = secrets->readSync(QVTcpDevice::accessPasswordKey(name));
    EXPECT_EQ(stored.status, pravelo::platform::SecretStatus::Ok);
    EXPECT_EQ(stored.value, "gate-s3cret");
    const std::string written = log.text();
    EXPECT_EQ(written.find("gate-s3cret"), std::string::npos) << "the password never reaches the log";
    // The refused attempt is kept out of the log just as the accepted password is.
    EXPECT_EQ(written.find("wrong-one"), std::string::npos);

    // Next time the stored password is tried first: no gate.
    connected->deleteDeviceAtIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected->connectedDevices().empty(); }, waitMs()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(screen, name) != nullptr; }, waitMs()));
    const qsizetype gates = dialogs.size();
    // Looked up again, because the rows may have been replaced since the first click.
    cell = row(screen, name);
    // Set by hand, so the click connects even if the row has not yet been told of the removal.
    cell->model->connectState = QVDeviceConnectState::NotConnected;
    screen->discoverCellDidClickNetButton(cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected->connectedDevices().size() == 1; }, waitMs()));
    // No further dialog was opened, so the password came from the store and not from the user.
    EXPECT_EQ(dialogs.size(), gates);
}

TEST_F(SearchRoadKeyring, APasswordAnswerWithoutACodeEndsInAnErrorAfterTheLimit)
{
    const QString name = QStringLiteral("TOVAN Mute Cam");
    const auto camera = gatedCamera(name, QStringLiteral("whatever"));
    // The camera hears the question but does not answer it. The password typed below is the right
    // one, so the error can come from the missing answer alone.
    camera->behaviour().replyScript[QStringLiteral("check_password")] = pravelo::camsim::ReplyMode::Silent;
    SearchScreenOptions o = options();
    // Shortened from the 30 seconds of options(), so the limit is reached within the wait below.
    o.discover.passwordAnswerLimit = 300ms;
    DiscoverViewController *screen = handedOver(showSearchDialog(o));
    ASSERT_TRUE(screen);
    QList<AlertView *> dialogs;
    QObject::connect(screen, &DiscoverViewController::dialogOpened, [&](AlertView *d) { dialogs.append(d); });
    DiscoverCellView *cell = row(screen, name);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell->netButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.isEmpty(); }, waitMs()));
    auto *panel = qobject_cast<PasswordView *>(dialogs.first()->contentView());
    ASSERT_TRUE(panel);
    QTest::keyClicks(panel->secureTextField()->findChild<QLineEdit *>(), QStringLiteral("whatever"));
    QTest::mouseClick(panel->joinButton(), Qt::LeftButton);
    // Without this check, a panel that had never turned busy would pass the wait that follows.
    EXPECT_TRUE(panel->isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isBusy(); }, waitMs()));
    // A camera that stays silent gives the same text as a wrong password, and the panel is ready
    // for another Join.
    EXPECT_EQ(panel->errorLabel()->text(), L10n::basePswError.text());
    EXPECT_TRUE(dialogs.first()->isVisible()) << "the user may try again or close";
}

} // namespace

#include "SearchFlowTest.moc"
