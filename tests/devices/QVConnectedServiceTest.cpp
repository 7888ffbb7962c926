// The list of connected cameras: connecting through discovery entries, remembering in the
// encrypted device table, the rebuild at the next start, forgetting and unplugging, the selection
// and its notices, the director's choice, and readers of the list on other threads.

#include "support/EntityTestSupport.h"
#include "LanBench.h"
#include "support/UsbBench.h"

#include "devices/ClientIdentity.h"
#include "devices/ConnectedDirector.h"
#include "devices/QVConnectedService.h"
#include "devices/QVUsbDeviceManager.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"
#include "support/LavfiCaptureSource.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

using namespace pravelo::devices;
using pravelo::storage::DeviceDao;
using pravelo::storage::DeviceStorageEntity;

namespace pravelo::test {
namespace {

using namespace std::chrono_literals;

// A network camera: its control endpoint at an address of the loopback network.
struct NetCamera {
    std::unique_ptr<pravelo::camsim::ControlServer> control;
    QString name;
    QString id;
    QString address;
};

class ConnectedServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The encrypted database of this test, inside the run's temporary PRAVELO_HOME.
        ASSERT_TRUE(dbDir_.isValid());
        database_.configure(dbDir_.path().toStdString(),
                                                     [] { return std::optional<std::string>("connected-test-key"); });
        manager_ = std::make_unique<StudioSettings>(settings_.store(), kTestPresets);
        manager_->setPullLantern(2);
        manager_->setPullQuality(3);
        manager_->setVideoWidth(320);
        manager_->setVideoHeight(240);
    }

    void TearDown() override
    {
        service.reset();
        // The cameras go with their last holder, on the next turn: their sessions and ports too.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QVConnectedService::Options options(TwinControl *twin = nullptr)
    {
        QVConnectedService::Options o;
        o.ntpPort = 0;
        o.udpClient = client_.get();
        o.discover = discover_.get();
        o.usbManager = usbManager_.get();
        QVDeviceEntity::Environment &env = o.entityEnvironment;
        env.tcpOptions.secrets = &secrets_;
        env.tcpOptions.defaults = &settings_.store();
        env.tcpOptions.streamPreset = manager_->presetLookup();
        env.settings = manager_.get();
        if (twin)
            env.makeTransporter = twin->factory();
        env.usbSource = [](const QVHidDevice *device, const QString &) -> std::optional<pravelo::media::CaptureSource> {
            if (!device)
                return std::nullopt;
            return lavfi("testsrc2=size=320x240:rate=30", "sine=frequency=1000:sample_rate=44100");
        };
        env.usbCaptureDelay = 100ms;
        return o;
    }

    // The search of this test and, when asked, the computer's USB cameras.
    void startDiscovery(bool withUsb = false)
    {
        client_ = lan_.client();
        if (withUsb)
            usbManager_ = std::make_unique<QVUsbDeviceManager>(usb_.options());
        discover_ = std::make_unique<QVDiscoverService>(client_.get(), usbManager_.get(), nullptr);
    }

    void makeService(TwinControl *twin = nullptr)
    {
        service = std::make_unique<QVConnectedService>(database_, options(twin));
        added = std::make_unique<QSignalSpy>(service.get(), &QVConnectedService::connectedServiceDeviceAddNotification);
        removed = std::make_unique<QSignalSpy>(service.get(), &QVConnectedService::connectedServiceDeviceRemoveNotification);
        changed = std::make_unique<QSignalSpy>(service.get(), &QVConnectedService::connectedServiceDeviceChangedNotification);
        connected = std::make_unique<QSignalSpy>(service.get(), &QVConnectedService::connectedServiceDeviceConnnectedNotification);
        // The selection notice and the rebuild, queued by the creation.
        QCoreApplication::sendPostedEvents(service.get(), 0);
    }

    NetCamera startCamera(const QString &address, const QString &tag, bool answersSearch = false)
    {
        NetCamera camera{nullptr, "Tovan Cam " + tag, "Tovan Cam " + tag + "-ID", address};
        pravelo::camsim::CameraProfile profile;
        profile.deviceName = camera.name;
        profile.deviceId = camera.id;
        camera.control = std::make_unique<pravelo::camsim::ControlServer>(profile, cameraTls());
        EXPECT_TRUE(camera.control->listen(QHostAddress(address), 0)) << camera.control->errorString().toStdString();
        camera.control->setPushLogDir(logs_.path());
        if (answersSearch) {
            pravelo::camsim::DiscoveryProfile lan;
            lan.controlAddress = address;
            lan.controlPort = camera.control->port();
            lan.ssid = "studio-net";
            responders_.push_back(lan_.camera(camera.name, lan));
        }
        return camera;
    }

    // The entry the search screen would hand over for the camera.
    static QVDiscoverModel entryOf(const NetCamera &camera)
    {
        QVDiscoverModel entry(camera.name);
        entry.discoverType = kDiscoverTypeLan;
        entry.udpModel = std::make_shared<CastResponseModel>();
        entry.udpModel->setDeviceName(camera.name);
        entry.udpModel->ip = camera.address;
        entry.udpModel->port = camera.control->port();
        entry.udpModel->ssid = "studio-net";
        entry.udpModel->fromID = camera.id;
        return entry;
    }

    // Connects the camera and waits until it is listed.
    EntityPtr connectAndWait(const QVDiscoverModel &entry)
    {
        const qsizetype before = added->count();
        service->connectDevice(entry, QVDeviceEntity::Network);
        EXPECT_TRUE(QTest::qWaitFor([&] { return added->count() > before; }, kWaitLimitMs)) << entry.deviceName().toStdString();
        return named(entry.deviceName());
    }

    EntityPtr named(const QString &name) const
    {
        for (const EntityPtr &entity : service->connectedDevices())
            if (entity->deviceName() == name)
                return entity;
        return nullptr;
    }

    std::vector<DeviceStorageEntity> rows() { return DeviceDao(database_).queryAll(); }
    static QString currentName(const QVConnectedService &s) { return s.currentDevice() ? s.currentDevice()->deviceName() : QString(); }

    static bool waitForStream(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kWaitLimitMs); }

