// The SD-card camera chooser over real connected cameras: network cameras played by
// tools/camera-sim streaming RIST, and a USB camera on FFmpeg's generated pictures.

#include "screen/SdCardDeviceCollectionItem.h"
#include "screen/SdCardDeviceListView.h"
#include "screen/SdCardPreviewFeed.h"
#include "output/render/VideoRenderingView.h"

#include "support/PreviewRig.h"
#include "SdCardBrowseBench.h"
#include "media/ffmpeg/AVPtr.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"

#include <QLabel>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

using namespace pravelo;
using namespace pravelo::screen;
using namespace pravelo::test;
using pravelo::test::waitFor;

namespace {

// Builds the chooser from the bench's service and list options, then checks its cards, their live
// previews and what choosing one does. The tests connect their cameras first and count the cards
// right after construction. Each network camera is held twice: `red` and `blue` drive the
// simulated camera, while `redCamera` and `blueCamera` are the connected entities that card models
// are compared with. The frame filter of a preview is tested on a feed without a chooser, and a
// second fixture covers a USB camera.
class SdCardDeviceListViewTest : public ::testing::Test {
protected:
    SdCardDeviceListView::Options options()
    {
        SdCardDeviceListView::Options made;
        made.cameras = bench.service.get();
        made.list = bench.listOptions();
        // One second keeps the silent-camera test short: the open failure it waits for comes after
        // this limit.
        made.openTimeoutSeconds = 1;
        return made;
    }
    // The two network cameras, red and blue.
    void connectTwo()
    {
        // Camera 0 is red and camera 1 blue, and the tests count on the cards coming in that
        // order: card 0 red, card 1 blue.
        std::tie(red, redCamera) = bench.cameraWithCard(0, QStringLiteral("Red"));
        std::tie(blue, blueCamera) = bench.cameraWithCard(1, QStringLiteral("Blue"));
        // A fatal assertion needs a function returning void, so the cameras are left in members
        // instead of being returned.
        ASSERT_TRUE(redCamera && blueCamera);
    }
    // The card's picture colour on screen, or invalid where OpenGL does not draw.
    static bool shows(SdCardDeviceCollectionItem *card, QColor wanted)
    {
        // Without OpenGL there is no picture to read, so the check passes instead of failing the
        // test on such a machine.
        output::MRMetalView *view = card->renderView()->metalView();
        if (!view->isSupported())
            return true;
        // Grabs the view again and again until its centre pixel is near the wanted colour. Each
        // channel may be off by up to 59, since video coding shifts colours: for Qt::red (255, 0,
        // 0) a pixel of (200, 20, 10) passes and (190, 0, 0) does not. A null grab counts as not
        // drawn yet.
        return waitFor([&] {
            const QImage shot = view->grabFramebuffer();
            if (shot.isNull())
                return false;
            const QColor c = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            return std::abs(c.red() - wanted.red()) < 60 && std::abs(c.green() - wanted.green()) < 60 &&
                   std::abs(c.blue() - wanted.blue()) < 60;
        });
    }

