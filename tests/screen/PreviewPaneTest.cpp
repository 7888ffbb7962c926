// The preview pane with real cameras (USB cameras over FFmpeg's generated pictures, listed by the
// real connected-camera service) and the real output hub: the black placeholder, the current
// camera's pictures, camera changes, disconnects and removals, the pull-quality reset, and face
// following driven by the hub's own detector (a face followed, nobody found). Where the window
// system draws OpenGL (the CTest run under Xvfb), the picture on screen is checked too.

#include "support/PreviewRig.h"
#include "output/jobs/ConnectedJobCameras.h"
#include "support/HubTestSupport.h"
#include "screen/PreviewVideoViewController.h"
#include "output/render/VideoRenderingView.h"
#include "support/CameraAddress.h"
#include "support/MainWindowFixture.h"
#include "uikit/RectButton.h"
#include "uikit/RectSlider.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>

#include <fstream>
#include <optional>

using namespace pravelo;
using namespace pravelo::screen;
using pravelo::test::kUiWaitMs;
using pravelo::test::settleEvents;

namespace {

const std::string kRed = "color=c=red:s=640x360:r=30";
const std::string kBlue = "color=c=blue:s=640x360:r=30";

class PreviewPaneTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        windowSize = QSize(960, 600);
        MainWindowFixture::SetUp();
        cameras = std::make_unique<test::CameraRig>(settings.manager->settings());
        // The glides' own timing is the overlay tests' subject; here each zoom or move sends its
        // rectangle at once, so no wait depends on how fast a busy window system redraws.
        settings.manager->settings().setZoomTime(0);
        settings.manager->settings().setZoomMoveTime(0);
        hub = test::makeHub(cameras->service.get());
        ScreenServices services;
        services.cameras = cameras->service.get();
        services.output = hub.get();
        services.settings = &settings.manager->settings();
        services.jobs = &settings.manager->jobs();
        pane = new PreviewVideoViewController(services);
        main->setCentralWidget(pane);
        settleEvents();
    }
    void TearDown() override
    {
        main->setCentralWidget(new QWidget); // the pane goes before its services
        settleEvents();
        hub.reset();
        cameras.reset();
        MainWindowFixture::TearDown();
    }

    bool masked() const { return pane->maskView()->isVisible(); }
    // Waits until `more` further pictures reached the pane's renderer.
    bool picturesArrive(int more = 3)
    {
        const int from = pane->videoView()->renderedFrames();
        return QTest::qWaitFor([&] { return pane->videoView()->renderedFrames() >= from + more; }, kUiWaitMs);
    }
    // The picture's colour on screen, or invalid where OpenGL does not draw.
    QColor shownColour() const
    {
        output::MRMetalView *view = pane->videoView()->metalView();
        if (!view->isSupported())
            return {};
        const QImage shot = view->grabFramebuffer();
        return shot.isNull() ? QColor() : shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }
    bool shows(QColor wanted)
    {
        if (!pane->videoView()->metalView()->isSupported())
            return true;
        return QTest::qWaitFor(
            [&] {
                const QColor c = shownColour();
                return c.isValid() && std::abs(c.red() - wanted.red()) < 40 && std::abs(c.blue() - wanted.blue()) < 40 &&
                       std::abs(c.green() - wanted.green()) < 40;
            },
            kUiWaitMs);
    }
    static void keepScreenshot(QWidget *view, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            view->grab().save(QDir(dir).filePath(name));
    }

    test::StudioSettings settings;
    std::unique_ptr<test::CameraRig> cameras;
    std::unique_ptr<output::MediaOutputService> hub;
    PreviewVideoViewController *pane = nullptr;
};

