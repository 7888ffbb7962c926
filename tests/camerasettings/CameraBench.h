#pragma once
// Cameras connected through the real connected-device service for the camera-settings tests:
// network cameras played by tools/camera-sim over TLS (streams replaced by a twin receiver), USB
// cameras by its Tk5 HID side behind a sysfs tree, and a CameraSettingManager that follows the
// service, as the studio's start-up makes it.

#include "support/EntityTestSupport.h"
#include "support/UsbBench.h"

#include "camerasettings/CameraSettingManager.h"
#include "devices/QVConnectedService.h"
#include "devices/QVDiscoverModel.h"
#include "devices/QVHidDeviceFactory.h"
#include "devices/QVTk5Device.h"
#include "devices/QVUsbDeviceManager.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"
#include "support/LanCamera.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <ostream>

// Readable failures: a message as its JSON text.
inline void PrintTo(const QJsonObject &object, std::ostream *os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

namespace camtest {

using namespace pravelo::test;
using namespace pravelo::devices;
using pravelo::camerasettings::CameraSettingManager;
using namespace std::chrono_literals;

// Room for a TLS connection and its read-out on a crowded machine (a process's first connection
// also loads the TLS back end); a wait ends as soon as its state is there.
inline constexpr int kSettingsWaitMs = pravelo::test::kWaitLimitMs;
inline constexpr int kConnectWaitMs = pravelo::test::kWaitLimitMs;

struct NetCamera : pravelo::test::LanCamera {
    pravelo::camsim::CameraSettings &settings() { return const_cast<pravelo::camsim::CameraState &>(control->state()).settings; }
};

// The camera commands (type 6) the camera received, in order.
inline QList<QJsonObject> cameraCommands(const NetCamera &camera)
{
    QList<QJsonObject> commands;
    for (const QJsonObject &m : camera.control->received())
        if (m["head"].toObject()["type"].toInt() == 6)
            commands.append(m);
    return commands;
}

// A USB camera's report as the studio writes it: the given bytes, zero-padded to 32.
inline QByteArray report(const char *hex) { return QByteArray::fromHex(hex).leftJustified(32, '\0'); }

// The reports the peer received from `from` on, without the read-out's requests.
inline QList<QByteArray> settingReports(const pravelo::camsim::Tk5UsbCamera &peer, qsizetype from)
{
    const QList<QByteArray> readOut{report("070b01"), report("070b08"), report("070627"), report("070222")};
    QList<QByteArray> reports;
    for (const QByteArray &r : peer.outputReports().mid(from))
        if (!readOut.contains(r))
            reports.append(r);
    return reports;
}

// A camera command as the studio writes it.
inline QJsonObject command(const QString &fromId, QVMsgCode code, QJsonObject value = {})
{
    value.insert("type", 6);
    value.insert("msgValue", static_cast<qint64>(code));
    if (const std::optional<QString> name = QVSocketMessage::getMessageWithCode(code))
        value.insert("msg", *name); // a code without a name travels without one
    value.insert("fromId", fromId);
    return QJsonObject{{"head", value}};
}

// The studio's id as the camera saw it first.
inline QString fromIdSeenBy(const NetCamera &camera)
{
    const QList<QJsonObject> received = camera.control->received();
    return received.isEmpty() ? QString() : received.first()["head"].toObject()["fromId"].toString();
}

class CameraBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dbDir_.isValid());
        database_.configure(dbDir_.path().toStdString(), [] { return std::optional<std::string>("camerasettings-key"); });
        globals_ = std::make_unique<StudioSettings>(settings_.store(), kTestPresets);
        globals_->setPullLantern(2);
        globals_->setPullQuality(3);
    }

    void TearDown() override
    {
        manager.reset();
        service.reset();
        usbManager_.reset();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The service, and the manager following it. `withUsb`: the computer's USB cameras are watched.
    void makeService(bool withUsb = false, std::chrono::milliseconds deviceInfoDelay = CameraSettingManager::kDeviceInfoDelay)
    {
        QVConnectedService::Options o;
        o.ntpPort = 0;
        if (withUsb) {
            usbManager_ = std::make_unique<QVUsbDeviceManager>(usb.options());
            o.usbManager = usbManager_.get();
        }
        QVDeviceEntity::Environment &env = o.entityEnvironment;
        env.tcpOptions.secrets = &secrets_;
        env.tcpOptions.defaults = &settings_.store();
        env.tcpOptions.streamPreset = globals_->presetLookup();
        env.settings = globals_.get();
        env.makeTransporter = twin_.factory();
        env.usbSource = [](const QVHidDevice *, const QString &) -> std::optional<pravelo::media::CaptureSource> {
            return std::nullopt;
        };
        env.usbCaptureDelay = 50ms;
        service = std::make_unique<QVConnectedService>(database_, o);
        QCoreApplication::sendPostedEvents(service.get(), 0);
        connected = std::make_unique<QSignalSpy>(service.get(), &QVConnectedService::connectedServiceDeviceConnnectedNotification);
        removed = std::make_unique<QSignalSpy>(service.get(), &QVConnectedService::connectedServiceDeviceRemoveNotification);
        CameraSettingManager::Environment settings;
        settings.service = service.get();
        settings.living = [this] { return living; };
        settings.recording = [this] { return recording; };
        settings.stopLiving = [this] {
            ++stopLivingCalls;
            living = false;
        };
        settings.stopRecording = [this] {
            ++stopRecordingCalls;
            recording = false;
        };
        settings.secrets = &secrets_;
        settings.deviceInfoDelay = deviceInfoDelay;
        manager = std::make_unique<CameraSettingManager>(settings);
        manager->observeDeviceConnected(*service);
    }

    NetCamera startCamera(const QString &address, const QString &tag)
    {
        NetCamera camera{pravelo::test::startLanCamera(address, "Tovan Cam " + tag, {})};
        EXPECT_TRUE(camera.error.isEmpty()) << camera.error.toStdString();
        return camera;
    }

    EntityPtr listed(const QString &name) const
    {
        for (const EntityPtr &entity : service->connectedDevices())
            if (entity->deviceName() == name)
                return entity;
        return nullptr;
    }

    // Connects a network camera and waits until its read-out has been answered and handled.
    EntityPtr connectNetwork(NetCamera &camera)
    {
        service->connectDevice(pravelo::test::lanEntryOf(camera), QVDeviceEntity::Network);
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed(camera.name) != nullptr; }, kConnectWaitMs)) << camera.name.toStdString();
        EntityPtr entity = listed(camera.name);
        EXPECT_TRUE(waitForReadOut(camera, entity, 1));
        return entity;
    }

    // The read-out's last request is the back light's brightness; once asked for the `times`th
    // time, a round trip behind it shows that every earlier reply has been handled.
    bool waitForReadOut(NetCamera &camera, const EntityPtr &entity, int times)
    {
        const auto backBrightness = [&] {
            int count = 0;
            for (const QJsonObject &m : camera.control->receivedNamed("get_device_led_brightness"))
                count += m["head"].toObject()["ledIndex"].toInt() == 1;
            return count;
        };
        return entity && QTest::qWaitFor([&] { return backBrightness() >= times; }, kSettingsWaitMs) && roundTrip(entity);
    }

    // A session message (type 2) and its answer: everything the camera sent before is handled.
    static bool roundTrip(const EntityPtr &entity)
    {
        auto answered = std::make_shared<bool>(false);
        entity->tcpDevice()->sendMessage(QVTcpDevice::kSessionMessageType, 11024, {},
                                         [answered](const QJsonObject &) { *answered = true; });
        return QTest::qWaitFor([answered] { return *answered; }, kSettingsWaitMs);
    }

    // The Tk5 cameras the USB manager has found, once `count` are there with their identity read.
    QList<QVTk5Device *> tk5Devices(qsizetype count)
    {
        QList<QVTk5Device *> found;
        const bool seen = QTest::qWaitFor([&] {
            found.clear();
            for (QVBaseDevice *device : usbManager_->devices())
                if (QVTk5Device *tk5 = QVHidDeviceFactory::covertTk5Device(device))
                    found << tk5;
            return found.size() >= count;
        }, kSettingsWaitMs);
        if (!seen)
            return {};
        for (QVTk5Device *device : found)
            device->getInfo([](int) {}); // as the search does
        const bool named = QTest::qWaitFor([&] {
            return std::all_of(found.begin(), found.end(), [](QVTk5Device *d) { return !d->name().isEmpty(); });
        }, kSettingsWaitMs);
        return named ? found : QList<QVTk5Device *>{};
    }

    // The first Tk5 camera the USB manager has found, once its identity has been read.
    QVTk5Device *tk5Device()
    {
        const QList<QVTk5Device *> found = tk5Devices(1);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Connects a found Tk5 camera over USB.
    EntityPtr connectTk5(QVTk5Device *tk5)
    {
        QVDiscoverModel entry(tk5->name());
        entry.discoverType = kDiscoverTypeUsb;
        entry.hidDevice = tk5;
        service->connectDevice(entry, QVDeviceEntity::Usb);
        return listed(tk5->name());
    }

    // Plugs in a Tk5 camera (`peer`), finds its device (`device`) and connects it; the peer's
    // reports from `mark` on are the connection's.
    EntityPtr connectUsb()
    {
        peer = usb.plugTk5(3, "1-2", "TK5A0001");
        makeService(true);
        device = tk5Device();
        if (!device)
            return nullptr;
        mark = peer->outputReports().size();
        return connectTk5(device);
    }

    // The studio's jobs as the manager sees them, and how often it stopped them.
    bool living = false;
    bool recording = false;
    int stopLivingCalls = 0;
    int stopRecordingCalls = 0;
    UsbBench usb;
    pravelo::camsim::Tk5UsbCamera *peer = nullptr;
    QVTk5Device *device = nullptr;
    qsizetype mark = 0;
    std::unique_ptr<QVConnectedService> service;
    std::unique_ptr<CameraSettingManager> manager;
    std::unique_ptr<QSignalSpy> connected, removed;

    pravelo::platform::SecretStore &secrets() { return secrets_; }
    TestSettings &settings() { return settings_; }
    pravelo::storage::DatabaseManager &database() { return database_; }

private:
    QTemporaryDir dbDir_{pravelo::platform::AppPaths::dataDir() + "/camerasettings-XXXXXX"};
    pravelo::storage::DatabaseManager database_;
    TestSettings settings_;
    pravelo::platform::SecretStore secrets_;
    TwinControl twin_;
    std::unique_ptr<StudioSettings> globals_;
    std::unique_ptr<QVUsbDeviceManager> usbManager_;
};

} // namespace camtest
