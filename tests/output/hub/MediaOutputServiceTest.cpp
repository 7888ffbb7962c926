// The output hub with a real camera: a USB camera entity over FFmpeg's generated 640 x 360
// picture at 30 per second (released in real time) feeds the hub, and the global manager records
// what the hub hands on. The recording is read back with ffmpeg (framemd5): a picture that changes
// every frame must show (nearly) 30 different pictures in each second of it.

#include "output/hub/MediaOutputService.h"

#include "devices/JobTestSupport.h"
#include "devices/QVGlobalManger.h"
#include "devices/Tk5TestRig.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "output/virtualcamera/VirtualCameraTestSupport.h"
#include "support/LavfiCaptureSource.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using namespace pravelo::devices;
using namespace pravelo::output;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 30000;

QByteArray deliveredPresets()
{
    QFile file(QString::fromLatin1(QVGlobalManger::kPresetResource));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The cameras as the hub reads them; the test changes them as the connected-device service would.
class Cameras {
public:
    void set(std::vector<EntityPtr> connected, EntityPtr current)
    {
        auto made = std::make_shared<QVConnectedSnapshot>();
        made->connectedDevices = std::move(connected);
        made->currentDevice = std::move(current);
        made->selectedIndex = made->currentDevice ? 0 : -1;
        made->connectType = made->connectedDevices.empty() ? 0 : 2;
        std::lock_guard lock(mutex_);
        snapshot_ = std::move(made);
    }
    std::shared_ptr<const QVConnectedSnapshot> get() const
    {
        std::lock_guard lock(mutex_);
        return snapshot_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const QVConnectedSnapshot> snapshot_ = std::make_shared<QVConnectedSnapshot>();
};

class CountingPane : public MediaOutputServiceDelegate {
public:
    void outputVideoFrame(MediaOutputService &, const std::shared_ptr<pravelo::media::QVFFFrameItem> &item) override
    {
        if (item && item->frame())
            ++pictures;
    }
    std::atomic<int> pictures{0};
};

// Counts the camera's pictures beside the hub.
class CountingConsumer : public QVDeviceEntityDelegate {
public:
    void receivedVideoFrame(QVDeviceEntity *, std::shared_ptr<pravelo::media::QVFFFrameItem>) override { ++pictures; }
    void receivedAudioFrame(QVDeviceEntity *, std::shared_ptr<pravelo::media::QVFFFrameItem>) override {}
    std::atomic<int> pictures{0};
};

// Distinct pictures in each whole second of a recording, by their MD5 (ffmpeg's framemd5).
std::vector<int> distinctPerSecond(const std::string &path)
{
    const std::string out = pravelo::peer::runOutput({"ffmpeg", "-v", "error", "-i", path, "-an", "-f", "framemd5", "-"});
    std::map<int, std::set<std::string>> seconds;
    double tb = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#tb 0: ", 0) == 0) {
            const auto slash = line.find('/');
            tb = std::stod(line.substr(7, slash - 7)) / std::stod(line.substr(slash + 1));
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() < 6)
            continue;
        seconds[static_cast<int>(std::stod(fields[2]) * tb)].insert(fields[5]);
    }
    std::vector<int> counts;
    for (const auto &[second, hashes] : seconds)
        counts.push_back(static_cast<int>(hashes.size()));
    return counts;
}

struct HubRig {
    devtest::Tk5Rig rig;
    devtest::TestSettings settings;
    QTemporaryDir folder;
    QVGlobalManger manager{settings.store(), deliveredPresets()};
    devtest::TestCameras jobCameras;
    Cameras cameras;
    std::atomic<int> encoded{0};
    pravelo::test::RecordingDevice virtualDevice;
    VirtualCameraManager virtualCamera{virtualDevice.device};
    std::unique_ptr<MediaOutputService> hub;
    EntityPtr camera;

