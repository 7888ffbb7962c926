// The crop and zoom overlay with the real output hub: the known answers of the crop rectangles
// (whole picture, a 2x zoom, a drag into the corner, a face just inside and just outside the
// follow distance, a new zoom during a glide, a new face while the crop follows one), the crop
// of an overlay that was never shown, the marker for a face not found, and the conversion's
// guards.

#include "support/PreviewRig.h"
#include "screen/VideoTransitionView.h"
#include "uikit/L10n.h"
#include "uikit/ResizeImageView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace pravelo;
using namespace pravelo::screen;

namespace {

struct OverlayHost : VideoTransitionViewDelegate {
    output::MediaOutputService *hub = nullptr;
    output::MediaOutputService *outputService() const override { return hub; }
};

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = test::makeHub(nullptr);
        host.hub = hub.get();
        overlay = std::make_unique<VideoTransitionView>();
        overlay->resize(640, 360);
        overlay->resolution = QSize(1280, 720);
        overlay->globalMgr = &settings.manager->settings();
        overlay->delegate = &host;
        overlay->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        sent = std::make_unique<QSignalSpy>(overlay.get(), &VideoTransitionView::cropRectSent);
    }
    void TearDown() override { overlay.reset(); }

    void waitForGlide() { ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->isGliding(); }, test::kUiWaitMs)); }
    QRectF last() const { return sent->last().at(0).toRectF(); }

    // Presses, drags and releases the zoom window by `by` points (one move).
    void drag(QPointF by)
    {
        auto *window = overlay->draggableView();
        const QPointF at = QRectF(window->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(window, &press);
        QMouseEvent move(QEvent::MouseMove, at + by, window->mapToGlobal(at + by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(window, &release);
    }

    test::StudioSettings settings;
    std::unique_ptr<output::MediaOutputService> hub;
    OverlayHost host;
    std::unique_ptr<VideoTransitionView> overlay;
    std::unique_ptr<QSignalSpy> sent;
};

TEST_F(OverlayTest, ZoomGlidesTheCropOverZoomTimeInOneHundredAndOneRectangles)
{
    struct Case {
        double ratio;
        QRectF end;
    };
    for (const Case &c : {Case{1.0, {0, 0, 1280, 720}}, Case{2.0, {320, 180, 640, 360}}, Case{1.0, {0, 0, 1280, 720}}}) {
        sent->clear();
        overlay->zoom(c.ratio);
        waitForGlide();
        EXPECT_EQ(sent->count(), 101) << c.ratio;
        EXPECT_EQ(last(), c.end) << c.ratio;
        EXPECT_EQ(hub->cropRect(), c.end) << c.ratio;
        EXPECT_EQ(overlay->zoomFrame(), QRectF(c.end.x() / 2, c.end.y() / 2, c.end.width() / 2, c.end.height() / 2));
    }
    // Every rectangle of a glide stays inside the picture with the shape of the overlay.
    overlay->zoom(3.0);
    waitForGlide();
    for (const auto &args : *sent) {
        const QRectF r = args.at(0).toRectF();
        EXPECT_TRUE(QRectF(0, 0, 1280, 720).contains(r)) << r.x() << "," << r.y();
    }
    // A time of 0 gives one rectangle at once.
    settings.manager->settings().setZoomTime(0);
    sent->clear();
    overlay->zoom(2.0);
    EXPECT_FALSE(overlay->isGliding());
    ASSERT_EQ(sent->count(), 1);
    EXPECT_EQ(last(), QRectF(320, 180, 640, 360));
}

TEST_F(OverlayTest, DraggingIntoTheCornerEndsTheCropAtThePicturesEdge)
{
    // Before a zoom the window covers the picture and a drag sends nothing.
    drag({-100, -100});
    EXPECT_EQ(sent->count(), 0);

    overlay->zoom(2.0);
    waitForGlide();
    sent->clear();
    drag({-400, -400});
    EXPECT_EQ(overlay->draggableView()->pos(), QPoint(0, 0)); // stopped at the overlay's edges
    waitForGlide();
    EXPECT_EQ(sent->count(), 51); // zoomMoveTime 0.5 s
    EXPECT_EQ(last(), QRectF(0, 0, 640, 360));
    EXPECT_EQ(hub->cropRect(), QRectF(0, 0, 640, 360));

    // Released where it was: still one glide from a frame one point narrower.
    sent->clear();
    drag({0, 0});
    waitForGlide();
    EXPECT_EQ(sent->count(), 51);
    EXPECT_EQ(sent->first().at(0).toRectF(), QRectF(0, 0, 638, 360));
    EXPECT_EQ(last(), QRectF(0, 0, 640, 360));
}

TEST_F(OverlayTest, AFaceMovesTheWindowFromThirtyPointsAway)
{
    overlay->zoom(2.0);
    waitForGlide();
    sent->clear();
    // The window's centre is (320, 180) in points; a 1280-wide picture has 2 pixels a point.
    const auto faceAt = [](double dx) { return QRectF(2 * (320 + dx) - 20, 360 - 20, 40, 40); };
    overlay->setCropCVRect(faceAt(29), 1280, 720);
    EXPECT_EQ(sent->count(), 0);
    EXPECT_EQ(overlay->zoomFrame().center(), QPointF(320, 180));

    overlay->setCropCVRect(faceAt(30), 1280, 720);
    EXPECT_EQ(overlay->zoomFrame().center(), QPointF(350, 180));
    waitForGlide();
    EXPECT_GT(sent->count(), 2); // followed, not jumped to
    EXPECT_EQ(last(), QRectF(380, 180, 640, 360));

    // A face at the picture's corner: the window is pulled back inside.
    overlay->setCropCVRect(QRectF(1240, 680, 40, 40), 1280, 720);
    EXPECT_EQ(overlay->zoomFrame(), QRectF(320, 180, 320, 180));
    waitForGlide();
    EXPECT_EQ(last(), QRectF(640, 360, 640, 360));

    // A face of a picture without size moves nothing.
    sent->clear();
    overlay->setCropCVRect(QRectF(0, 0, 40, 40), 0, 0);
    overlay->setCropCVRect(QRectF(std::nan(""), 0, 40, 40), 1280, 720);
    EXPECT_EQ(sent->count(), 0);
}

TEST_F(OverlayTest, ANewZoomDuringAGlideStopsTheOldRectangles)
{
    overlay->zoom(2.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent->count() >= 20; }, test::kUiWaitMs));
    ASSERT_TRUE(overlay->isGliding());
    const int before = sent->count();
    overlay->zoom(3.0);
    waitForGlide();
    EXPECT_EQ(sent->count(), before + 101);
    const QRectF third(1280.0 / 3, 240, 1280.0 / 3, 240);
    EXPECT_NEAR(last().x(), third.x(), 1e-9);
    EXPECT_NEAR(last().width(), third.width(), 1e-9);
    EXPECT_NEAR(last().y(), 240, 1e-9);
    // The second glide starts where the first one stood, never back at its own start.
    EXPECT_EQ(sent->at(before).at(0).toRectF(), sent->at(before - 1).at(0).toRectF());
}

