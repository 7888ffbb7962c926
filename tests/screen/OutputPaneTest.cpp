// The edit tab's output pane with a real camera (a USB camera over FFmpeg's generated picture,
// listed by the real connected-camera service), the real output hub and the real material
// service and compositor: the placeholder until the first picture and again when the last camera
// leaves, and an overlay view moved by the pointer that lands at that place of the composed
// output picture. Screenshots of the pane go to <temp>/pravelo-material-frames for review; under
// Xvfb (the CTest run) the picture on screen is checked too.

#include "support/PreviewRig.h"
#include "support/MaterialDisplayHost.h"
#include "live/LivePushStates.h"
#include "live/LivingStatusBar.h"
#include "support/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "screen/OutputVideoViewController.h"
#include "output/render/VideoRenderingView.h"
#include "support/MainWindowFixture.h"
#include "uikit/DevicePlaceholderView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

#include <gtest/gtest.h>

#include <QMainWindow>

#include <mutex>

using namespace pravelo;
using namespace pravelo::screen;
using output::MaterialService;
using output::QVStreamMaterialOverlay;
using pravelo::test::kUiWaitMs;
using pravelo::test::settleEvents;

namespace {

// The composed pictures the hub hands to the output jobs: the newest one kept.
class ComposedPictures {
public:
    void take(const media::QVFFFrameItem &item)
    {
        if (!item.frame())
            return;
        media::FrameWithBufferPtr copy(media::copyAVFrame(item.frame()));
        std::lock_guard lock(mutex_);
        last_ = std::move(copy);
        ++count_;
    }
    int count() const
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    media::FrameWithBufferPtr last() const
    {
        std::lock_guard lock(mutex_);
        return media::FrameWithBufferPtr(last_ ? media::copyAVFrame(last_.get()) : nullptr);
    }

private:
    mutable std::mutex mutex_;
    media::FrameWithBufferPtr last_;
    int count_ = 0;
};

// Whether the picture is red or blue at a point given as shares of its width and height (YUV 4:2:0).
bool redAt(const AVFrame *frame, double sx, double sy)
{
    const int x = static_cast<int>(frame->width * sx) / 2, y = static_cast<int>(frame->height * sy) / 2;
    return frame->data[2][y * frame->linesize[2] + x] > 200 && frame->data[1][y * frame->linesize[1] + x] < 130;
}
bool blueAt(const AVFrame *frame, double sx, double sy)
{
    const int x = static_cast<int>(frame->width * sx) / 2, y = static_cast<int>(frame->height * sy) / 2;
    return frame->data[1][y * frame->linesize[1] + x] > 200 && frame->data[2][y * frame->linesize[2] + x] < 140;
}

class OutputPaneTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        windowSize = QSize(960, 540 + OutputVideoViewController::kBottomSpace);
        // The texts as start-up loads them, whatever ran before in this process.
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        MainWindowFixture::SetUp();
        cameras = std::make_unique<test::CameraRig>(settings.manager->settings(), &db.manager());
        service = std::make_unique<MaterialService>(db.manager());
        output::MediaOutputService::Collaborators with;
        auto *rig = cameras.get();
        with.cameras = [rig] { return rig->service->snapshot(); };
        with.encoderVideo = [this](const media::QVFFFrameItem &item) { composed.take(item); };
        with.materials = service.get();
        hub = std::make_unique<output::MediaOutputService>(std::move(with));
        hub->observe(cameras->service.get());

        ScreenServices services;
        services.cameras = cameras->service.get();
        services.output = hub.get();
        services.settings = &settings.manager->settings();
        services.jobs = &settings.manager->jobs();
        services.materials = service.get();
        services.livingBar = [this] { return strip = new live::LivingStatusBar(live::LiveChooserServices{}, states); };
        pane = new OutputVideoViewController(services);
        main->setCentralWidget(pane);
        settleEvents();
    }
    void TearDown() override
    {
        main->setCentralWidget(new QWidget); // the pane goes before its services
        settleEvents();
        hub.reset();
        service.reset();
        cameras.reset();
        MainWindowFixture::TearDown();
    }

    bool masked() const { return pane->maskView()->isVisible(); }
    // The newest composed picture once `done` holds for it.
    media::FrameWithBufferPtr composedUntil(const std::function<bool(const AVFrame *)> &done)
    {
        media::FrameWithBufferPtr frame;
        const bool found = QTest::qWaitFor(
            [&] {
                frame = composed.last();
                return frame && done(frame.get());
            },
            kUiWaitMs);
        return found ? std::move(frame) : nullptr;
    }
    void keepScreenshot(const char *name)
    {
        main->grab().save(QString::fromStdString((pravelo::test::reviewDir() / name).string()));
    }

    pravelo::test::TestDatabase db{"output-pane-screen"};
    test::StudioSettings settings;
    std::unique_ptr<test::CameraRig> cameras;
    std::unique_ptr<MaterialService> service;
    ComposedPictures composed;
    std::unique_ptr<output::MediaOutputService> hub;
    live::LivePushStates states;
    live::LivingStatusBar *strip = nullptr;
    OutputVideoViewController *pane = nullptr;
};