    std::unique_ptr<QVConnectedService> service;
    std::unique_ptr<QSignalSpy> added, removed, changed, connected;

    QTemporaryDir dbDir_{pravelo::platform::AppPaths::dataDir() + "/connected-XXXXXX"};

    pravelo::storage::DatabaseManager database_;
    TestSettings settings_;
    pravelo::platform::SecretStore secrets_;
    QTemporaryDir logs_;
    std::unique_ptr<StudioSettings> manager_;
    LanBench lan_;
    UsbBench usb_;
    std::vector<std::unique_ptr<pravelo::camsim::DiscoveryResponder>> responders_;
    std::unique_ptr<QVUdpClient> client_;
    std::unique_ptr<QVUsbDeviceManager> usbManager_;
    std::unique_ptr<QVDiscoverService> discover_;
};

TEST_F(ConnectedServiceTest, FirstStartWithAnEmptyTableSelectsNothingAndSaysSoOnce)
{
    startDiscovery();
    makeService();
    EXPECT_EQ(changed->count(), 1);
    EXPECT_EQ(added->count(), 0);
    EXPECT_EQ(service->selectedIndex(), -1);
    EXPECT_EQ(service->currentDevice(), nullptr);
    EXPECT_EQ(service->connectType(), 0u);
    EXPECT_TRUE(service->connectedDevices().empty());
    EXPECT_NE(service->ntpServer().localPort(), 0); // the time service is bound
    EXPECT_EQ(discover_->checkConnected("anything"), 0u);
}