TEST_F(OverlayTest, ANewFaceDuringAFollowBendsItWithoutAJump)
{
    overlay->zoom(2.0);
    waitForGlide();
    // Window centre (in video pixels) -> a face there.
    const auto faceAt = [](double windowX) { return QRectF(windowX + 320 - 20, 340, 40, 40); };
    const auto xs = [&](int from) {
        std::vector<double> out;
        for (int i = from; i < sent->count(); ++i)
            out.push_back(sent->at(i).at(0).toRectF().x());
        return out;
    };
    // On its way from 320 to 640; past 400, a face whose window is 320 pixels back from there.
    sent->clear();
    overlay->setCropCVRect(faceAt(640), 1280, 720);
    ASSERT_TRUE(QTest::qWaitFor([&] { return last().x() > 400; }, test::kUiWaitMs));
    ASSERT_TRUE(overlay->isGliding());
    const double turn = last().x();
    const int before = sent->count();
    overlay->setCropCVRect(faceAt(turn - 320), 1280, 720);
    waitForGlide();
    // It goes on from where it stood, back all the way, and ends on the new window.
    const std::vector<double> x = xs(before);
    ASSERT_FALSE(x.empty());
    EXPECT_LT(std::abs(x.front() - turn), 40);
    EXPECT_TRUE(std::is_sorted(x.rbegin(), x.rend()));
    EXPECT_NEAR(x.back(), turn - 320, 1e-6);
    EXPECT_EQ(overlay->zoomWindow(), QRectF(turn - 320, 180, 640, 360));
}

