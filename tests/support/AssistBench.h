#pragma once
// The assist tests' studio: the real connected-device service with its cameras made for real,
// two camera peers (tools/camera-sim) on the test's own loopback addresses that stream RIST with distinct
// patterns, a settings store and database of the test's own, and a main window for the dialogs.

#include "assist/AssistViewController.h"
#include "output/jobs/ConnectedJobCameras.h"
#include "devices/QVConnectedService.h"
#include "live/LivePlatformStore.h"
#include "live/LivePlatformsManager.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "platform/AppPaths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "storage/DatabaseManager.h"
#include "support/CameraAddress.h"
#include "support/LanCamera.h"
#include "support/Wait.h"
#include "support/StudioCameraOptions.h"
#include "uikit/Localization.h"
#include "uikit/ViewUtility.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <deque>
#include <functional>
#include <vector>

namespace pravelo::test {

using pravelo::devices::EntityPtr;
using pravelo::devices::QVConnectedService;
using pravelo::devices::QVDeviceEntity;

inline constexpr int kStreamWaitMs = pravelo::test::kWaitLimitMs;

// Processes the GUI thread's events until `predicate` holds.
template <class Predicate>
bool waitFor(Predicate &&predicate, int limitMs = kWaitLimitMs)
{
    return QTest::qWaitFor(std::forward<Predicate>(predicate), limitMs);
}

using SimCamera = pravelo::test::LanCamera;

// The cameras' info models' hooks, handed on to `target` once a test sets one (its hooks usually
// need the cameras' service, which is made after the hooks).
class InfoHooksRelay : public pravelo::devices::QVDeviceInfoHooks {
public:
    std::shared_ptr<pravelo::devices::QVDeviceInfoHooks> target;

    void checkDevicesRecording() override
    {
        if (target)
            target->checkDevicesRecording();
    }
    bool haveDeviceSdEnough() override { return target ? target->haveDeviceSdEnough() : true; }
    void haveDeviceLiving() override
    {
        if (target)
            target->haveDeviceLiving();
    }
    void spaceUnEnoughTip() override
    {
        if (target)
            target->spaceUnEnoughTip();
    }
    void recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName) override
    {
        if (target)
            target->recordWillEndTipWithRestTime(restMinutes, deviceName);
    }
};