TEST_F(ConnectedServiceTest, ConnectsTwoCamerasRemembersThemAndRebuildsThemAtTheNextStart)
{
    startDiscovery();
    const NetCamera a = startCamera(pravelo::test::cameraAddress(0), "A", true);
    const NetCamera b = startCamera(pravelo::test::cameraAddress(1), "B", true);
    discover_->startSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry(*discover_, a.name) && entry(*discover_, b.name); }, kWaitLimitMs));
    makeService();

    // A's session becomes ready: listed, current, remembered. Its entry no longer expires.
    const QVDiscoverModel entryA = *entry(*discover_, a.name);
    service->connectDevice(entryA, QVDeviceEntity::Network);
    EXPECT_FALSE(entryA.udpModel->isTimerActive());
    EXPECT_EQ(service->connectingDevices().size(), 1u);
    EXPECT_TRUE(service->connectedDevices().empty()); // not before its session is ready
    ASSERT_TRUE(QTest::qWaitFor([&] { return added->count() == 1; }, kWaitLimitMs));
    EXPECT_TRUE(service->connectingDevices().empty());
    EXPECT_EQ(service->connectType(), 1u);
    EXPECT_EQ(service->selectedIndex(), 0);
    EXPECT_EQ(currentName(*service), a.name);
    EXPECT_TRUE(service->currentDevice()->chosen());

    // The consumers the cameras deliver to; true once both saw pictures.
    const auto streamBoth = [&](const std::vector<EntityPtr> &cameras) {
        std::vector<std::shared_ptr<RecordingConsumer>> consumers;
        for (const EntityPtr &camera : cameras) {
            consumers.push_back(std::make_shared<RecordingConsumer>());
            camera->setDelegate(consumers.back());
        }
        return waitForStream([&] { return consumers[0]->pictureCount() >= 5 && consumers[1]->pictureCount() >= 5; });
    };
    {
        // The test lets go of the cameras before the service goes.
        const EntityPtr cameraB = connectAndWait(*entry(*discover_, b.name));
        ASSERT_TRUE(cameraB);
        EXPECT_EQ(currentName(*service), a.name);
        EXPECT_FALSE(cameraB->chosen());
        EXPECT_EQ(discover_->checkConnected(a.name), 3u);

        // Both stream, each on a port of its own (10001 and 10002 unless another run holds them).
        ASSERT_TRUE(streamBoth(service->connectedDevices()));
        const auto listed = service->connectedDevices();
        EXPECT_NE(listed[0]->tcpDevice()->pullRistUrl(), listed[1]->tcpDevice()->pullRistUrl());
        EXPECT_EQ(connected->count(), 2); // once per camera, forwarded from the entity
    }

    // The table holds both, as the next start reads them.
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    const NetCamera *cameras[] = {&a, &b};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].connectType, 1);
        EXPECT_EQ(stored[i].deviceName, cameras[i]->name.toStdString());
        EXPECT_EQ(stored[i].serial, cameras[i]->id.toStdString());
        EXPECT_EQ(stored[i].ssid, std::optional<std::string>("studio-net"));
        EXPECT_EQ(stored[i].ip, cameras[i]->address.toStdString());
        EXPECT_EQ(stored[i].port, cameras[i]->control->port());
        EXPECT_EQ(stored[i].directorTime, 30);
        EXPECT_EQ(stored[i].directorOpen, 1);
    }

    // The next start: both at once, the first current, nothing stored again, the pinned
    // certificates still match, and both stream again.
    service.reset();
    QTest::qWait(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.control->hasClient() && !b.control->hasClient(); }, kWaitLimitMs));
    const LogMark mark;
    makeService();
    EXPECT_EQ(added->count(), 2);
    EXPECT_EQ(service->selectedIndex(), 0);
    EXPECT_EQ(currentName(*service), a.name);
    EXPECT_EQ(service->connectType(), 1u);
    ASSERT_TRUE(streamBoth(service->connectedDevices()));
    EXPECT_EQ(rows(), stored);
    EXPECT_FALSE(mark.text().contains("seen for the first time")) << mark.text().toStdString();
    EXPECT_TRUE(mark.text().contains("reconnecting the remembered camera Tovan Cam B"));
}

