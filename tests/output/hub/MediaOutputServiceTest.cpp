// The output hub with a real camera: a USB camera entity over FFmpeg's generated 640 x 360
// picture at 30 per second (released in real time) feeds the hub, and the global manager records
// what the hub hands on. The recording is read back with ffmpeg (framemd5): a picture that changes
// every frame must show (nearly) 30 different pictures in each second of it.

#include "output/hub/MediaOutputService.h"

#include "support/DetectedSpans.h"
#include "support/HubRig.h"
#include "support/HubTestSupport.h"

#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "support/Tk5TestRig.h"
#include "support/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "support/VirtualCameraTestSupport.h"
#include "support/LavfiCaptureSource.h"
#include "support/PeerProcess.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using namespace pravelo::devices;
using namespace pravelo::output;
using pravelo::test::HubRig;
using pravelo::test::recordings;
using pravelo::test::distinctPerSecond;
namespace fs = std::filesystem;

namespace {

using pravelo::test::kWaitLimitMs; // real-time cameras on a busy machine under a sanitizer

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
    rig.manager.jobs().startRecording();
    ASSERT_TRUE(rig.manager.jobs().recording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.hub->isStreaming() && rig.encoded.load() >= 6 * 30; }, kWaitLimitMs));
    rig.cameras.set({}, nullptr);
    rig.hub->deviceRemove(rig.camera.get());
    ASSERT_FALSE(rig.hub->isStreaming());
    rig.manager.jobs().stopLocalRecording();
    EXPECT_GT(pane->pictures.load(), 0);

    const std::vector<std::string> files = recordings(rig.folder);
    ASSERT_EQ(files.size(), 1u);
    const auto probe = pravelo::test::probe(files[0]);
    const auto *video = probe.stream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->at("width"), "640");
    EXPECT_EQ(video->at("height"), "360");
    EXPECT_EQ(video->at("r_frame_rate"), "30/1");
    // The camera's sound is in it too.
    EXPECT_GT(rig.encodedSound.load(), 0);
    const auto *audio = probe.stream("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->at("codec_name"), "aac");
    EXPECT_EQ(audio->at("sample_rate"), "44100");
    EXPECT_EQ(audio->at("channels"), "2");
    ASSERT_FALSE(probe.audioTimes.empty());
    ASSERT_FALSE(probe.videoTimes.empty());
    // The camera's tone all along: from the first second to the last (the camera leaves before the
    // stop), gaps of silence longer than 50 ms fill less than a tenth of the time, which leaves room
    // for a stall of a busy machine. (A microphone read at the pictures' pace brought 0.7 s of sound
    // a second, and the encoder filled the rest with silence: a third of the time.) Under
    // ThreadSanitizer on a loaded machine the generated camera itself falls seconds behind real
    // time, so there only the length counts.
    const double soundEnd = probe.audioTimes.back();
    EXPECT_NEAR(soundEnd, probe.videoTimes.back(), 0.5);
#if !defined(__SANITIZE_THREAD__)
    const auto run = pravelo::test::runDetectors(files[0], "", "silencedetect=n=-50dB:d=0.05");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<pravelo::test::Span> silent = pravelo::test::detected(run.output, "silence", soundEnd, 0.0);
    EXPECT_LT(pravelo::test::covered(silent, 1.0, soundEnd - 1.0), 0.1 * (soundEnd - 2.0))
        << pravelo::test::describe(silent);
#endif

    // The whole seconds between the first and the last (which are cut) hold 27 or more pictures:
    // the median of them, so that a second in which a busy machine held the camera back does not
    // count (a pacer that repeats pictures or caps the rate fails every second).
    const std::vector<int> counts = distinctPerSecond(files[0]);
    ASSERT_GE(counts.size(), 4u);
    std::vector<int> whole(counts.begin() + 1, counts.end() - 1);
    std::sort(whole.begin(), whole.end());
    EXPECT_GE(whole[whole.size() / 2], 27) << ::testing::PrintToString(counts);
}