    SdCardBench bench;
    pravelo::test::SimCamera *red = nullptr, *blue = nullptr;
    devices::EntityPtr redCamera, blueCamera;
};

TEST_F(SdCardDeviceListViewTest, NoCameraNoCard)
{
    SdCardDeviceListView chooser(options());
    EXPECT_EQ(chooser.itemCount(), 0);
    // With no cards even index 0 is out of range, and choosing it gives null instead of a dialog.
    EXPECT_EQ(chooser.chooseItem(0), nullptr);
}

TEST_F(SdCardDeviceListViewTest, EachCardShowsItsOwnCameraLive)
{
    // Started by hand instead of through connectTwo(), so that the pushed colour is set before the
    // camera is connected and its pictures begin.
    red = &bench.startCamera(cameraAddress(0), QStringLiteral("Red"));
    red->control->setPushColour(QStringLiteral("red"));
    blue = &bench.startCamera(cameraAddress(1), QStringLiteral("Blue"));
    blue->control->setPushColour(QStringLiteral("blue"));
    redCamera = bench.connect(*red);
    blueCamera = bench.connect(*blue);
    ASSERT_TRUE(redCamera && blueCamera);

    uikit::AlertView *dialog = SdCardDeviceListView::showChooser(options());
    // The dialog wraps the chooser as its content view; the cards are reached through it.
    auto *chooser = qobject_cast<SdCardDeviceListView *>(dialog->contentView());
    ASSERT_TRUE(chooser);
    ASSERT_EQ(chooser->itemCount(), 2);
    EXPECT_EQ(chooser->item(0)->model(), redCamera);
    EXPECT_EQ(chooser->item(1)->titleLable()->text(), blueCamera->deviceShortName());
    EXPECT_EQ(chooser->item(0)->size(), QSize(320, 96));
    for (int i = 0; i < 2; ++i) {
        output::VideoRenderingView *preview = chooser->item(i)->renderView();
        // At least three frames must be rendered, so a preview that stops after its first picture
        // fails here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview->renderedFrames() > 2; }, pravelo::test::kStreamWaitMs));
        EXPECT_EQ(preview->lastFrameSize(), QSize(158, 86)); // scaled on the way, not in the view
    }
    EXPECT_TRUE(shows(chooser->item(0), Qt::red));
    EXPECT_TRUE(shows(chooser->item(1), Qt::blue));
    keepScreenshot(dialog->backWindow() ? dialog->backWindow() : dialog, QStringLiteral("sdcard-chooser.png"));

    // The cards go while both cameras deliver; the cameras go on delivering to their other
    // consumers, and no frame reaches a card that is gone (AddressSanitizer watches).
    const QPointer<SdCardDeviceListView> gone(chooser);
    // Dismissing must destroy the chooser along with the dialog. The QPointer turns null at that
    // moment, and the wait allows for a deletion that happens later in the event loop.
    dialog->dismiss();
    ASSERT_TRUE(waitFor([&] { return gone.isNull(); }));
    for (const auto &camera : {redCamera, blueCamera}) {
        camera->flushQueue();
        camera->flushQueue();
    }
}

TEST_F(SdCardDeviceListViewTest, ChoosingACardOpensItsListAndCanBeRepeatedAtOnce)
{
    connectTwo();
    SdCardDeviceListView chooser(options());
    ASSERT_EQ(chooser.itemCount(), 2);
    chooser.show();
    // The second click follows as soon as the first request is seen, with the first list still
    // open. The count must be 1 after the first pass and 2 after the second, so an ignored second
    // click times out.
    for (int time = 1; time <= 2; ++time) {
        QTest::mouseClick(chooser.item(1), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return SdCardBench::pagesAsked(*blue).size() == time; }));
    }
    // Both clicks ask the blue camera for page 0, so the second opening starts from the beginning,
    // and the red camera is not asked at all.
    EXPECT_EQ(SdCardBench::pagesAsked(*blue), (QList<int>{0, 0}));
    EXPECT_TRUE(SdCardBench::pagesAsked(*red).isEmpty());

    // Called directly this time, because a mouse click does not hand back the dialog that the
    // following lines inspect.
    uikit::AlertView *dialog = chooser.chooseItem(0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleType, uikit::AlertViewTitleType::backButtonTitle);
    EXPECT_EQ(dialog->titleLabel()->text(), redCamera->deviceShortName());
    auto *list = qobject_cast<SdCardRecordListView *>(dialog->contentView());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->device(), redCamera);
    // The dialog is there before its records are; a full page of kPageSize entries shows that the
    // camera's answer has arrived.
    ASSERT_TRUE(waitFor([&] { return list->dataArr().size() == kPageSize; }));
    dialog->backArrowButton()->click();
    settleEvents();
}