TEST_F(PreviewPaneTest, ShowsTheCurrentCameraAndBlackWhenItLeaves)
{
    // No camera: black, and the picture keeps 16:9 above the bar.
    EXPECT_TRUE(masked());
    const QRect video = pane->videoView()->geometry();
    EXPECT_NEAR(video.width() * 9.0 / 16.0, video.height(), 1.0);
    EXPECT_LE(video.bottom(), pane->transitionBar()->geometry().top());
    EXPECT_EQ(pane->transitionBar()->height(), PreviewVideoViewController::kBarHeight);

    const auto red = cameras->connect(QStringLiteral("Cam Red"), kRed);
    ASSERT_TRUE(red);
    ASSERT_EQ(cameras->service->currentDevice(), red);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !masked(); }, kUiWaitMs));
    EXPECT_EQ(pane->followedCamera(), red);
    EXPECT_TRUE(shows(Qt::red));
    keepScreenshot(main.get(), QStringLiteral("preview_red.png"));

    // A second camera that is not current changes nothing; switching to it switches the picture.
    const auto blue = cameras->connect(QStringLiteral("Cam Blue"), kBlue);
    ASSERT_TRUE(blue);
    EXPECT_EQ(cameras->service->currentDevice(), red);
    EXPECT_TRUE(shows(Qt::red));
    cameras->service->selectDevice(blue);
    settleEvents();
    EXPECT_EQ(pane->followedCamera(), blue);
    EXPECT_FALSE(masked()); // a change alone does not blacken the picture
    EXPECT_TRUE(picturesArrive());
    EXPECT_TRUE(shows(Qt::blue));

    // The session of a camera ends: black only for the current one.
    emit cameras->service->connectedServiceDeviceDisconnnectedNotification(red.get());
    settleEvents();
    EXPECT_FALSE(masked());
    blue->capture(QString()); // no picture source any more: the camera falls silent
    blue->flushQueue();
    settleEvents();
    emit cameras->service->connectedServiceDeviceDisconnnectedNotification(blue.get());
    settleEvents();
    EXPECT_TRUE(masked());

    // Removing cameras: black only once none is left.
    cameras->service->deleteDevice(blue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cameras->service->currentDevice() == red; }, kUiWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !masked(); }, kUiWaitMs));
    cameras->service->deleteDevice(red);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cameras->service->connectedDevices().empty(); }, kUiWaitMs));
    settleEvents();
    EXPECT_TRUE(masked());
    EXPECT_EQ(pane->followedCamera(), nullptr);
}

TEST_F(PreviewPaneTest, APullQualityChangeResetsTheBarTheHubAndTheOverlaysSize)
{
    VideoTransitionBar *bar = pane->transitionBar();
    bar->trackBtn()->click();
    bar->zoomBtn()->click();
    ASSERT_TRUE(hub->isTracking());
    ASSERT_TRUE(hub->zoom());
    ASSERT_DOUBLE_EQ(bar->slider()->doubleValue(), 2.0);

    settings.manager->settings().setVideoWidth(1920);
    settings.manager->settings().setVideoHeight(1080);
    QSignalSpy sent(pane->videoTransitionView(), &VideoTransitionView::cropRectSent);
    emit cameras->service->connectedServiceResolutionChangedNotification();
    EXPECT_DOUBLE_EQ(bar->slider()->doubleValue(), 1.0);
    EXPECT_FALSE(bar->zoomBtn()->isChecked());
    EXPECT_FALSE(bar->trackBtn()->isChecked());
    EXPECT_FALSE(hub->zoom());
    EXPECT_FALSE(hub->isTracking());
    EXPECT_EQ(pane->videoTransitionView()->resolution, QSize(1920, 1080));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->videoTransitionView()->isGliding(); }, kUiWaitMs));
    ASSERT_GT(sent.count(), 0);
    EXPECT_EQ(sent.last().at(0).toRectF(), QRectF(0, 0, 1920, 1080));
}

