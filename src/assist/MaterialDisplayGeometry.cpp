#include "assist/MaterialDisplayGeometry.h"

#include <cmath>

namespace pravelo::assist::MaterialDisplayGeometry {

namespace {

// At least a quarter of the pane's extent and strictly below all of it.
bool withinLimits(double value, double paneExtent) { return value >= 0.25 * paneExtent && value < paneExtent; }

// Tolerance for edges that land exactly on the pane's edge after a division by the aspect.
constexpr double kEdgeSlack = 1e-9;

bool inside(const QRectF &frame, const QRectF &pane)
{
    return frame.left() >= pane.left() - kEdgeSlack && frame.top() >= pane.top() - kEdgeSlack &&
           frame.right() <= pane.right() + kEdgeSlack && frame.bottom() <= pane.bottom() + kEdgeSlack;
}

} // namespace

CornerBorderPosition cornerPosition(QPointF point, QSizeF viewSize)
{
    const double a = kResizableArea;
    const double x = point.x();
    const double w = viewSize.width(), h = viewSize.height();
    const double fromBottom = h - point.y(); // the distance from the bottom edge
    const double fromTop = point.y();
    if (x < a && fromBottom < a)
        return CornerBorderPosition::bottomLeft;
    if (w - x < a && fromBottom < a)
        return CornerBorderPosition::bottomRight;
    if (x < a && fromTop < a)
        return CornerBorderPosition::topLeft;
    if (fromTop < a && w - x < a)
        return CornerBorderPosition::topRight;
    return CornerBorderPosition::none;
}

QRectF dragged(const QRectF &frame, CornerBorderPosition corner, double dx, double dy, const QRectF &pane)
{
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    if (corner == CornerBorderPosition::none)
        return QRectF(x + dx, y + dy, w, h);
    // Without both sides there is no shape to keep; dividing by it would make no number.
    if (!(w > 0) || !(h > 0) || !std::isfinite(dx) || !std::isfinite(dy))
        return frame;
    const double aspect = w / h;
    const bool left = corner == CornerBorderPosition::topLeft || corner == CornerBorderPosition::bottomLeft;
    const bool top = corner == CornerBorderPosition::topLeft || corner == CornerBorderPosition::topRight;
    const double newWidth = left ? w - dx : w + dx;
    // The pointer's own vertical movement, as the corner under it would follow it.
    const double pointerHeight = top ? h - dy : h + dy;
    const double newHeight = newWidth / aspect;
    // The frame made must also stay below the pane's height: a frame narrower than the pane could
    // otherwise outgrow it while the pointer's movement still looks small.
    if (!withinLimits(newWidth, pane.width()) || !withinLimits(pointerHeight, pane.height()) ||
        !(newHeight < pane.height()))
        return frame;
    // The pointer's edges, then the frame actually made: the corner opposite the pointer stays.
    const bool pointerInside = (left ? x + dx >= pane.left() : x + w + dx <= pane.right()) &&
                               (top ? y + dy >= pane.top() : y + h + dy <= pane.bottom());
    const QRectF result(left ? x + dx : x, top ? y + h - newHeight : y, newWidth, newHeight);
    if (!pointerInside || !inside(result, pane))
        return frame;
    return result;
}

QRectF keptInside(const QRectF &frame, const QRectF &pane)
{
    QRectF r = frame;
    if (r.left() < pane.left())
        r.moveLeft(pane.left());
    if (r.bottom() > pane.bottom())
        r.moveBottom(pane.bottom());
    if (r.right() > pane.right())
        r.moveRight(pane.right());
    if (r.top() < pane.top())
        r.moveTop(pane.top());
    return r;
}

std::optional<QRectF> rescaled(const QRectF &frame, double oldWidth, double newWidth)
{
    if (!(oldWidth > 0))
        return std::nullopt;
    const double r = newWidth / oldWidth;
    if (!std::isfinite(r) || r < 0)
        return std::nullopt;
    return QRectF(frame.x() * r, frame.y() * r, frame.width() * r, frame.height() * r);
}

} // namespace pravelo::assist::MaterialDisplayGeometry