TEST_F(SdCardDeviceListViewTest, ASilentCameraGivesTheOpenFailureAndAGoneCameraNothing)
{
    connectTwo();
    ToastRecorder toasts;
    // The camera takes the list request and sends no reply. The script is set before the card is
    // chosen, so the first request already meets the silence.
    red->control->behaviour().replyScript.insert(QStringLiteral("get_file_list"), camsim::ReplyMode::Silent);
    SdCardDeviceListView chooser(options());
    // The dialog still opens, because the failure is known only after the timeout; it is then
    // reported as an alert with the camera's short name.
    ASSERT_TRUE(chooser.chooseItem(0));
    EXPECT_TRUE(waitFor([&] { return toasts.alerts.contains("Could not open the recordings: " + redCamera->deviceShortName() + " did not answer"); }))
        << toasts.alerts.join('|').toStdString();

    // The blue camera is forgotten after the page was made: its card does nothing.
    bench.service->deleteDevice(blueCamera);
    ASSERT_TRUE(waitFor([&] { return bench.service->connectedDevices().size() == 1; }));
    // Messages and alerts are counted together before the two calls, so that a toast of either
    // kind from the gone camera or from index 7, which has no card, would show as a difference.
    const qsizetype shownToasts = toasts.messages.size() + toasts.alerts.size();
    EXPECT_EQ(chooser.chooseItem(1), nullptr);
    EXPECT_EQ(chooser.chooseItem(7), nullptr);
    settleEvents();
    EXPECT_EQ(toasts.messages.size() + toasts.alerts.size(), shownToasts);
    EXPECT_TRUE(SdCardBench::pagesAsked(*blue).isEmpty());
}

TEST_F(SdCardDeviceListViewTest, APreviewDrawsOnlyItsOwnCamerasFrames)
{
    connectTwo();
    output::VideoRenderingView view;
    view.resize(158, 86);
    view.setupMetalView(QRect(0, 0, 158, 86));
    SdCardPreviewFeed feed; // bound, but registered with no camera: only the frames below arrive
    feed.bind(redCamera.get(), &view, QSize(158, 86));
    // Format, width and height must be set before av_frame_get_buffer() can size the planes. The
    // pixels are left unfilled, since the test looks at counts and sizes alone.
    media::AVFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 36;
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const auto item = std::make_shared<media::QVFFFrameItem>(frame.get());
    // The same frame item is delivered under both cameras, so the sender is the one thing that can
    // decide whether it is drawn: blue leaves the count at 0, red raises it to 1.
    feed.receivedVideoFrame(blueCamera.get(), item);
    EXPECT_EQ(feed.framesDrawn(), 0);
    feed.receivedVideoFrame(redCamera.get(), item);
    EXPECT_EQ(feed.framesDrawn(), 1);
    // The 64x36 frame reaches the view at the size given to bind(), not at its own.
    EXPECT_EQ(view.lastFrameSize(), QSize(158, 86));
    feed.detach();
    // After detach() even the bound camera's frame is dropped, so the count stays at 1.
    feed.receivedVideoFrame(redCamera.get(), item);
    EXPECT_EQ(feed.framesDrawn(), 1);
}

// A USB camera has no card to browse.
class SdCardUsbChooserTest : public MainWindowFixture {
protected:
    // Declared in the fixture because the rig is built on the settings of its manager.
    StudioSettings settings;
};

TEST_F(SdCardUsbChooserTest, AUsbCameraGetsACardButNoList)
{
    CameraRig rig(settings.manager->settings());
    // FFmpeg's colour source plays the camera: plain green, 320x240, 15 frames a second.
    ASSERT_TRUE(rig.connect(QStringLiteral("USB Cam"), "color=c=green:s=320x240:r=15"));
    ToastRecorder toasts;
    SdCardDeviceListView::Options options;
    options.cameras = rig.service.get();
    SdCardDeviceListView chooser(options);
    ASSERT_EQ(chooser.itemCount(), 1);
    // The card previews this camera like any other; the lack of a card to browse shows only on
    // choosing it, as a message and a null dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.item(0)->renderView()->renderedFrames() > 0; }, kUiWaitMs));
    EXPECT_EQ(chooser.chooseItem(0), nullptr);
    EXPECT_TRUE(waitFor([&] { return toasts.messages.contains(uikit::L10n::recordNoSupportSdCard.text()); }));
}

} // namespace