class StudioBench {
public:
    // `adjust` changes the connected-device service's options before it is made.
    explicit StudioBench(const std::function<void(QVConnectedService::Options &)> &adjust = {})
    {
        pravelo::uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en")); // the texts, as start-up loads them
        database.configure(dbDir_.path().toStdString(), [] { return std::optional<std::string>("assist-test-key"); });
        QFile presets(QStringLiteral(":/default_stream.json"));
        EXPECT_TRUE(presets.open(QIODevice::ReadOnly));
        manager = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{settings_, presets.readAll(), {}});
        manager->settings().setPullLantern(2);
        manager->settings().setPullQuality(3);
        manager->settings().setVideoWidth(320);
        manager->settings().setVideoHeight(240);
        QVConnectedService::Options options = pravelo::test::studioCameraOptions(manager->settings(), &secrets_, &settings_);
        options.entityEnvironment.infoHooks = infoHooks;
        if (adjust)
            adjust(options);
        service = std::make_unique<QVConnectedService>(database, options);
        streamNotices = std::make_unique<QSignalSpy>(service.get(), &QVConnectedService::connectedServiceDeviceConnnectedNotification);
        QCoreApplication::sendPostedEvents(service.get(), 0);
        // The card recordings reach the connected cameras, as start-up arranges.
        jobCameras = std::make_unique<pravelo::output::ConnectedJobCameras>(*service);
        manager->jobs().setJobCameras(jobCameras.get());
        window.resize(400, 700);
        window.show();
        pravelo::uikit::ViewUtility::registerApplicationWindow(&window);
    }

    ~StudioBench()
    {
        manager->jobs().setJobCameras(nullptr);
        jobCameras.reset();
        streamNotices.reset();
        service.reset();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SimCamera &startCamera(const QString &address, const QString &tag)
    {
        cameras.push_back(pravelo::test::startLanCamera(address, "Tovan Cam " + tag, logs_.path()));
        EXPECT_TRUE(cameras.back().error.isEmpty()) << cameras.back().error.toStdString();
        return cameras.back();
    }

    // Connects the camera and waits until its session is ready and its stream is being set up
    // (the last notice a connection brings, so the pages have rebuilt for it).
    EntityPtr connect(const SimCamera &camera)
    {
        service->connectDevice(pravelo::test::lanEntryOf(camera), QVDeviceEntity::Network);
        EntityPtr entity;
        EXPECT_TRUE(waitFor([&] {
            entity = named(camera.name);
            return entity && entity->sessionConnected() && streamNoticed(entity.get());
        })) << camera.name.toStdString();
        return entity;
    }

    bool streamNoticed(const QVDeviceEntity *entity) const
    {
        for (const QList<QVariant> &notice : *streamNotices)
            if (notice.value(0).value<QVDeviceEntity *>() == entity)
                return true;
        return false;
    }

    EntityPtr named(const QString &name) const
    {
        for (const EntityPtr &entity : service->connectedDevices())
            if (entity->deviceName() == name)
                return entity;
        return nullptr;
    }

    // The two cameras, A on cameraAddress(0) and B on cameraAddress(1), connected in that order.
    std::pair<EntityPtr, EntityPtr> connectTwo()
    {
        const SimCamera &a = startCamera(pravelo::test::cameraAddress(0), "A");
        const SimCamera &b = startCamera(pravelo::test::cameraAddress(1), "B");
        return {connect(a), connect(b)};
    }

    static QList<QJsonObject> receivedCommand(const SimCamera &camera, const char *name)
    {
        return camera.control->receivedNamed(QString::fromLatin1(name));
    }

    // The panel's options for these cameras and `materials`, with the permission, virtual camera
    // and director clock quiet; the sound hooks of the output row are left to the test.
    pravelo::assist::AssistPanelOptions panelOptions(pravelo::output::MaterialService &materials)
    {
        pravelo::assist::AssistPanelOptions o;
        o.materials.service = &materials;
        o.materials.connected = service.get();
        o.cameras.service = service.get();
        o.cameras.manager = &manager->jobs();
        o.cameras.platforms = &platforms;
        o.cameras.isVirtualCamera = [] { return false; };
        o.cameras.inputMonitoringProbe = [] { return true; };
        o.cameras.directorTick = std::chrono::hours(1);
        o.audio.service = service.get();
        return o;
    }

    std::shared_ptr<InfoHooksRelay> infoHooks = std::make_shared<InfoHooksRelay>();
    QTemporaryDir dbDir_{pravelo::platform::AppPaths::dataDir() + "/assist-XXXXXX"};
    pravelo::storage::DatabaseManager database; // the bench's cameras and materials
    QTemporaryDir settingsDir_;
    pravelo::platform::UserDefaults settings_{settingsDir_.path() + "/settings.ini"};
    pravelo::platform::SecretStore secrets_;
    pravelo::live::LivePlatformStore liveStore_{settings_, secrets_};
    pravelo::live::LivePlatformsManager platforms{&liveStore_, nullptr}; // the live targets, kept beside the settings
    QTemporaryDir logs_;
    std::unique_ptr<pravelo::output::OutputStudio> manager;
    std::unique_ptr<QVConnectedService> service;
    std::unique_ptr<QSignalSpy> streamNotices;
    std::unique_ptr<pravelo::output::ConnectedJobCameras> jobCameras;
    std::deque<SimCamera> cameras; // a deque: references stay valid as cameras are added
    QWidget window;
};

} // namespace pravelo::test
