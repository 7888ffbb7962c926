// The material views against the real compositor: what a view shows is composed into the output
// picture exactly where the view lies (made and moved on the edit tab's real output pane) (a generated test pattern under a half-transparent text
// ground, compared with ffmpeg's own overlay of the same picture); and the picture-in-picture
// view fed by real camera entities (FFmpeg's generated sources through a USB camera's capture),
// leaving the first camera when the material switches, and gone safely while frames arrive.
// Pictures are saved in <temp>/pravelo-material-frames for review.

#include "MaterialDisplayHost.h"

#include "assist/MaterialGraphicDisplayViews.h"
#include "assist/MaterialPictureInPictureDisplayView.h"
#include "output/material/MaterialImage.h"
#include "output/material/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "screen/OutputVideoViewController.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>

using namespace pravelo::assist;
using namespace pravelo::output;
using namespace materialtest;
using pravelo::media::FrameWithBufferPtr;
using pravelo::test::MaterialDisplayHost;

namespace {

// Counts one camera's pictures, on the camera's thread.
class FrameCounter : public pravelo::devices::QVDeviceEntityDelegate {
public:
    void receivedVideoFrame(pravelo::devices::QVDeviceEntity *, std::shared_ptr<pravelo::media::QVFFFrameItem>) override
    {
        ++frames;
    }
    void receivedAudioFrame(pravelo::devices::QVDeviceEntity *, std::shared_ptr<pravelo::media::QVFFFrameItem>) override {}
    std::atomic<int> frames{0};
};

bool waitWithEvents(const std::function<bool()> &done)
{
    return pravelo::test::waitUntil([&] {
        QApplication::processEvents();
        return done();
    });
}

} // namespace

TEST(MaterialOutput, TextViewIsComposedWhereItLiesWithItsAlpha)
{
    ScratchDir dir("text-view-output");
    TestDatabase db("text-view-output");
    MaterialService service;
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
    window.resize(640, 360 + pravelo::screen::OutputVideoViewController::kBottomSpace);
    pravelo::screen::ScreenServices services;
    services.materials = &service;
    auto *pane = new pravelo::screen::OutputVideoViewController(services, &window);
    pane->setGeometry(window.rect());
    window.show();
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

    const fs::path background = dir.path() / "bg.yuv";
    pravelo::peer::runOutput({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=1",
                              "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", background.string()});
    const FrameWithBufferPtr bg = readI420(background, 1280, 720);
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
    const fs::path reference = dir.path() / "reference.yuv";
    pravelo::peer::runOutput({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                              "1280x720", "-i", background.string(), "-i", png.string(), "-filter_complex",
                              "[0:v][1:v]overlay=x=200:y=440:format=yuv420", "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "yuv420p", reference.string()});
    const std::vector<uint8_t> expected = readBytes(reference);
    ASSERT_EQ(expected.size(), i420Bytes(1280, 720)) << "ffmpeg made no reference";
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
}

TEST(MaterialOutput, PictureInPictureViewShowsItsCameraAndLeavesTheOldOne)
{
    TestCamera first("color=c=red:size=320x240:rate=30");
    TestCamera second("color=c=blue:size=320x240:rate=30");
    auto secondCount = std::make_shared<FrameCounter>();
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
