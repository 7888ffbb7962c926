#pragma once
// The geometry of a material's view on the output pane, without widgets: which corner a point is
// in, what a drag does to the frame, keeping the frame inside the pane, and following the pane
// when it changes size. Frames are Qt rectangles (origin at the top left, y growing downwards) in
// the pane's points; the pane's rectangle is the limit. A corner is named as seen on screen.
//
// A resize keeps the frame's shape; a step is taken whole or not at all: the new width and the
// height the pointer asks for must be at least a quarter of the pane and strictly below all of it,
// the height made (width / shape) strictly below the pane's, and every moving edge, the pointer's
// and the frame's, inside the pane. A frame without width or height has no shape to keep and is never
// resized; a pane without width is never scaled by.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace pravelo::assist {

enum class CornerBorderPosition { topLeft, topRight, bottomRight, bottomLeft, none };

namespace MaterialDisplayGeometry {

// The side of the square zone in each corner in which a press starts a resize.
inline constexpr double kResizableArea = 5.0;

// The corner zone a point of the view (top-left origin) lies in; strict comparisons, so a point
// exactly kResizableArea from an edge is outside. Where zones overlap (a view under 10 points)
// bottom-left wins, then bottom-right, then top-left, then top-right.
CornerBorderPosition cornerPosition(QPointF point, QSizeF viewSize);

// The frame after one drag step of (dx, dy) points (dy positive downwards) with the pointer on
// `corner` (none: a move), before it is kept inside the pane. A refused resize step gives the
// frame as it was.
QRectF dragged(const QRectF &frame, CornerBorderPosition corner, double dx, double dy, const QRectF &pane);

// The frame moved back inside the pane: left edge, bottom edge, right edge, top edge, in this
// order, each correction on the result of the one before; the size stays, so a frame larger than
// the pane ends flush with its right and top edges.
QRectF keptInside(const QRectF &frame, const QRectF &pane);

// The frame after the pane went from oldWidth to newWidth points wide: all four values times
// newWidth / oldWidth (the pane keeps the output's shape). Nothing when oldWidth is not positive
// or the ratio is not a finite number.
std::optional<QRectF> rescaled(const QRectF &frame, double oldWidth, double newWidth);

} // namespace MaterialDisplayGeometry

} // namespace pravelo::assist
