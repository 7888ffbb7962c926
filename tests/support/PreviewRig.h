#pragma once
// What the preview tests work with: the studio settings in a folder of the test, a real output
// hub over the cameras the test has, and a connected-camera service whose USB cameras show
// FFmpeg's generated pictures (each camera's picture chosen by its name).

#include "devices/QVConnectedService.h"
#include "devices/QVDiscoverModel.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "output/hub/MediaOutputService.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "storage/DatabaseManager.h"
#include "support/LanCamera.h"
#include "support/LavfiCaptureSource.h"
#include "support/StudioCameraOptions.h"
#include "support/Wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace pravelo::test {

// A bound for a loaded machine (cameras start, encoders run), never a measure of speed.
inline constexpr int kUiWaitMs = kWaitLimitMs;

// The settings store and the global manager over it, with the delivered encoder presets.
struct StudioSettings {
    QTemporaryDir dir;
    platform::UserDefaults store{dir.path() + "/settings.ini"};
    std::unique_ptr<pravelo::output::OutputStudio> manager;

    StudioSettings()
    {
        QFile presets(QString::fromLatin1(pravelo::devices::StudioSettings::kPresetResource));
        presets.open(QIODevice::ReadOnly);
        manager = std::make_unique<pravelo::output::OutputStudio>(pravelo::output::OutputStudio::Parts{store, presets.readAll(), {}});
        manager->settings().setVideoWidth(1280);
        manager->settings().setVideoHeight(720);
        manager->settings().setZoomTime(1.0);
        manager->settings().setZoomMoveTime(0.5);
    }
};

// A real hub whose cameras are those of `cameras` (none when null); the composed pictures and
// sound go to the jobs of `jobs` (nowhere when null), the sound is played through `renderer`
// (nothing is played when it is empty).
inline std::unique_ptr<output::MediaOutputService> makeHub(devices::QVConnectedService *cameras,
                                                           output::QVGlobalManger *jobs = nullptr,
                                                           output::MediaOutputService::RendererFactory renderer = {})
{
    output::MediaOutputService::Collaborators with;
    with.makeRenderer = std::move(renderer);
    with.cameras = [cameras]() -> std::shared_ptr<const devices::QVConnectedSnapshot> {
        return cameras ? cameras->snapshot() : std::make_shared<devices::QVConnectedSnapshot>();
    };
    if (jobs) {
        output::OutputFanOut *fanOut = &jobs->fanOut();
        with.encoderVideo = [fanOut](const media::QVFFFrameItem &item) { fanOut->videoFrame(item.frame()); };
        with.encoderAudio = [fanOut](const media::QVFFFrameItem &item) { fanOut->audioFrame(item.frame()); };
    } else {
        with.encoderVideo = [](const media::QVFFFrameItem &) {};
    }
    auto hub = std::make_unique<output::MediaOutputService>(std::move(with));
    if (cameras)
        hub->observe(cameras);
    return hub;
}

// A connected-camera service of USB cameras whose pictures are FFmpeg sources by camera name, and
// of network cameras (tools/camera-sim over TLS, streaming RIST).
struct CameraRig {
    QTemporaryDir dbDir;
    storage::DatabaseManager ownDatabase; // unless the test gives its own
    QTemporaryDir peerDir; // the network cameras' own settings and the camera peers' logs
    platform::UserDefaults peerSettings{peerDir.path() + "/settings.ini"};
    platform::SecretStore secrets;
    std::map<QString, std::string> pictures; // camera name -> lavfi video graph
    std::unique_ptr<devices::QVConnectedService> service;

    // The cameras are remembered in `database` when given, else in a database of the rig's own.
    explicit CameraRig(devices::StudioSettings &settings, storage::DatabaseManager *database = nullptr)
    {
        if (!database) {
            ownDatabase.configure(dbDir.path().toStdString(), [] { return std::optional<std::string>("preview-test-key"); });
            database = &ownDatabase;
        }
        devices::QVConnectedService::Options options = test::studioCameraOptions(settings, &secrets, &peerSettings);
        options.entityEnvironment.usbCaptureDelay = std::chrono::milliseconds(50);
        options.entityEnvironment.usbSource = [this](const devices::QVHidDevice *, const QString &name)
            -> std::optional<media::CaptureSource> {
            const auto it = pictures.find(name);
            if (it == pictures.end())
                return std::nullopt;
            return lavfi(it->second + ",realtime", "sine=frequency=1000:sample_rate=44100,arealtime");
        };
        service = std::make_unique<devices::QVConnectedService>(*database, std::move(options));
        QCoreApplication::sendPostedEvents(service.get(), 0);
    }
    ~CameraRig()
    {
        service.reset();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Connects a USB camera showing `picture` and starts its capture; returns it.
    devices::EntityPtr connect(const QString &name, const std::string &picture)
    {
        pictures[name] = picture;
        service->connectDevice(devices::QVDiscoverModel(name), devices::QVDeviceEntity::Usb);
        for (const auto &camera : service->connectedDevices())
            if (camera->deviceName() == name) {
                camera->capture(name);
                return camera;
            }
        return nullptr;
    }

    // Connects a network camera and returns it once its session is up.
    devices::EntityPtr connect(const LanCamera &camera)
    {
        service->connectDevice(lanEntryOf(camera), devices::QVDeviceEntity::Network);
        devices::EntityPtr entity;
        const bool connected = QTest::qWaitFor(
            [&] {
                for (const auto &listed : service->connectedDevices())
                    if (listed->deviceName() == camera.name && listed->sessionConnected())
                        entity = listed;
                return entity != nullptr;
            },
            kUiWaitMs);
        return connected ? entity : nullptr;
    }

};

} // namespace pravelo::test
