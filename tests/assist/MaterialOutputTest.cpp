// The material views against the real compositor: what a view shows is composed into the output
// picture exactly where the view lies (made and moved on the edit tab's real output pane), compared
// with ffmpeg's own overlay of the same picture: a generated test pattern under a half-transparent
// text ground, and under a full-frame picture stretched to the output over its black ground; and the
// picture-in-picture view fed by real camera entities (FFmpeg's generated sources through a USB
// camera's capture), leaving the first camera when the material switches, and gone safely while
// frames arrive. Pictures are saved in <temp>/pravelo-material-frames for review.

#include "CameraFrameCounter.h"
#include "support/MaterialDisplayHost.h"
#include "OutputPaneWindow.h"

#include "assist/MaterialGraphicDisplayViews.h"
#include "assist/MaterialPictureInPictureDisplayView.h"
#include "output/material/MaterialBackgroundFile.h"
#include "output/material/MaterialImage.h"
#include "support/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialFullFrameGraphics.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "media/push/QVStreamHandler.h"
#include "platform/AppPaths.h"
#include "support/SyntheticMedia.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <array>
#include <atomic>
#include <mutex>

using namespace pravelo::assist;
using namespace pravelo::output;
using namespace pravelo::test;
using pravelo::media::FrameWithBufferPtr;
using pravelo::test::MaterialDisplayHost;

namespace {

// Hands each composed picture to a recording job (on the compositor's thread) until detached.
class ToRecording : public MaterialServiceDelegate {
public:
    explicit ToRecording(pravelo::media::QVStreamHandler &job) : job_(&job) {}
    void receivedVideoFrame(MaterialService &, FrameWithBufferPtr frame) override
    {
        std::lock_guard lock(mutex_);
        if (frame && job_)
            job_->enQueueVideoFrame(frame.get());
    }
    // Waits for a picture being handed over; none reaches the job after.
    void detach()
    {
        std::lock_guard lock(mutex_);
        job_ = nullptr;
    }

private:
    std::mutex mutex_;
    pravelo::media::QVStreamHandler *job_; // guarded by mutex_
};

// Records the composed output of `background` (the same picture each time, paced at 30 a second
// with the feeder's sound) through the studio's recording job, until 75 pictures (2.5 s) are
// encoded. The MP4's path, or empty.
std::string recordComposed(MaterialService &service, const AVFrame *background, const fs::path &dir)
{
    using pravelo::media::QVStreamHandler;
    QVStreamHandler job(QVStreamHandler::kTypeRecording);
    job.setVideoQuality(1, 30, dir.string()); // 1280 x 720
    std::atomic<int> pictures{0};
    job.setPacketObserver([&](const AVPacket *p) { pictures += p->stream_index == 0; });
    const auto forward = std::make_shared<ToRecording>(job);
    service.setDelegate(forward);
    if (!job.start()) {
        forward->detach();
        return {};
    }
    pravelo::test::RealTimeFeeder feeder(
        1280, 720, 30, [&](const AVFrame *) { service.enQueueVideoFrame(background); },
        [&](const AVFrame *sound) { job.enQueueAudioFrame(sound); });
    feeder.start();
    // A long bound for a loaded machine (the encoder and the compositor share it), never a measure.
    const bool recorded = pravelo::test::waitUntil([&] { return pictures.load() >= 75; }, std::chrono::minutes(5));
    feeder.stop();
    forward->detach();
    job.stop();
    return recorded ? job.recordingFile() : std::string();
}

// Mean absolute difference per plane of two I420 pictures, inside `rect` (full-size pixels,
// even edges) or outside it.
std::array<double, 3> meanDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int width,
                                     int height, QRect rect, bool inside)
{
    std::array<double, 3> mean{};
    size_t offset = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane ? 1 : 0, w = width >> shift, h = height >> shift;
        const QRect r(rect.x() >> shift, rect.y() >> shift, rect.width() >> shift, rect.height() >> shift);
        double sum = 0;
        size_t count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (r.contains(x, y) == inside) {
                    sum += std::abs(int(a[offset + y * w + x]) - int(b[offset + y * w + x]));
                    ++count;
                }
        mean[plane] = count ? sum / count : 0;
        offset += static_cast<size_t>(w) * h;
    }
    return mean;
}