TEST(MediaOutputService, TheVirtualCameraGetsTheComposedPicturesWhileRecording)
{
    HubRig rig;
    EXPECT_TRUE(rig.virtualCamera.useHMirror()); // the manager mirrors what the hub sends
    rig.manager.jobs().startRecording();
    rig.hub->setIsVirtualCamera(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.virtualDevice.device->counts().enqueued >= 10; }, kWaitLimitMs));
    rig.hub->setIsVirtualCamera(false);
    rig.cameras.set({}, nullptr);
    rig.hub->deviceRemove(rig.camera.get());
    rig.manager.jobs().stopLocalRecording();
    const auto pictures = rig.virtualDevice.records();
    ASSERT_GE(pictures.size(), 10u);
    EXPECT_EQ(pictures.back().width, 1280);
    EXPECT_EQ(pictures.back().height, 720);
    EXPECT_GT(rig.encoded.load(), 0); // the jobs got the same pictures
}

TEST(MediaOutputService, FollowsTheCamerasComingAndGoing)
{
    HubRig rig;
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.hub->isStreaming() && rig.encoded.load() > 5; }, kWaitLimitMs));

    // Another camera is the current one: this camera's pictures never queue.
    auto counter = std::make_shared<CountingConsumer>();
    rig.camera->setDelegate(counter);
    rig.cameras.set({rig.camera}, nullptr);
    rig.hub->deviceChanged();
    const int before = rig.encoded.load();
    const int delivered = counter->pictures.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter->pictures.load() > delivered + 10; }, kWaitLimitMs));
    EXPECT_EQ(rig.hub->queuedFrames(), 0);
    EXPECT_LE(rig.encoded.load(), before + 1); // at most the picture that was on its way

    // The last camera leaves: the media thread stops; the next time-base report starts it again.
    rig.cameras.set({}, nullptr);
    rig.hub->deviceRemove(rig.camera.get());
    EXPECT_FALSE(rig.hub->isStreaming());
    EXPECT_EQ(rig.hub->queuedFrames(), 0);
    rig.cameras.set({rig.camera}, rig.camera);
    rig.hub->cameraDelegate()->videoStreamTimeBase(rig.camera.get(), 1.0 / 90000, 1.0 / 30, 1.0 / 44100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.hub->isStreaming() && rig.encoded.load() > before + 5; }, kWaitLimitMs));

    // A resolution change empties the queue and turns tracking and zoom off. Pictures keep
    // coming while the test thread reads the queue (many on a starved machine), so what may be
    // queued afterwards is what arrived since, plus the one that may be on its way.
    rig.hub->setZoom(true);
    rig.hub->setIsTracking(true);
    const int arrivedBefore = counter->pictures.load();
    rig.hub->resolutionChanged();
    const int queuedAfter = rig.hub->queuedFrames();
    const int arrivedSince = counter->pictures.load() - arrivedBefore;
    EXPECT_FALSE(rig.hub->zoom());
    EXPECT_FALSE(rig.hub->isTracking());
    EXPECT_LE(queuedAfter, arrivedSince + 1);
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
        kWaitLimitMs));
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
        kWaitLimitMs));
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

namespace {

// Luma of a 640 x 360 grey picture at (x, y).
uint8_t lumaAt(const std::string &gray, int x, int y) { return static_cast<uint8_t>(gray[size_t(y) * 640 + x]); }

// The length of the run of bright samples through (x, y) along its row.
int brightRun(const std::string &gray, int x, int y)
{
    int left = x, right = x;
    while (left > 0 && lumaAt(gray, left - 1, y) > 190)
        --left;
    while (right < 639 && lumaAt(gray, right + 1, y) > 190)
        ++right;
    return lumaAt(gray, x, y) > 190 ? right - left + 1 : 0;
}

} // namespace