TEST_F(PreviewPaneTest, TheZoomWindowFollowsAFaceTheHubFinds)
{
    // The photo's head, 700 x 700, at the left of a grey 1280 x 720 picture: the detector finds
    // the face around (340, 330).
    // A network camera sends it over RIST.
    QTemporaryDir work;
    const std::string still = (work.path() + "/face.png").toStdString();
    pravelo::test::ffmpeg({"-i", PRAVELO_TEST_ASTRONAUT, "-f", "lavfi", "-i", "color=c=gray:s=1280x720", "-filter_complex",
                     "[0:v]crop=240:240:115:10,scale=700:700[face];[1:v][face]overlay=40:10", "-frames:v", "1", still});
    settings.manager->settings().setPullQuality(1); // 1280 x 720
    test::LanCamera sim = test::startLanCamera(test::cameraAddress(0), QStringLiteral("Sim Face"), cameras->peerDir.path());
    sim.control->setPushPicture(QString::fromStdString(still));
    const auto camera = cameras->connect(sim);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !masked() && hub->isStreaming(); }, kUiWaitMs));

    VideoTransitionBar *bar = pane->transitionBar();
    bar->trackBtn()->click();
    bar->zoomBtn()->click();
    ASSERT_TRUE(hub->isTracking() && hub->zoom());
    // The window leaves the centre for the face, and the crop glides after it.
    VideoTransitionView *overlay = pane->videoTransitionView();
    const QPointF centre = QRectF(overlay->rect()).center();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->zoomFrame().center().x() < centre.x() - 30; }, kUiWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->isGliding(); }, kUiWaitMs));
    keepScreenshot(main.get(), QStringLiteral("preview_face.png"));
    const QRectF crop = hub->cropRect();
    EXPECT_EQ(crop.size(), QSizeF(640, 360));
    EXPECT_LT(crop.x(), 320);
    EXPECT_TRUE(crop.contains(QPointF(340, 330))) << crop.x() << "," << crop.y();
}

TEST_F(PreviewPaneTest, TheZoomWindowSaysWhenFollowingFindsNobody)
{
    const auto red = cameras->connect(QStringLiteral("Cam Red"), kRed);
    ASSERT_TRUE(red);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !masked() && hub->isStreaming(); }, kUiWaitMs));
    VideoTransitionBar *bar = pane->transitionBar();
    VideoTransitionView *overlay = pane->videoTransitionView();
    bar->trackBtn()->click();
    bar->zoomBtn()->click();
    ASSERT_TRUE(hub->isTracking() && hub->zoom());
    EXPECT_FALSE(overlay->faceMissingShown());
    // Two seconds of a plain red picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->faceMissingShown(); }, kUiWaitMs));
    keepScreenshot(main.get(), QStringLiteral("preview_no_face.png"));
    // Following switched off: the marker goes.
    bar->trackBtn()->click();
    ASSERT_FALSE(hub->isTracking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->faceMissingShown(); }, kUiWaitMs));
}

TEST_F(PreviewPaneTest, NetworkCamerasStreamTheirPicturesIntoThePane)
{
    // Two cameras on the network, each pushing a plain colour over RIST after a TLS session.
    test::LanCamera red = test::startLanCamera(test::cameraAddress(0), QStringLiteral("Sim Red"), cameras->peerDir.path());
    test::LanCamera blue = test::startLanCamera(test::cameraAddress(1), QStringLiteral("Sim Blue"), cameras->peerDir.path());
    red.control->setPushColour(QStringLiteral("red"));
    blue.control->setPushColour(QStringLiteral("blue"));

    const auto first = cameras->connect(red);
    ASSERT_TRUE(first);
    ASSERT_EQ(cameras->service->currentDevice(), first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !masked(); }, kUiWaitMs));
    EXPECT_TRUE(picturesArrive());
    EXPECT_TRUE(shows(Qt::red));
    keepScreenshot(main.get(), QStringLiteral("preview_network_red.png"));

    const auto second = cameras->connect(blue);
    ASSERT_TRUE(second);
    cameras->service->selectDevice(second);
    settleEvents();
    EXPECT_EQ(pane->followedCamera(), second);
    EXPECT_TRUE(picturesArrive());
    EXPECT_TRUE(shows(Qt::blue));

    // The current camera drops its session: the pane goes black at that moment (the session may
    // come back at once, so the mask is read when the notice is handled).
    std::optional<bool> maskedOnDrop;
    QObject::connect(cameras->service.get(), &devices::QVConnectedService::connectedServiceDeviceDisconnnectedNotification,
                     pane, [&](devices::QVDeviceEntity *device) {
                         if (device == second.get() && !maskedOnDrop)
                             maskedOnDrop = masked();
                     });
    blue.control->closeClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return maskedOnDrop.has_value(); }, kUiWaitMs));
    EXPECT_TRUE(*maskedOnDrop);

    // The other camera, made current again, shows its picture.
    cameras->service->selectDevice(first);
    settleEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !masked(); }, kUiWaitMs));
    EXPECT_TRUE(picturesArrive());
    EXPECT_TRUE(shows(Qt::red));
}