TEST_F(ConnectedServiceTest, ForgettingACameraMovesTheSelectionWithTheCurrentCamera)
{
    TwinControl twin;
    startDiscovery();
    const NetCamera a = startCamera(pravelo::test::cameraAddress(0), "A");
    const NetCamera b = startCamera(pravelo::test::cameraAddress(1), "B");
    makeService(&twin);
    const EntityPtr cameraA = connectAndWait(entryOf(a));
    const EntityPtr cameraB = connectAndWait(entryOf(b));
    ASSERT_TRUE(cameraA && cameraB);

    // The director moves on to the connected camera with its picture on; in mode 1 only to one
    // whose own director switch is on.
    cameraB->setDirectorOpen(false);
    service->nextDeviceChosen(1);
    EXPECT_EQ(service->selectedIndex(), 0);
    service->nextDeviceChosen(0);
    EXPECT_EQ(service->selectedIndex(), 1);
    service->setSelectedIndex(0);
    changed->clear();
    // A streams directly to a platform.
    QSignalSpy living(service.get(), &QVConnectedService::haveDeviceLivingChanged);
    cameraA->baseInfo().setDeviceLiving(true);
    EXPECT_TRUE(service->haveDeviceLiving());

    // Forgetting the current camera at index 0 while B remains: B is current at the same index,
    // and A's live stream is no longer counted.
    service->deleteDevice(cameraA);
    EXPECT_FALSE(service->lastDeviceLiving());
    ASSERT_EQ(living.count(), 2);
    EXPECT_TRUE(living.at(0).at(0).toBool());
    EXPECT_FALSE(living.at(1).at(0).toBool());
    EXPECT_EQ(removed->count(), 1);
    EXPECT_EQ(removed->at(0).at(0).value<QVDeviceEntity *>(), cameraA.get());
    EXPECT_EQ(changed->count(), 1);
    EXPECT_EQ(service->selectedIndex(), 0);
    EXPECT_EQ(service->currentDevice(), cameraB);
    EXPECT_TRUE(cameraB->chosen());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].deviceName, b.name.toStdString());
    EXPECT_EQ(cameraA->tcpDevice(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.control->hasClient(); }, kWaitLimitMs));
    service->deleteDevice(cameraA); // not listed any more: nothing
    EXPECT_EQ(removed->count(), 1);

    // A again, selected at index 1; forgetting B before it keeps A current, now at index 0.
    const EntityPtr againA = connectAndWait(entryOf(a));
    service->selectDevice(againA);
    changed->clear();
    service->deleteDeviceAtIndex(0);
    EXPECT_EQ(service->currentDevice(), againA);
    EXPECT_EQ(service->selectedIndex(), 0);
    EXPECT_EQ(changed->count(), 1);

    // Forgetting the last camera: nothing selected, no connection type, an empty table.
    QSignalSpy types(service.get(), &QVConnectedService::connectTypeChanged);
    service->deleteDeviceAtIndex(5);
    EXPECT_EQ(removed->count(), 2);
    service->deleteDeviceAtIndex(0);
    EXPECT_EQ(removed->count(), 3);
    EXPECT_EQ(changed->count(), 2);
    EXPECT_EQ(service->selectedIndex(), -1);
    EXPECT_EQ(service->currentDevice(), nullptr);
    EXPECT_EQ(service->connectType(), 0u);
    ASSERT_EQ(types.count(), 1);
    EXPECT_EQ(types.at(0).at(0).toUInt(), 0u);
    EXPECT_TRUE(rows().empty());
}

TEST_F(ConnectedServiceTest, KeepsOneConnectionTypeAndForgetsAnUnpluggedUsbCamera)
{
    TwinControl twin;
    usb_.plugTk5(3, "1-2", "TK5A0001");
    startDiscovery(true);
    discover_->searchUsbDevice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry(*discover_, "Tk5 Desk").has_value(); }, kWaitLimitMs));
    const QVDiscoverModel usbEntry = *entry(*discover_, "Tk5 Desk");
    const NetCamera net = startCamera(pravelo::test::cameraAddress(0), "N");
    makeService(&twin);

    // The USB camera is listed at once, remembered with its serial code.
    service->connectDevice(usbEntry, QVDeviceEntity::Usb);
    EXPECT_EQ(added->count(), 1);
    EXPECT_EQ(connected->count(), 1);
    EXPECT_EQ(service->connectType(), 2u);
    EXPECT_EQ(currentName(*service), "Tk5 Desk");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].connectType, 2);
    EXPECT_EQ(rows()[0].serial, std::optional<std::string>("TK5A0001"));
    EXPECT_EQ(rows()[0].ssid, std::optional<std::string>("HomeNet"));

    // A network camera meanwhile: nothing at all; nor the same camera twice.
    service->connectDevice(entryOf(net), QVDeviceEntity::Network);
    service->connectDevice(usbEntry, QVDeviceEntity::Usb);
    EXPECT_TRUE(service->connectingDevices().empty());
    EXPECT_EQ(service->connectedDevices().size(), 1u);

    // Its online notice marks it connecting.
    auto announcer = lan_.camera("Tk5 Desk");
    announcer->sendOnlineNotice(QJsonObject{{"deviceName", "Tk5 Desk"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->currentDevice()->connecting(); }, kWaitLimitMs));

    // Unplugged: forgotten, row and all.
    usb_.unplug(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed->count() == 1; }, kWaitLimitMs));
    EXPECT_EQ(service->selectedIndex(), -1);
    EXPECT_EQ(service->connectType(), 0u);
    EXPECT_TRUE(rows().empty());

    // Now the network camera connects, and a USB camera must wait.
    connectAndWait(entryOf(net));
    EXPECT_EQ(service->connectType(), 1u);
    service->connectDevice(QVDiscoverModel("Tk5 Other"), QVDeviceEntity::Usb);
    EXPECT_EQ(service->connectedDevices().size(), 1u);
    EXPECT_EQ(added->count(), 2);
}