TEST(MediaOutputService, TheRecordingShowsTheZoomedPictureUnderATextMaterial)
{
    pravelo::test::TestDatabase database("hub-text-material");
    MaterialService materials{database.manager()};
    // A 1280 x 720 grey picture (the compositor's size) with a white 160 x 80 box in its middle,
    // recorded at 640 x 360.
    HubRig rig("color=c=gray:size=1280x720:rate=30,drawbox=x=560:y=320:w=160:h=80:color=white:t=fill", &materials);

    // A text in the top left corner: white letters on an opaque dark blue box, at output pixels
    // (40, 40, 320, 80) of the compositor's 1280 x 720, (20, 20, 160, 40) of the recording.
    QImage text(320, 80, QImage::Format_ARGB32_Premultiplied);
    text.fill(QColor(0, 0, 160));
    {
        QPainter painter(&text);
        QFont font;
        font.setPixelSize(56);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("LIVE"));
    }
    const auto words = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
    ASSERT_EQ(materials.addMaterialOverlay(words), MaterialService::AddResult::Added);
    words->setViewRect(QRectF(20, 20, 160, 40), QRectF(0, 0, 640, 360), 1280, 720);
    words->displayImage(text);

    // A 2x zoom on the middle: the box comes out twice as large.
    rig.hub->setCropRect(QRectF(320, 180, 640, 360));
    rig.hub->setZoom(true);
    rig.manager.jobs().startRecording();
    ASSERT_TRUE(rig.manager.jobs().recording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.encoded.load() >= 2 * 30; }, kWaitLimitMs));
    rig.cameras.set({}, nullptr);
    rig.hub->deviceRemove(rig.camera.get());
    rig.manager.jobs().stopLocalRecording();

    const std::vector<std::string> files = recordings(rig.folder);
    ASSERT_EQ(files.size(), 1u);
    // Three pictures from the middle of the recording, as grey samples and, for review, as PNG.
    const fs::path review = pravelo::test::reviewDir();
    const std::string select = "select='between(n\\,30\\,32)'";
    pravelo::test::ffmpeg({"-i", files[0], "-vf", select, "-fps_mode", "passthrough", "-frames:v", "3",
                     (review / "hub-zoom-text-%d.png").string()});
    const std::string raw = (review / "hub-zoom-text.gray").string();
    pravelo::test::ffmpeg({"-i", files[0], "-vf", select, "-fps_mode", "passthrough", "-frames:v", "3", "-f", "rawvideo",
                     "-pix_fmt", "gray", raw});
    const std::string all = pravelo::test::readAll(raw);
    ASSERT_EQ(all.size(), 3u * 640 * 360);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const std::string gray = all.substr(size_t(i) * 640 * 360, 640 * 360);
        // Zoomed: the box, 80 x 40 in the recording without the zoom, is 160 x 80, still in the middle.
        EXPECT_NEAR(brightRun(gray, 320, 180), 160, 8);
        int column = 0;
        while (column < 80 && lumaAt(gray, 320, 140 + column) > 190)
            ++column;
        EXPECT_NEAR(column, 80, 6);
        // The text material: its dark box at (20, 20, 160, 40) of the recording, letters inside.
        for (const auto &[x, y] : {std::pair{23, 23}, {176, 23}, {23, 56}, {176, 56}})
            EXPECT_LT(lumaAt(gray, x, y), 70) << x << "," << y;
        int letters = 0;
        for (int y = 22; y < 58; ++y)
            for (int x = 22; x < 178; ++x)
                letters += lumaAt(gray, x, y) > 190 ? 1 : 0;
        EXPECT_GT(letters, 300);
        // Outside both, the grey picture.
        EXPECT_NEAR(lumaAt(gray, 320, 320), lumaAt(gray, 600, 20), 4);
        EXPECT_GT(lumaAt(gray, 200, 40), 90);
    }
}