TEST_F(OutputPaneTest, AViewMovedInThePaneLandsThereInTheComposedPicture)
{
    // No camera: the placeholder, with the strip along the bottom under the 16:9 picture.
    EXPECT_TRUE(masked());
    EXPECT_EQ(pane->placeholder()->text(), uikit::localized("camEmptyView"));
    ASSERT_EQ(pane->livingBar(), strip);
    EXPECT_EQ(strip->parentWidget(), pane);
    EXPECT_EQ(strip->geometry(), QRect(0, pane->height() - 50, pane->width(), 50));
    EXPECT_EQ(pane->videoView()->size(), QSize(960, 540));
    auto rtmp = std::make_shared<media::QVLivingInfos>();
    rtmp->type = "RTMP";
    rtmp->setPushing(true);
    strip->showLivingState({rtmp});
    keepScreenshot("output-pane-no-camera.png");

    const auto camera = cameras->connect(QStringLiteral("Cam Blue"), "color=c=blue:s=640x360:r=30");
    ASSERT_TRUE(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !masked(); }, kUiWaitMs)) << "no picture reached the pane";
    EXPECT_GT(pane->videoView()->renderedFrames(), 0);

    // A red small graphic and a text: the graphic in the centred quarter of the composed picture.
    auto graphic = output::QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kSmallGraphics);
    auto &style = dynamic_cast<output::QVStreamMaterialSmallGraphics &>(*graphic).fontSettings();
    style.bgColorHex = QStringLiteral("ff0000");
    style.bgColorAlpha = 1.0;
    style.contentText = QStringLiteral("LIVE");
    style.fontSize = 24;
    ASSERT_EQ(service->addMaterialOverlay(graphic), MaterialService::AddResult::Added);
    auto text = output::QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
    auto &words = dynamic_cast<output::QVStreamMaterialTextFont &>(*text).fontSettings();
    words.contentText = QStringLiteral("Studio A");
    words.bgType = 1;
    words.fontSize = 30;
    ASSERT_EQ(service->addMaterialOverlay(text), MaterialService::AddResult::Added);
    ASSERT_EQ(pane->viewArray().size(), 2u);
    auto *textView = pane->viewArray()[1];
    textView->setFrame(QRectF(600, 380, 240, 135)); // out of the graphic's way
    textView->material->setViewRect(textView->frame(), QRectF(pane->videoView()->rect()), 1280, 720);
    ASSERT_TRUE(composedUntil([](const AVFrame *f) { return redAt(f, 0.5, 0.5) && blueAt(f, 0.05, 0.05); }))
        << "the graphic never reached the middle of the composed picture";

    // The pointer drags it to the top-left corner: the composed picture has it there, the middle
    // shows the camera again, and its row keeps the place bottom-up (540 - 135 = 405).
    auto *view = pane->viewArray()[0];
    ASSERT_EQ(view->material, graphic);
    test::Pointer pointer(view);
    pointer.press(QPointF(20, 20));
    pointer.moveBy(-500, -400);
    pointer.release();
    EXPECT_EQ(view->frame(), QRectF(0, 0, 240, 135));
    const media::FrameWithBufferPtr moved =
        composedUntil([](const AVFrame *f) { return redAt(f, 0.02, 0.02) && blueAt(f, 0.5, 0.5); });
    ASSERT_TRUE(moved) << "the moved graphic never reached the top-left corner of the composed picture";
    EXPECT_TRUE(redAt(moved.get(), 0.24, 0.24));
    EXPECT_TRUE(blueAt(moved.get(), 0.27, 0.27));
    pravelo::test::savePng(moved.get(), pravelo::test::reviewDir() / "output-pane-composed.png");
    EXPECT_EQ(db.sql("SELECT x, y, width, height, super_width, super_height FROM material_table WHERE id = " +
                     std::to_string(graphic->uid()) + ";"),
              "0.0|405.0|240.0|135.0|960.0|540.0\n");

    // On screen (where OpenGL draws): the camera's blue in the picture, the graphic's red over it.
    output::MRMetalView *metal = pane->videoView()->metalView();
    if (metal->isSupported()) {
        QImage shot;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                shot = main->grab().toImage();
                const QPoint videoOrigin = pane->videoView()->mapTo(main.get(), QPoint(0, 0));
                const QColor camera = shot.pixelColor(videoOrigin + QPoint(480, 200));
                const QColor over = shot.pixelColor(videoOrigin + QPoint(10, 10));
                return camera.blue() > 200 && camera.red() < 60 && over.red() > 200 && over.blue() < 60;
            },
            kUiWaitMs));
    }
    keepScreenshot("output-pane-camera-and-overlays.png");

    // The last camera leaves: the placeholder again; the views stay above it.
    cameras->service->deleteDevice(camera);
    settleEvents();
    EXPECT_TRUE(masked());
    EXPECT_TRUE(view->isVisible());
    keepScreenshot("output-pane-camera-gone.png");
}

} // namespace