    explicit HubRig(std::string picture = "testsrc2=size=640x360:rate=30")
    {
        manager.setVideoWidth(640);
        manager.setVideoHeight(360);
        jobCameras.current = true;
        manager.setJobCameras(&jobCameras);
        manager.setRecordPath(folder.path());
        manager.setRecordLocalQuality(3); // 640 x 360
        manager.setLiveFPS(30);

        MediaOutputService::Collaborators with;
        with.cameras = [this] { return cameras.get(); };
        with.virtualCamera = &virtualCamera;
        with.encoderVideo = [this](const pravelo::media::QVFFFrameItem &item) {
            ++encoded;
            manager.fanOut().videoFrame(item.frame());
        };
        hub = std::make_unique<MediaOutputService>(std::move(with));

        QVDeviceEntity::Environment env;
        env.settings = &manager;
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

} // namespace

TEST(MediaOutputService, ARecordingOfA30fpsCameraHoldsEachOfItsPictures)
{
    HubRig rig;
    auto pane = std::make_shared<CountingPane>();
    rig.hub->setDelegate(pane);
    EXPECT_TRUE(rig.virtualCamera.useHMirror());
    // The recording starts before and stops after the camera's pictures: OutputFanOut swaps its
    // handlers through libstdc++ 12's atomic shared_ptr, whose load ThreadSanitizer reports as
    // racing with a swap, so no hand-over may overlap a start or stop here.
    rig.manager.startRecording();
    ASSERT_TRUE(rig.manager.recording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.hub->isStreaming() && rig.encoded.load() >= 6 * 30; }, kWaitMs));
    rig.cameras.set({}, nullptr);
    rig.hub->deviceRemove(rig.camera.get());
    ASSERT_FALSE(rig.hub->isStreaming());
    rig.manager.stopLocalRecording();
    EXPECT_GT(pane->pictures.load(), 0);

    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(rig.folder.path().toStdString()))
        if (entry.path().extension() == ".mp4")
            files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 1u);
    const auto probe = pravelo::peer::probe(files[0]);
    const auto *video = probe.stream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->at("width"), "640");
    EXPECT_EQ(video->at("height"), "360");
    EXPECT_EQ(video->at("r_frame_rate"), "30/1");

    // The whole seconds between the first and the last (which are cut) hold 27 or more pictures.
    const std::vector<int> counts = distinctPerSecond(files[0]);
    ASSERT_GE(counts.size(), 4u);
    for (size_t i = 1; i + 1 < counts.size(); ++i)
        EXPECT_GE(counts[i], 27) << "second " << i;
}

TEST(MediaOutputService, TheVirtualCameraGetsTheComposedPicturesWhileRecording)
{
    HubRig rig;
    EXPECT_TRUE(rig.virtualCamera.useHMirror()); // the manager mirrors what the hub sends
    rig.manager.startRecording();
    rig.hub->setIsVirtualCamera(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.virtualDevice.device->counts().enqueued >= 10; }, kWaitMs));
    rig.hub->setIsVirtualCamera(false);
    rig.cameras.set({}, nullptr);
    rig.hub->deviceRemove(rig.camera.get());
    rig.manager.stopLocalRecording();
    const auto pictures = rig.virtualDevice.records();
    ASSERT_GE(pictures.size(), 10u);
    EXPECT_EQ(pictures.back().width, 1280);
    EXPECT_EQ(pictures.back().height, 720);
    EXPECT_GT(rig.encoded.load(), 0); // the jobs got the same pictures
}

