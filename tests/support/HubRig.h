#pragma once
// The output hub with a real camera, for the hub's tests and its benchmark: a USB camera entity
// (its HID side from tools/camera-sim) over one of FFmpeg's generated pictures with a 1 kHz tone,
// released in real time, feeds a hub whose composed pictures and sound the global manager
// records; and what a recording holds, read back with ffmpeg.

#include "output/hub/MediaOutputService.h"

#include "support/HubTestSupport.h"
#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/Tk5TestRig.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "support/VirtualCameraTestSupport.h"
#include "support/FrameHashes.h"
#include "support/LavfiCaptureSource.h"
#include "support/PeerProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace pravelo::test {

using pravelo::test::distinctPerSecond;

using namespace pravelo::devices;
using namespace pravelo::output;

// The MP4 files of the recording folder.
inline std::vector<std::string> recordings(const QTemporaryDir &folder)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        if (entry.path().extension() == ".mp4")
            files.push_back(entry.path().string());
    return files;
}

struct HubRig {
    pravelo::test::Tk5Rig rig;
    pravelo::test::TestSettings settings;
    QTemporaryDir folder;
    pravelo::output::OutputStudio manager{{settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), {}}};
    pravelo::test::TestCameras jobCameras;
    pravelo::test::Cameras cameras;
    std::atomic<int> encoded{0};
    std::atomic<int> encodedSound{0};
    pravelo::test::RecordingDevice virtualDevice;
    VirtualCameraManager virtualCamera{virtualDevice.device};
    std::unique_ptr<MediaOutputService> hub;
    EntityPtr camera;

    // The camera's picture (an FFmpeg source of width x height), the overlay compositor (none: the
    // processed pictures go straight on), and the recording's size (640 x 360 or 1280 x 720).
    explicit HubRig(std::string picture = "testsrc2=size=640x360:rate=30", MaterialService *materials = nullptr,
                    int width = 640, int height = 360)
    {
        manager.settings().setVideoWidth(width);
        manager.settings().setVideoHeight(height);
        jobCameras.current = true;
        manager.jobs().setJobCameras(&jobCameras);
        manager.settings().setRecordPath(folder.path());
        manager.settings().setRecordLocalQuality(width >= 1280 ? 1 : 3); // 1280 x 720 or 640 x 360
        manager.settings().setLiveFPS(30);

        MediaOutputService::Collaborators with;
        with.cameras = [this] { return cameras.get(); };
        with.virtualCamera = &virtualCamera;
        with.materials = materials;
        with.encoderVideo = [this](const pravelo::media::QVFFFrameItem &item) {
            ++encoded;
            manager.jobs().fanOut().videoFrame(item.frame());
        };
        with.encoderAudio = [this](const pravelo::media::QVFFFrameItem &item) {
            ++encodedSound;
            manager.jobs().fanOut().audioFrame(item.frame());
        };
        hub = std::make_unique<MediaOutputService>(std::move(with));

        QVDeviceEntity::Environment env;
        env.settings = &manager.settings();
        env.usbCaptureDelay = std::chrono::milliseconds(100);
        env.usbSource = [picture](const QVHidDevice *, const QString &) {
            return std::optional(lavfi(picture + ",realtime", "sine=frequency=1000:sample_rate=44100,arealtime"));
        };
        camera = std::make_shared<QVDeviceEntity>(QVDeviceEntityModel{"Tk5 Desk", {}, rig.device.get()},
                                                  QVDeviceEntity::Usb, env);
        cameras.set({camera}, camera);
        hub->deviceOnline();
    }
    ~HubRig()
    {
        hub.reset();
        camera.reset();
    }
};

} // namespace pravelo::test
