/*
 * Checks a crop frame over a picture and two draggable helper widgets by feeding them synthetic
 * mouse events and reading their state back. CropView brings the view into one known geometry, and
 * its drag() plays a press, the moves and a release through send(). Events are delivered before
 * send() returns, so results are compared at once without waiting. Within one test, a further drag
 * on the same view starts from where the previous one left the frame.
 */
#include "uikit/ResizeImageView.h"
#include "support/RectExpect.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace pravelo::uikit;
using pravelo::test::expectRect;

namespace {

// Mouse events at fractional points in the widget; a move carries the held left button.
void send(QWidget *widget, QEvent::Type type, QPointF at)
{
    // By Qt's convention a move names no button as its cause, and a release no longer lists the
    // released button among those held. A widget that looks at either value would misread the drag
    // if these were mixed up.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
void hover(QWidget *widget, QPointF at)
{
    // No button is held, unlike in a move from send(), so this cannot continue a drag.
    // QApplication drops such moves for a widget without mouse tracking, so the cursor test also
    // relies on the view having tracking on.
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The 16:9 frame on a 16:9 picture shown 520 wide.
struct CropView {
    ResizeImageView view;
    CropView()
    {
        // 520 / 292.5 is exactly 16 / 9, so the view has the same shape as the crop frame and the
        // picture.
        view.setFrame(QRectF(0, 0, 520, 292.5));
        view.setCropScale(16.0 / 9.0);
    }
    void drag(QPointF from, QList<QPointF> steps)
    {
        send(&view, QEvent::MouseButtonPress, from);
        for (QPointF step : steps)
            send(&view, QEvent::MouseMove, step);
        // Without steps the release lands on the press point; otherwise it repeats the last step's
        // point and adds no distance.
        send(&view, QEvent::MouseButtonRelease, steps.isEmpty() ? from : steps.last());
    }
};

} // namespace

TEST(ResizeImageView, CropScaleCentresHalfTheWidth)
{
    CropView c;
    // Half of 520 is 260, and 260 * 9 / 16 = 146.25. Centring leaves (520 - 260) / 2 = 130 at the
    // sides and (292.5 - 146.25) / 2 = 73.125 above and below.
    expectRect(c.view.cropRect(), QRectF(130, 73.125, 260, 146.25));
    // The smallest frame is a quarter of the view in each direction, half of the initial frame.
    EXPECT_DOUBLE_EQ(c.view.minSize().width(), 130);
    EXPECT_DOUBLE_EQ(c.view.minSize().height(), 73.125);
    // A scale of zero or less is ignored and leaves the frame as it was.
    for (double ignored : {0.0, -1.0}) {
        c.view.setCropScale(ignored);
        expectRect(c.view.cropRect(), QRectF(130, 73.125, 260, 146.25));
    }
}

TEST(ResizeImageView, HitTestByZone)
{
    CropView c; // frame from (130, 73.125) to (390, 219.375)
    struct Case {
        QPointF at;
        // With the shape limited, edges are no handles and just the corners answer; with a free
        // shape the edges answer too.
        BorderPosition limited;
        BorderPosition free;
    };
    // The accepted corner points lie 4 from their corner on both axes but on different sides of
    // the edges: (134, 215.375) is inside the frame, (386, 223.375) below it. The edge points lie
    // about 2 from their line.
    const Case cases[] = {
        {{126, 69.125}, BorderPosition::TopLeft, BorderPosition::TopLeft},       // 4 from the corner
        {{125, 68.125}, BorderPosition::OutBorder, BorderPosition::OutBorder},   // 5: outside the tolerance
        {{394, 69.125}, BorderPosition::TopRight, BorderPosition::TopRight},
        {{386, 223.375}, BorderPosition::BottomRight, BorderPosition::BottomRight},
        {{134, 215.375}, BorderPosition::BottomLeft, BorderPosition::BottomLeft},
        {{132, 146}, BorderPosition::OutBorder, BorderPosition::Left},
        {{388, 146}, BorderPosition::OutBorder, BorderPosition::Right},
        {{260, 75}, BorderPosition::OutBorder, BorderPosition::Top},
        {{260, 217}, BorderPosition::OutBorder, BorderPosition::Bottom},
        {{132, 280}, BorderPosition::OutBorder, BorderPosition::Left}, // on the edge's line, past its end
        {{260, 146}, BorderPosition::OutBorder, BorderPosition::OutBorder},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.at.x() << "," << k.at.y());
        c.view.setLimitScale(true);
        EXPECT_EQ(c.view.borderPosition(k.at), k.limited);
        c.view.setLimitScale(false);
        EXPECT_EQ(c.view.borderPosition(k.at), k.free);
    }
}

TEST(ResizeImageView, CursorsFollowTheZone)
{
    CropView c;
    // These rows rely on the view starting with a limited shape: a point 2 from the left edge then
    // counts as the inside of the frame and shows the hand for moving.
    const std::pair<QPointF, Qt::CursorShape> cases[] = {
        {{128, 72}, Qt::SizeFDiagCursor}, {{392, 72}, Qt::SizeBDiagCursor}, {{132, 146}, Qt::OpenHandCursor},
        {{260, 146}, Qt::OpenHandCursor}, {{20, 20}, Qt::ArrowCursor},
    };
    for (const auto &[at, shape] : cases) {
        hover(&c.view, at);
        EXPECT_EQ(c.view.cursor().shape(), shape) << at.x() << "," << at.y();
    }
    // With a free shape the same point becomes the handle of the left edge.
    c.view.setLimitScale(false);
    hover(&c.view, {132, 146});
    EXPECT_EQ(c.view.cursor().shape(), Qt::SizeHorCursor);
    hover(&c.view, {260, 75});
    EXPECT_EQ(c.view.cursor().shape(), Qt::SizeVerCursor);
}

TEST(ResizeImageView, CornersScaleWithTheShapeAndRefuseAsAWhole)
{
    const double k = 16.0 / 9.0;
    CropView c;
    // Top-right 20 to the right: the bottom-left corner stays.
    c.drag({392, 75}, {{412, 75}});
    // The width grows by 20 to 280 and the height by 20 * 9 / 16 = 11.25 to 157.5. The bottom
    // stays at 219.375, so the top rises to 61.875.
    expectRect(c.view.cropRect(), QRectF(130, 219.375 - (146.25 + 20 / k), 280, 146.25 + 20 / k));
    EXPECT_FALSE(c.view.isResizing());

    CropView up;
    up.drag({392, 75}, {{392, 40}}); // straight up: corners follow the horizontal movement only
    expectRect(up.view.cropRect(), QRectF(130, 73.125, 260, 146.25));

    // Bottom-right: the top-left corner stays; a step below the smallest size is dropped, and
    // the next step counts from where the pointer then was.
    CropView shrink;
    // The step to 250 would leave a width of 260 - 140 = 120, below the smallest 130. The step to
    // 260 then counts 10 from there and gives 270; counted from the press it would have given 130.
    shrink.drag({390, 219}, {{250, 219}, {260, 219}});
    expectRect(shrink.view.cropRect(), QRectF(130, 73.125, 270, 270 / k));

    // A step that would leave the view is refused whole.
    CropView out;
    // 150 to the left would put the left edge at -20. Resizing does not stop at 0 as moving does;
    // the frame keeps its old size and place.
    out.drag({130, 73}, {{-20, 73}});
    expectRect(out.view.cropRect(), QRectF(130, 73.125, 260, 146.25));
}

TEST(ResizeImageView, MovingStopsFlushAtTheEdges)
{
    CropView c;
    // The right edge stops at 520, so the left one ends at 520 - 260 = 260 with the size
    // unchanged.
    c.drag({132, 146}, {{2000, 146}}); // 2 inside the left edge's middle: a move
    expectRect(c.view.cropRect(), QRectF(260, 73.125, 260, 146.25));
    c.drag({300, 146}, {{-2000, -2000}});
    expectRect(c.view.cropRect(), QRectF(0, 0, 260, 146.25));
    c.drag({10, 260}, {{100, 260}}); // a press outside the frame moves nothing
    expectRect(c.view.cropRect(), QRectF(0, 0, 260, 146.25));
}

TEST(ResizeImageView, CropImageTakesThePictureUnderTheFrame)
{
    CropView c;
    EXPECT_TRUE(c.view.cropImage().isNull());
    QImage picture(1600, 900, QImage::Format_RGB32);
    // The colour encodes the position: red and green hold x and y modulo 256, blue holds both
    // quotients. As y / 256 is at most 3, it never runs into the multiples of 16, so no two pixels
    // are alike and a shifted crop is noticed.
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1600; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    c.view.setImage(picture);
    const QImage cropped = c.view.cropImage();
    // One view unit covers 1600 / 520 picture pixels: 260 becomes 800, 146.25 becomes 450, and the
    // corner (130, 73.125) becomes (400, 225). The last pixel is therefore (400 + 799, 225 + 449).
    ASSERT_EQ(cropped.size(), QSize(800, 450));
    EXPECT_EQ(cropped.pixel(0, 0), picture.pixel(400, 225));
    EXPECT_EQ(cropped.pixel(799, 449), picture.pixel(1199, 674));
}

TEST(DraggableView, StaysInsideItsParentAndReportsCentres)
{
    QWidget parent;
    parent.resize(300, 200);
    DraggableView frame(QRect(100, 50, 60, 40), &parent);
    QList<QString> calls;
    // Both handlers receive centres in the parent's coordinates. The first is the centre at the
    // press, 100 + 30 and 50 + 20, and it stays the same for the whole drag.
    frame.moveBlock = [&](QPointF start, QPointF now) {
        calls.append(QStringLiteral("move %1,%2 %3,%4").arg(start.x()).arg(start.y()).arg(now.x()).arg(now.y()));
    };
    frame.endBlock = [&](QPointF start, QPointF now) {
        calls.append(QStringLiteral("end %1,%2 %3,%4").arg(start.x()).arg(start.y()).arg(now.x()).arg(now.y()));
    };
    // The pointer in the parent; events reach the frame in its own, moving coordinates.
    const auto at = [&](QPointF pointer) { return pointer - QPointF(frame.pos()); };
    // at() reads the frame's position when it is called, so each point has to be converted right
    // before its event; converted ahead, it would be off by however far the frame has moved since.
    send(&frame, QEvent::MouseButtonPress, at({110, 60}));
    send(&frame, QEvent::MouseMove, at({130, 70}));
    EXPECT_EQ(frame.geometry(), QRect(120, 60, 60, 40));
    send(&frame, QEvent::MouseMove, at({-500, -500}));
    EXPECT_EQ(frame.pos(), QPoint(0, 0));
    // The frame stops at 300 - 60 = 240 and 200 - 40 = 160, where its far corner meets the
    // parent's.
    send(&frame, QEvent::MouseMove, at({900, 900}));
    EXPECT_EQ(frame.geometry(), QRect(240, 160, 60, 40));
    send(&frame, QEvent::MouseButtonRelease, at({900, 900}));
    // The release reports a move, here to an unchanged place, before it reports the end. That is
    // why the last move appears twice.
    EXPECT_EQ(calls, (QList<QString>{QStringLiteral("move 130,70 150,80"), QStringLiteral("move 130,70 30,20"),
                                     QStringLiteral("move 130,70 270,180"), QStringLiteral("move 130,70 270,180"),
                                     QStringLiteral("end 130,70 270,180")}));
}

TEST(DraggableLineView, DrawsADashedLineOrNothing)
{
    DraggableLineView line;
    line.resize(100, 10);
    line.startPoint = QPointF(0, 5);
    line.endPoint = QPointF(100, 5);
    // DrawChildren alone leaves out the window background, so the black fill stays wherever the
    // line paints nothing. Pixel row 5 is the one the line runs along.
    const auto whiteAlongTheLine = [&] {
        QImage picture(line.size(), QImage::Format_ARGB32);
        picture.fill(Qt::black);
        line.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        int white = 0;
        for (int x = 0; x < 100; ++x)
            white += qRed(picture.pixel(x, 5)) > 200 ? 1 : 0;
        return white;
    };
    // isClear starts out set, and nothing is drawn until it is switched off.
    EXPECT_EQ(whiteAlongTheLine(), 0);
    line.isClear = false;
    const int white = whiteAlongTheLine();
    // 5 on, 2 off: about five sevenths of the length.
    EXPECT_GT(white, 60);
    EXPECT_LT(white, 80);
}