// What ffprobe says of a file's first stream of a kind ("v" or "a"): the asked entries in order,
// empty when it cannot read the file.
QStringList probeStream(const QString &file, const char *kind, const QString &entries)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", QLatin1String(kind) + ":0", "-count_frames",
                                            "-show_entries", "stream=" + entries, "-of", "csv=p=0", file});
    if (!probe.waitForFinished(pravelo::test::kWaitLimitMs) || probe.exitCode() != 0)
        return {};
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(',');
}

// The pictures in a file's video stream; -1 when it cannot read the file.
int videoFramesIn(const QString &file)
{
    const QStringList probed = probeStream(file, "v", QStringLiteral("nb_read_frames"));
    bool ok = false;
    const int frames = probed.value(0).toInt(&ok);
    return ok ? frames : -1;
}

TEST_F(PreviewPaneTest, TheRecordingShowsTheZoomWindowOfTheSlider)
{
    // The recording takes the composed pictures and sound, as start-up wires them.
    hub = test::makeHub(cameras->service.get(), &settings.manager->jobs());
    main->setCentralWidget(new QWidget);
    ScreenServices services;
    services.cameras = cameras->service.get();
    services.output = hub.get();
    services.settings = &settings.manager->settings();
    services.jobs = &settings.manager->jobs();
    pane = new PreviewVideoViewController(services);
    main->setCentralWidget(pane);
    output::ConnectedJobCameras jobCameras(*cameras->service);
    settings.manager->jobs().setJobCameras(&jobCameras);
    QTemporaryDir recordings;
    settings.manager->settings().setRecordPath(recordings.path());
    settings.manager->settings().setRecordLocalQuality(1); // 1280 x 720
    settings.manager->settings().setPullQuality(1);        // the camera sends 1280 x 720 too
    settings.manager->settings().setLiveFPS(30);

    // A camera on the network showing a still photo.
    QTemporaryDir work;
    const std::string still = (work.path() + "/still.png").toStdString();
    pravelo::test::ffmpeg({"-i", PRAVELO_TEST_ASTRONAUT, "-vf", "scale=1280:720", still});
    test::LanCamera sim = test::startLanCamera(test::cameraAddress(0), QStringLiteral("Sim Still"), cameras->peerDir.path());
    sim.control->setPushPicture(QString::fromStdString(still));
    const auto camera = cameras->connect(sim);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !masked() && hub->isStreaming(); }, kUiWaitMs));

    // The slider at 2.0: the output is the middle quarter of the picture.
    VideoTransitionBar *bar = pane->transitionBar();
    bar->setSliderValue(2.0);
    bar->sliderValueChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->videoTransitionView()->isGliding(); }, kUiWaitMs));
    ASSERT_EQ(hub->cropRect(), QRectF(320, 180, 640, 360));

    // Record until the file holds pictures (it is written in fragments as it goes), then stop.
    const auto recordingFile = [&] {
        QString newest;
        for (QDirIterator it(recordings.path(), {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            newest = it.next();
        return newest;
    };
    settings.manager->jobs().startRecording();
    ASSERT_TRUE(settings.manager->jobs().recording());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString file = recordingFile();
            return !file.isEmpty() && videoFramesIn(file) >= 30;
        },
        kUiWaitMs));
    settings.manager->jobs().stopLocalRecording();
    settings.manager->jobs().setJobCameras(nullptr);

    const QString recording = recordingFile();
    ASSERT_FALSE(recording.isEmpty());
    const int frames = videoFramesIn(recording);
    ASSERT_GE(frames, 30);
    // The sound track is AAC at 44.1 kHz in stereo and lasts as long as the pictures' time line:
    // the encoder keeps both tracks on the wall clock (a busy machine's encoder leaves picture slots
    // out, so the time stamps count, not the pictures); at the stop it writes out what is still
    // queued of each (at most 11 pictures, or 21 sound frames of 1024 samples), so the sound may end
    // a little later, and silence stands in for sound a busy machine still held up, so it never
    // ends sooner.
    const QStringList sound = probeStream(recording, "a", QStringLiteral("codec_name,sample_rate,channels,nb_read_frames"));
    ASSERT_EQ(sound.size(), 4) << sound.join(',').toStdString();
    EXPECT_EQ(sound[0], QStringLiteral("aac"));
    EXPECT_EQ(sound[1], QStringLiteral("44100"));
    EXPECT_EQ(sound[2], QStringLiteral("2"));
    const double frameSeconds = 1024.0 / 44100.0;
    const double soundSeconds = sound[3].toInt() * frameSeconds;
    const std::vector<double> pictureTimes = pravelo::test::probe(recording.toStdString()).videoTimes;
    ASSERT_GT(pictureTimes.size(), 1u);
    const double pictureSeconds = pictureTimes.back() - pictureTimes.front() + 1.0 / 30;
    EXPECT_GE(soundSeconds, pictureSeconds - 2 * frameSeconds) << sound[3].toStdString() << " sound frames";
    EXPECT_LE(soundSeconds, pictureSeconds + 23 * frameSeconds) << sound[3].toStdString() << " sound frames";
    // Every picture is the zoom window, or the no-camera picture where a busy machine starved the
    // camera's pictures for longer than the hold: never the whole photo or anything else. Told
    // apart on small grey copies, which is ample for that. The references take the same road from
    // 1280 x 720 YUV as the recording's pictures (the grey copy is full range, so the no-camera
    // picture's luma of 16 reads as 0 there).
    const std::string expected = (work.path() + "/expected.yuv").toStdString();
    pravelo::test::ffmpeg({"-i", still, "-vf", "crop=640:360:320:180,scale=1280:720", "-pix_fmt", "yuv420p", "-f",
                     "rawvideo", expected});
    const std::string blackYuv = (work.path() + "/black.yuv").toStdString();
    {
        std::ofstream out(blackYuv, std::ios::binary);
        out << std::string(1280u * 720u, char(16)) << std::string(1280u * 720u / 2u, char(128));
    }
    const char *small = "scale=320:180";
    const auto smallGreyOf = [&](const std::string &yuv, const std::string &grey) {
        pravelo::test::ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1280x720", "-i", yuv, "-vf", small,
                         "-pix_fmt", "gray", "-f", "rawvideo", grey});
        return pravelo::test::readAll(grey);
    };
    const std::string smallShots = (work.path() + "/shots.gray").toStdString();
    pravelo::test::ffmpeg({"-i", recording.toStdString(), "-vf", small, "-fps_mode", "passthrough", "-pix_fmt", "gray", "-f",
                     "rawvideo", smallShots});
    const size_t smallSize = 320u * 180u;
    const std::string shots = pravelo::test::readAll(smallShots);
    const std::string zoomWindow = smallGreyOf(expected, (work.path() + "/expected.gray").toStdString());
    const std::string black = smallGreyOf(blackYuv, (work.path() + "/black.gray").toStdString());
    ASSERT_EQ(zoomWindow.size(), smallSize);
    ASSERT_EQ(black.size(), smallSize);
    ASSERT_EQ(shots.size(), smallSize * size_t(frames));
    std::vector<int> cameraPictures;
    for (int n = 0; n < frames; ++n) {
        const std::string shot = shots.substr(size_t(n) * smallSize, smallSize);
        if (pravelo::test::psnr(shot, black) > 40.0)
            continue;
        EXPECT_GT(pravelo::test::psnr(shot, zoomWindow), 25.0)
            << "picture " << n << " of " << frames << ", " << pravelo::test::psnr(shot, black) << " dB from black";
        cameraPictures.push_back(n);
    }
    ASSERT_FALSE(cameraPictures.empty());
    // The middle one of the camera's pictures, in full, against ffmpeg's own cut of the same photo.
    const std::string shot = (work.path() + "/shot.yuv").toStdString();
    pravelo::test::ffmpeg({"-i", recording.toStdString(), "-vf",
                     "select=eq(n\\," + std::to_string(cameraPictures[cameraPictures.size() / 2]) + ")",
                     "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", shot});
    const std::string got = pravelo::test::readAll(shot);
    ASSERT_EQ(got.size(), 1280u * 720u * 3u / 2u);
    EXPECT_GT(pravelo::test::psnr(got, pravelo::test::readAll(expected)), 30.0);
}

} // namespace