bool waitWithEvents(const std::function<bool()> &done)
{
    return pravelo::test::waitUntil([&] {
        QApplication::processEvents();
        return done();
    });
}

// ffmpeg's test pattern as the output's 1280 x 720 picture: the raw I420 file in dir, and the frame.
std::pair<fs::path, FrameWithBufferPtr> makeTestPattern(const fs::path &dir)
{
    const fs::path file = dir / "bg.yuv";
    pravelo::test::runOutput({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=1",
                              "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", file.string()});
    return {file, readI420(file, 1280, 720)};
}

// What ffmpeg makes of the pattern file (input 0) and the picture `png` (input 1) through `filter`:
// one 1280 x 720 I420 picture, or empty.
std::vector<uint8_t> ffmpegComposed(const fs::path &pattern, const fs::path &png, const std::string &filter,
                                    const fs::path &dir)
{
    const fs::path reference = dir / "reference.yuv";
    pravelo::test::runOutput({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                              "1280x720", "-i", pattern.string(), "-i", png.string(), "-filter_complex", filter,
                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", reference.string()});
    std::vector<uint8_t> bytes = readBytes(reference);
    return bytes.size() == i420Bytes(1280, 720) ? bytes : std::vector<uint8_t>();
}

// The composed output of `background` through the recording job (see recordComposed): the
// picture at 1 s of the MP4, or empty; also saved for review as `reviewName`.
std::vector<uint8_t> recordedAtOneSecond(MaterialService &service, const AVFrame *background, const fs::path &dir,
                                         const char *reviewName)
{
    const std::string mp4 = recordComposed(service, background, dir);
    if (mp4.empty())
        return {};
    const fs::path second = dir / "second.yuv";
    pravelo::test::runOutput({"ffmpeg", "-v", "error", "-y", "-ss", "1", "-i", mp4, "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "yuv420p", second.string()});
    if (const FrameWithBufferPtr picture = readI420(second, 1280, 720))
        savePng(picture.get(), reviewDir() / reviewName);
    std::vector<uint8_t> bytes = readBytes(second);
    return bytes.size() == i420Bytes(1280, 720) ? bytes : std::vector<uint8_t>();
}

// H.264 changes single pixels a little, so a recorded area matches ffmpeg's picture when each
// plane's mean difference stays within 3 levels.
void expectRecordedMatches(const std::vector<uint8_t> &recorded, const std::vector<uint8_t> &expected, QRect area,
                           bool inside, const char *what)
{
    const auto diff = meanDifference(recorded, expected, 1280, 720, area, inside);
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_LE(diff[plane], 3.0) << what << ", plane " << plane;
    std::printf("recorded picture vs ffmpeg overlay, mean per plane, %s: %.2f %.2f %.2f\n", what, diff[0], diff[1],
                diff[2]);
}

} // namespace

TEST(MaterialOutput, TextViewIsComposedWhereItLiesWithItsAlpha)
{
    ScratchDir dir("text-view-output");
    TestDatabase db("text-view-output");
    MaterialService service{db.manager()};
    auto collector = std::make_shared<FrameCollector>();
    service.setDelegate(collector);

    auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
    auto &style = dynamic_cast<QVStreamMaterialTextFont &>(*material).fontSettings();
    style.bgColorHex = "ff0000";
    style.bgColorAlpha = 0.5;
    style.contentText = "ON AIR";
    style.fontSize = 28;
    style.alinment = 1;
    // The edit tab's output pane makes the view (a centred quarter of its 640 x 360 picture) and
    // the pointer moves it to (100, 50, 160, 90), origin at the bottom left of the picture.
    QWidget window;
    auto *pane = pravelo::test::showOutputPane(window, service);
    ASSERT_EQ(service.addMaterialOverlay(material), MaterialService::AddResult::Added);
    ASSERT_EQ(pane->viewArray().size(), 1u);
    MaterialDisplayBaseView *view = pane->viewArray()[0];
    ASSERT_EQ(view->frame(), QRectF(240, 135, 160, 90));
    pravelo::test::Pointer pointer(view);
    pointer.press({80, 45});
    pointer.moveBy(-140, 85);
    pointer.release();
    ASSERT_EQ(view->frame(), flipStoredRect(QRectF(100, 50, 160, 90), 360));
    ASSERT_EQ(material->imageCtx().rect.x, 200);
    ASSERT_EQ(material->imageCtx().rect.y, 440);

    const auto [background, bg] = makeTestPattern(dir.path());
    ASSERT_TRUE(bg) << "ffmpeg made no background";
    const int seen = collector->count();
    service.enQueueVideoFrame(bg.get());
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return collector->count() > seen; }));
    const FrameWithBufferPtr out = collector->last();
    ASSERT_TRUE(out);
    savePng(out.get(), reviewDir() / "text-view-composed.png");

    // ffmpeg lays the very picture the material holds (320 x 180 RGBA, straight alpha) at the
    // view's output pixels.
    const QImage handed = imageWithCVMat(material->imageCtx().image);
    ASSERT_EQ(handed.size(), QSize(320, 180));
    const fs::path png = dir.path() / "handed.png";
    ASSERT_TRUE(handed.save(QString::fromStdString(png.string())));
    const std::vector<uint8_t> expected =
        ffmpegComposed(background, png, "[0:v][1:v]overlay=x=200:y=440:format=yuv420", dir.path());
    ASSERT_FALSE(expected.empty()) << "ffmpeg made no reference";
    // Inside the rectangle within 3 levels (the two convert colours each their own way), outside
    // it untouched.
    int inside = 0, outside = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const int diff = std::abs(int(out->data[0][y * out->linesize[0] + x]) - int(expected[y * 1280 + x]));
            if (x >= 200 && x < 520 && y >= 440 && y < 620)
                inside = std::max(inside, diff);
            else
                outside = std::max(outside, diff);
        }
    EXPECT_LE(inside, 3);
    EXPECT_EQ(outside, 0);
    // The red ground is half-transparent: the pattern shows through, so the rectangle is neither
    // the pattern nor flat.
    EXPECT_GT(largestDifference(out.get(), readBytes(background)), 20);

    // The same through the recording job: 2.5 s of MP4, the picture at 1 s, close to ffmpeg's
    // overlay inside the rectangle and outside it; the rectangle still differs clearly from the pattern.
    const std::vector<uint8_t> recorded = recordedAtOneSecond(service, bg.get(), dir.path(), "text-view-recorded.png");
    ASSERT_FALSE(recorded.empty()) << "the recording job made no picture at 1 s";
    const QRect place(200, 440, 320, 180);
    expectRecordedMatches(recorded, expected, place, true, "inside");
    expectRecordedMatches(recorded, expected, place, false, "outside");
    EXPECT_GT(meanDifference(recorded, readBytes(background), 1280, 720, place, true)[2], 20.0)
        << "no red ground in the recording";
}