TEST_F(ConnectedServiceTest, ARebuiltUsbCameraTakesItsDeviceWhenPluggedIn)
{
    DeviceStorageEntity remembered;
    remembered.connectType = 2;
    remembered.deviceName = "Tk5 Desk";
    remembered.serial = "TK5A0001";
    remembered.directorOpen = 0;
    DeviceDao(database_).insertWithDevice(remembered);
    startDiscovery(true);
    makeService();
    ASSERT_EQ(added->count(), 1);
    const EntityPtr camera = service->currentDevice();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->hidDevice(), nullptr);
    EXPECT_FALSE(camera->directorOpen());
    EXPECT_EQ(service->connectType(), 2u);
    auto consumer = std::make_shared<RecordingConsumer>();
    camera->setDelegate(consumer);

    // Plugged in: the camera gets the device once its name is read, captures, and says so once.
    usb_.plugTk5(4, "1-3", "TK5A0001");
    ASSERT_TRUE(QTest::qWaitFor([&] { return consumer->pictureCount() >= 3; }, kWaitLimitMs));
    EXPECT_NE(camera->hidDevice(), nullptr);
    EXPECT_EQ(connected->count(), 1);
    EXPECT_EQ(service->connectedDevices().size(), 1u);

    // The director settings page saves a change into the camera's row.
    camera->setDirectorTime(12);
    camera->setDirectorOpen(true);
    service->updateDevice(*camera);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].directorTime, 12);
    EXPECT_EQ(rows()[0].directorOpen, 1);
    EXPECT_EQ(rows()[0].serial, std::optional<std::string>("TK5A0001"));

    usb_.unplug(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed->count() == 1; }, kWaitLimitMs));
    EXPECT_TRUE(service->connectedDevices().empty());
    EXPECT_TRUE(rows().empty());
}

TEST_F(ConnectedServiceTest, AbandonsTheCamerasStillConnecting)
{
    startDiscovery();
    const NetCamera quiet = startCamera(pravelo::test::cameraAddress(0), "Q");
    quiet.control->behaviour().silent = true; // its session never becomes ready
    makeService();
    service->connectDevice(entryOf(quiet), QVDeviceEntity::Network);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quiet.control->hasClient(); }, kWaitLimitMs));
    ASSERT_EQ(service->connectingDevices().size(), 1u);

    service->clearConnectingDevices();
    EXPECT_TRUE(service->connectingDevices().empty());
    EXPECT_TRUE(service->connectedDevices().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !quiet.control->hasClient(); }, kWaitLimitMs));
    EXPECT_TRUE(rows().empty());
}