TEST(OverlayUnshown, AZoomBeforeThePaneIsShownKeepsTheVideosShape)
{
    // As in the studio while the edit tab shows: the overlay lies in a pane that was never shown
    // and keeps the default size of a child widget.
    test::StudioSettings settings;
    settings.manager->settings().setZoomTime(0);
    settings.manager->settings().setZoomMoveTime(0);
    auto hub = test::makeHub(nullptr);
    OverlayHost host;
    host.hub = hub.get();
    QWidget pane;
    auto *overlay = new VideoTransitionView(&pane);
    overlay->resolution = QSize(1920, 1080);
    overlay->globalMgr = &settings.manager->settings();
    overlay->delegate = &host;
    ASSERT_FALSE(overlay->isVisible());
    ASSERT_NE(double(overlay->width()) / overlay->height(), 16.0 / 9.0);

    QSignalSpy sent(overlay, &VideoTransitionView::cropRectSent);
    overlay->zoom(2.0);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.last().at(0).toRectF(), QRectF(480, 270, 960, 540));
    EXPECT_EQ(hub->cropRect(), QRectF(480, 270, 960, 540));
    // A face 40 pixels off the window's centre is within the follow distance at the reference
    // scale (30 points of a 640-point overlay are 90 of these pixels); 200 pixels off is not.
    overlay->setCropCVRect(QRectF(960 + 40 - 30, 540 - 30, 60, 60), 1920, 1080);
    EXPECT_EQ(sent.count(), 1);
    overlay->setCropCVRect(QRectF(960 + 200 - 30, 540 - 30, 60, 60), 1920, 1080);
    ASSERT_GT(sent.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->isGliding(); }, test::kUiWaitMs));
    const QRectF moved = sent.last().at(0).toRectF();
    EXPECT_EQ(moved.size(), QSizeF(960, 540));
    EXPECT_EQ(moved.center(), QPointF(1160, 540));

    // Shown at last, the pane draws the same window at its own scale.
    pane.resize(960, 540);
    overlay->setGeometry(pane.rect());
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_EQ(overlay->zoomFrame(), QRectF(340, 135, 480, 270));
    overlay->zoom(2.0);
    EXPECT_EQ(sent.last().at(0).toRectF(), QRectF(480, 270, 960, 540));
}

TEST_F(OverlayTest, TheMarkerSaysWhenFollowingFindsNobody)
{
    EXPECT_FALSE(overlay->faceMissingShown());
    overlay->setFaceMissing(true);
    EXPECT_TRUE(overlay->faceMissingShown());
    auto *marker = overlay->draggableView()->findChild<QLabel *>(QStringLiteral("faceNotFoundMarker"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->text(), uikit::L10n::faceNotFound.text());
    EXPECT_TRUE(QRect(QPoint(0, 0), overlay->draggableView()->size()).contains(marker->geometry()));
    // It keeps to the window's corner when the window shrinks.
    overlay->zoom(3.0);
    waitForGlide();
    EXPECT_TRUE(QRect(QPoint(0, 0), overlay->draggableView()->size()).contains(marker->geometry()));
    overlay->setFaceMissing(false);
    EXPECT_FALSE(overlay->faceMissingShown());
}

TEST(OverlayConversion, ScalesClampsAndRefusesWhatCannotBeSent)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        QRectF rect;
        QSizeF overlay;
        QSize video;
        std::optional<QRectF> expected;
    };
    const std::vector<Case> cases = {
        {"whole", {0, 0, 640, 360}, {640, 360}, {1280, 720}, QRectF(0, 0, 1280, 720)},
        {"left of the picture", {-50, 10, 320, 180}, {640, 360}, {1280, 720}, QRectF(0, 20, 640, 360)},
        {"past the bottom right", {500, 300, 320, 180}, {640, 360}, {1280, 720}, QRectF(640, 360, 640, 360)},
        {"larger than the picture", {-10, -10, 700, 400}, {640, 360}, {1280, 720}, QRectF(0, 0, 1280, 720)},
        {"overlay without width", {0, 0, 10, 10}, {0, 360}, {1280, 720}, std::nullopt},
        {"overlay without height", {0, 0, 10, 10}, {640, 0}, {1280, 720}, std::nullopt},
        {"video without size", {0, 0, 10, 10}, {640, 360}, {0, 0}, std::nullopt},
        {"infinite origin", {inf, 0, 10, 10}, {640, 360}, {1280, 720}, std::nullopt},
        {"no number", {0, std::nan(""), 10, 10}, {640, 360}, {1280, 720}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoTransitionView::videoRect(c.rect, c.overlay, c.video), c.expected) << c.what;
}

} // namespace