TEST(MaterialOutput, FullFramePictureIsStretchedOverTheWholeOutput)
{
    ScratchDir dir("full-frame-output");
    TestDatabase db("full-frame-output");
    MaterialService service{db.manager()};

    // A 4:3 picture with a quarter in each colour and alpha: opaque red, half-transparent green,
    // quarter-transparent blue, and a fully transparent quarter.
    QImage picture(400, 300, QImage::Format_RGBA8888);
    const std::array<QColor, 4> quarters{QColor(255, 0, 0, 255), QColor(0, 255, 0, 128), QColor(0, 0, 255, 64),
                                         QColor(255, 255, 0, 0)};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, quarters[(y >= 150) * 2 + (x >= 200)]);
    auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kFullFrameGraphics);
    auto &graphic = dynamic_cast<QVStreamMaterialFullFrameGraphics &>(*material);
    graphic.setBgImageName(QString::asprintf(MaterialBackgroundFile::kFullFramePattern, 1));
    const QDir data(pravelo::platform::AppPaths::dataDir());
    ASSERT_TRUE(QDir().mkpath(data.path()));
    ASSERT_TRUE(picture.save(data.filePath(graphic.bgImageName()), "PNG"));

    // The edit tab's pane lays the view over its whole 640 x 360 picture: the whole output.
    QWidget window;
    pravelo::test::showOutputPane(window, service);
    ASSERT_EQ(service.addMaterialOverlay(material), MaterialService::AddResult::Added);
    ASSERT_TRUE(waitWithEvents([&] { return !material->imageCtx().image.empty(); })) << "no picture handed over";
    ASSERT_EQ(material->imageCtx().rect.width, 1280);
    ASSERT_EQ(material->imageCtx().rect.height, 720);
    const auto [background, bg] = makeTestPattern(dir.path());
    ASSERT_TRUE(bg) << "ffmpeg made no background";
    const std::vector<uint8_t> recorded = recordedAtOneSecond(service, bg.get(), dir.path(), "full-frame-recorded.png");
    ASSERT_FALSE(recorded.empty()) << "the recording job made no picture at 1 s";

    // ffmpeg stretches the same picture to the output and lays it over the view's black ground,
    // which hides the pattern: what the picture leaves transparent is black in the output.
    const fs::path png = dir.path() / "picture.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    const std::vector<uint8_t> expected = ffmpegComposed(
        background, png, "[1:v]scale=1280:720[p];[0:v]drawbox=c=black:t=fill[k];[k][p]overlay=format=yuv420",
        dir.path());
    ASSERT_FALSE(expected.empty()) << "ffmpeg made no reference";
    const std::array<std::pair<QRect, const char *>, 4> areas{{{QRect(0, 0, 640, 360), "red quarter"},
                                                               {QRect(640, 0, 640, 360), "green quarter"},
                                                               {QRect(0, 360, 640, 360), "blue quarter"},
                                                               {QRect(640, 360, 640, 360), "clear quarter"}}};
    for (const auto &[area, what] : areas)
        expectRecordedMatches(recorded, expected, area, true, what);
}