// A connect that fails is dropped at once, whatever the cause, so its search row offers to
// connect again, and the failure names the cause: the studio's own identity, or the handshake the
// camera refused.
TEST_F(ConnectedServiceTest, AFailedConnectIsDroppedAndSaysWhy)
{
    const struct {
        const char *identity; // the archive the studio offers
        QVTcpError::Kind kind;
    } cases[] = {
        {"missing.p12", QVTcpError::Kind::NoClientIdentity},
        {"stranger.p12", QVTcpError::Kind::Tls}, // an identity the cameras' authority never issued
    };
    startDiscovery();
    makeService();
    QSignalSpy failed(service.get(), &QVConnectedService::connectedServiceDeviceConnectFailedNotification);
    int tag = 0;
    for (const auto &each : cases) {
        settings_.store().setValue(ClientIdentity::kPathKey, pravelo::test::devCertPath(each.identity));
        const NetCamera camera = startCamera(pravelo::test::cameraAddress(0), QString::number(++tag));
        failed.clear();
        service->connectDevice(entryOf(camera), QVDeviceEntity::Network);
        ASSERT_TRUE(failed.count() > 0 || failed.wait(kWaitLimitMs)) << each.identity;
        EXPECT_EQ(failed.at(0).at(0).toString(), camera.name);
        EXPECT_EQ(failed.at(0).at(1).value<QVTcpError>().kind, each.kind) << each.identity;
        EXPECT_TRUE(service->connectingDevices().empty());
        EXPECT_TRUE(service->connectedDevices().empty());
    }
    settings_.store().remove(ClientIdentity::kPathKey);
    EXPECT_TRUE(rows().empty());
}

TEST_F(ConnectedServiceTest, ReadersOnOtherThreadsSeeOneConsistentList)
{
    startDiscovery();
    makeService();
    std::atomic<bool> stop{false};
    std::atomic<int> inconsistent{0};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const auto snap = service->snapshot();
            const int index = snap->selectedIndex;
            const bool consistent =
                index == -1 ? snap->currentDevice == nullptr
                            : index < static_cast<int>(snap->connectedDevices.size()) &&
                                  snap->connectedDevices[static_cast<size_t>(index)] == snap->currentDevice;
            if (!consistent || (!snap->connectedDevices.empty() && snap->connectType != 2))
                ++inconsistent;
            for (const EntityPtr &entity : snap->connectedDevices)
                (void)(entity->directorOpen() && entity->screenOff() && entity->chosen());
            service->nextDeviceChosen(0); // USB cameras only: never a change
            ++reads;
        }
    });
    for (int round = 0; round < 8; ++round) {
        for (const char *name : {"Tk5 One", "Tk5 Two", "Tk5 Three"})
            service->connectDevice(QVDiscoverModel(name), QVDeviceEntity::Usb);
        service->setSelectedIndex(2);
        service->deleteDeviceAtIndex(0);
        QCoreApplication::processEvents();
        service->setSelectedIndex(0);
        while (!service->connectedDevices().empty())
            service->deleteDeviceAtIndex(0);
    }
    QTest::qWaitFor([&] { return reads.load() > 100; }, kWaitLimitMs);
    stop = true;
    reader.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(service->selectedIndex(), -1);
    EXPECT_TRUE(rows().empty());
}

TEST(ConnectedDirectorTest, PicksTheNextConnectedCameraWithItsPictureOn)
{
    const DirectorRow on{true, true, false};
    const DirectorRow directorOff{false, true, false};
    const DirectorRow pictureOff{true, true, true};
    const DirectorRow usb{true, false, false};
    struct Case {
        const char *what;
        std::vector<DirectorRow> rows;
        int selected;
        int mode;
        std::optional<int> chosen;
    };
    const std::vector<Case> cases = {
        {"A current, B director off, C connected: mode 1 takes C", {on, directorOff, on}, 0, 1, 2},
        {"the same in mode 0 takes B", {on, directorOff, on}, 0, 0, 1},
        {"wraps past the last camera", {on, pictureOff, on}, 2, 1, 0},
        {"only USB cameras", {usb, usb, usb}, 0, 0, std::nullopt},
        {"every other picture off", {on, pictureOff, pictureOff}, 0, 0, std::nullopt},
        {"nothing selected, none eligible", {usb, pictureOff}, -1, 0, std::nullopt},
        {"nothing selected, the first eligible", {pictureOff, on}, -1, 1, 1},
        {"the only camera is current", {on}, 0, 0, std::nullopt},
        {"no camera", {}, -1, 0, std::nullopt},
        {"a stale index past the end", {on, on}, 5, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextDirectorIndex(c.rows, c.selected, c.mode), c.chosen) << c.what;
}

} // namespace
} // namespace pravelo::test
