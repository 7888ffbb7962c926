// The display views' geometry as tables: corner zones, drag and resize steps with their refusals,
// keeping a frame inside the pane, and following the pane's size. Frames are top-left; the known
// answers given with the origin at the bottom left are flipped inside the pane to compare.

#include "assist/MaterialDisplayGeometry.h"
#include "support/RectExpect.h"
#include "output/material/MaterialGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pravelo::assist;
namespace geometry = pravelo::assist::MaterialDisplayGeometry;
using pravelo::output::flipStoredRect;
using pravelo::test::expectRect;

namespace {

const QRectF kPane(0, 0, 640, 360);
// The view (100, 50, 160, 90) with the origin at the bottom left of the pane.
const QRectF kView = flipStoredRect(QRectF(100, 50, 160, 90), 360);

} // namespace

TEST(MaterialDisplayGeometry, CornerZonesAreStrictFiveByFiveSquares)
{
    struct Case {
        QPointF bottomLeftOrigin; // the point measured from the view's bottom-left corner
        QSizeF view;
        CornerBorderPosition expected;
    };
    const Case cases[] = {
        {{4.9, 4.9}, {160, 90}, CornerBorderPosition::bottomLeft},
        {{5.0, 4.9}, {160, 90}, CornerBorderPosition::none},
        {{4.9, 5.0}, {160, 90}, CornerBorderPosition::none},
        {{155.1, 0}, {160, 90}, CornerBorderPosition::bottomRight},
        {{0, 85.1}, {160, 90}, CornerBorderPosition::topLeft},
        {{159, 89}, {160, 90}, CornerBorderPosition::topRight},
        {{80, 45}, {160, 90}, CornerBorderPosition::none},
        // Zones overlap in a tiny view: the order decides.
        {{7, 1}, {8, 8}, CornerBorderPosition::bottomRight},
        {{1, 4}, {8, 8}, CornerBorderPosition::bottomLeft}, // also in the top-left zone
        {{1, 7}, {8, 8}, CornerBorderPosition::topLeft},
    };
    for (const Case &c : cases) {
        const QPointF topLeftOrigin(c.bottomLeftOrigin.x(), c.view.height() - c.bottomLeftOrigin.y());
        EXPECT_EQ(geometry::cornerPosition(topLeftOrigin, c.view), c.expected)
            << c.bottomLeftOrigin.x() << "," << c.bottomLeftOrigin.y();
    }
}

TEST(MaterialDisplayGeometry, DragMovesOrResizesKeepingTheShape)
{
    using C = CornerBorderPosition;
    struct Case {
        const char *what;
        C corner;
        double dx, dy;
        QRectF bottomLeftExpected; // origin at the pane's bottom left
    };
    const Case cases[] = {
        {"move", C::none, 12, -7, {112, 57, 160, 90}},
        // The top edge stays at 140 and the shape at 16:9.
        {"bottom-right wider", C::bottomRight, 10, 0, {100, 44.375, 170, 95.625}},
        {"bottom-left wider", C::bottomLeft, -16, 0, {84, 41, 176, 99}},
        {"top-right wider", C::topRight, 16, 0, {100, 50, 176, 99}},
        {"top-left wider", C::topLeft, -16, 0, {84, 50, 176, 99}},
        // Refused: the width would reach the whole pane, or fall below a quarter of it.
        {"full width", C::bottomRight, 480, 0, {100, 50, 160, 90}},
        {"below a quarter", C::topLeft, 1, 0, {100, 50, 160, 90}},
        // Refused: the pointer's own height below a quarter of the pane.
        {"pointer height", C::bottomRight, 10, -1, {100, 50, 160, 90}},
        // Refused: a moving edge would leave the pane.
        {"left edge out", C::topLeft, -101, 0, {100, 50, 160, 90}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectRect(geometry::dragged(kView, c.corner, c.dx, c.dy, kPane), flipStoredRect(c.bottomLeftExpected, 360));
    }
}

TEST(MaterialDisplayGeometry, ResizeIsRefusedWhenTheFrameMadeWouldOutgrowThePane)
{
    // A tall view at the top: widening by 40 moves the pointer by nothing vertically, but the
    // shape makes the frame 360 high, the whole pane.
    const QRectF tall(100, 0, 200, 300);
    EXPECT_EQ(geometry::dragged(tall, CornerBorderPosition::bottomRight, 40, 0, kPane), tall);
    expectRect(geometry::dragged(tall, CornerBorderPosition::bottomRight, 30, 0, kPane), QRectF(100, 0, 230, 345));
    // Without a height (or width) there is no shape: nothing is resized, and no number is made
    // from a division by zero.
    for (const QRectF &flat : {QRectF(10, 10, 200, 0), QRectF(10, 10, 0, 100)})
        EXPECT_EQ(geometry::dragged(flat, CornerBorderPosition::bottomRight, 5, 5, kPane), flat);
    // A pane with no size refuses every resize.
    EXPECT_EQ(geometry::dragged(kView, CornerBorderPosition::bottomRight, 10, 0, QRectF()), kView);
}

TEST(MaterialDisplayGeometry, KeptInsideEndsFlushWithTheEdgePassed)
{
    struct Case {
        QRectF frame, expected;
    };
    const Case cases[] = {
        {{-30, 100, 160, 90}, {0, 100, 160, 90}},
        {{500, 100, 160, 90}, {480, 100, 160, 90}},
        {{100, -5, 160, 90}, {100, 0, 160, 90}},
        {{100, 300, 160, 90}, {100, 270, 160, 90}},
        // Larger than the pane: flush right and top.
        {{-10, -10, 700, 400}, {-60, 0, 700, 400}},
    };
    for (const Case &c : cases)
        expectRect(geometry::keptInside(c.frame, kPane), c.expected);
}

TEST(MaterialDisplayGeometry, FrameFollowsThePaneByTheWidthRatio)
{
    const auto grown = geometry::rescaled(kView, 640, 960);
    ASSERT_TRUE(grown);
    // In the 960 x 540 pane, with the origin at the bottom left: (150, 75, 240, 135).
    expectRect(*grown, flipStoredRect(QRectF(150, 75, 240, 135), 540));
    for (const double oldWidth : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(geometry::rescaled(kView, oldWidth, 960)) << oldWidth;
    EXPECT_FALSE(geometry::rescaled(kView, 640, std::numeric_limits<double>::infinity()));
}