TEST(MediaOutputService, FollowsTheCamerasComingAndGoing)
{
    HubRig rig;
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.hub->isStreaming() && rig.encoded.load() > 5; }, kWaitMs));

    // Another camera is the current one: this camera's pictures never queue.
    auto counter = std::make_shared<CountingConsumer>();
    rig.camera->setDelegate(counter);
    rig.cameras.set({rig.camera}, nullptr);
    rig.hub->deviceChanged();
    const int before = rig.encoded.load();
    const int delivered = counter->pictures.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter->pictures.load() > delivered + 10; }, kWaitMs));
    EXPECT_EQ(rig.hub->queuedFrames(), 0);
    EXPECT_LE(rig.encoded.load(), before + 1); // at most the picture that was on its way

    // The last camera leaves: the media thread stops; the next time-base report starts it again.
    rig.cameras.set({}, nullptr);
    rig.hub->deviceRemove(rig.camera.get());
    EXPECT_FALSE(rig.hub->isStreaming());
    EXPECT_EQ(rig.hub->queuedFrames(), 0);
    rig.cameras.set({rig.camera}, rig.camera);
    rig.hub->cameraDelegate()->videoStreamTimeBase(rig.camera.get(), 1.0 / 90000, 1.0 / 30, 1.0 / 44100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.hub->isStreaming() && rig.encoded.load() > before + 5; }, kWaitMs));

    // A resolution change empties the queue and turns tracking and zoom off.
    rig.hub->setZoom(true);
    rig.hub->setIsTracking(true);
    rig.hub->resolutionChanged();
    EXPECT_FALSE(rig.hub->zoom());
    EXPECT_FALSE(rig.hub->isTracking());
    EXPECT_LE(rig.hub->queuedFrames(), 1);
}

namespace {

// Keeps the newest pictures the hub shows.
class KeepingPane : public MediaOutputServiceDelegate {
public:
    void outputVideoFrame(MediaOutputService &, const std::shared_ptr<pravelo::media::QVFFFrameItem> &item) override
    {
        std::lock_guard lock(mutex);
        newest = item;
        ++count;
    }
    std::mutex mutex;
    std::shared_ptr<pravelo::media::QVFFFrameItem> newest;
    int count = 0;
};

} // namespace

TEST(MediaOutputService, TheTrackedFaceIsReportedAndTheZoomFollowsIt)
{
    // The astronaut's photo moving slowly right over a grey background.
    HubRig rig("color=c=gray:size=640x360:rate=30[bg];movie=" PRAVELO_TEST_ASTRONAUT
               ",scale=560:560,crop=560:360:0:0[fg];[bg][fg]overlay=x='t*10':y=0");
    auto pane = std::make_shared<KeepingPane>();
    rig.hub->setDelegate(pane);

    // The crop bar's part: a window of half the picture's size centred on each reported face.
    struct Report {
        QRectF face;
        QSizeF source;
    };
    std::mutex mutex;
    std::vector<Report> reports;
    rig.hub->setFaceDetectionBlk([&](double x, double y, double w, double h, double sw, double sh) {
        {
            std::lock_guard lock(mutex);
            reports.push_back({QRectF(x, y, w, h), QSizeF(sw, sh)});
        }
        rig.hub->setCropRect(QVFaceDetectionHelper::drawFaceRectangle(int(x), int(y), int(w), int(h), sw / 2, sh / 2,
                                                                      sw, sh));
    });
    rig.hub->setZoom(true);
    rig.hub->setIsTracking(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(mutex);
            return reports.size() >= 20;
        },
        kWaitMs));
    rig.hub->setIsTracking(false); // the window stays where it is

    std::vector<Report> seen;
    {
        std::lock_guard lock(mutex);
        seen = reports;
    }
    for (const Report &report : seen)
        EXPECT_EQ(report.source, QSizeF(640, 360));
    // The face moves right with the photo.
    EXPECT_GT(seen.back().face.center().x(), seen.front().face.center().x());

    // What the pane shows now is the face enlarged twice, near the middle.
    int before = 0;
    {
        std::lock_guard lock(pane->mutex);
        before = pane->count;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(pane->mutex);
            return pane->count > before + 2;
        },
        kWaitMs));
    std::shared_ptr<pravelo::media::QVFFFrameItem> shown;
    {
        std::lock_guard lock(pane->mutex);
        shown = pane->newest;
    }
    ASSERT_TRUE(shown && shown->frame());
    EXPECT_EQ(shown->frame()->width, 640);
    QVFaceDetectionHelper helper;
    const QRectF enlarged = helper.faceDectectWithFrame(shown->frame());
    ASSERT_GT(enlarged.width(), 0);
    EXPECT_GT(enlarged.width(), 1.5 * seen.back().face.width());
    EXPECT_NEAR(enlarged.center().x(), 320, 120);
    EXPECT_NEAR(enlarged.center().y(), 180, 100);
}