TEST(MaterialOutput, PictureInPictureViewShowsItsCameraAndLeavesTheOldOne)
{
    TestCamera first("color=c=red:size=320x240:rate=30");
    TestCamera second("color=c=blue:size=320x240:rate=30");
    auto secondCount = std::make_shared<pravelo::test::CameraFrameCounter>();
    second.entity()->setDelegate(secondCount);
    second.start();

    auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kPictureInPicture);
    material->setVisible(true);
    auto *pip = dynamic_cast<QVStreamMaterialPictureInPicture *>(material.get());
    ASSERT_TRUE(pip->setDeviceEntity(second.entity()));
    auto host = MaterialDisplayHost::make({640, 360});
    auto *view = host->place<MaterialPictureInPictureDisplayView>(material, QRectF(400, 40, 200, 112.5));
    EXPECT_EQ(view->device(), second.entity());
    ASSERT_TRUE(waitWithEvents([&] { return view->framesShown() >= 5; })) << "the camera's pictures never came";

    // Looked at where the renderer draws (an X server with OpenGL): the second camera's blue.
    if (view->videoView()->metalView() && view->videoView()->metalView()->isSupported()) {
        QImage shown;
        ASSERT_TRUE(waitWithEvents([&] {
            shown = host->window.grab().toImage();
            return shown.pixelColor(500, 96).blue() > 200;
        })) << "no blue in the view";
        shown.save(QString::fromStdString((reviewDir() / "pip-view-second-camera.png").string()));
        EXPECT_LT(shown.pixelColor(500, 96).red(), 60);
    }

    // The material switches to the first camera (not running): the second one's pictures stop
    // reaching the view once the camera has taken the change in.
    ASSERT_TRUE(pip->setDeviceEntity(first.entity()));
    view->applyMaterial(material);
    EXPECT_EQ(view->device(), first.entity());
    int mark = secondCount->frames.load();
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return secondCount->frames.load() >= mark + 5; }));
    const std::uint64_t shownAfterSwitch = view->framesShown();
    mark = secondCount->frames.load();
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return secondCount->frames.load() >= mark + 10; }));
    EXPECT_EQ(view->framesShown(), shownAfterSwitch);

    // Back on the running camera, then gone while its pictures keep coming.
    ASSERT_TRUE(pip->setDeviceEntity(second.entity()));
    view->applyMaterial(material);
    ASSERT_TRUE(waitWithEvents([&] { return view->framesShown() > shownAfterSwitch; }));
    delete view;
    mark = secondCount->frames.load();
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return secondCount->frames.load() >= mark + 10; }));
}
