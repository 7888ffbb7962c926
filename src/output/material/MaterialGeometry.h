#pragma once
// Where a material sits: its frame on the output pane in points (top-left origin, as every Qt
// rectangle) and the same frame in output pixels for the compositor.
//
// Stored material rows keep their own convention, the origin at the bottom left of the pane;
// flipStoredRect turns a stored frame into the in-memory one and back (the same formula both ways),
// so rows are flipped in exactly one place.

#include "media/compose/QVOverlayContext.h"

#include <QRectF>

#include <optional>

namespace pravelo::output {

// value truncated toward zero and held inside the 32-bit range (NaN gives 0).
int32_t truncateToInt32(double value);

// The view rectangle (points, top-left origin, inside a super view of width superViewWidth) in the
// pixels of an output outputWidth wide: one scale, outputWidth / superViewWidth, for both axes, each
// value truncated toward zero. Nothing when the super view has no width to scale by.
std::optional<media::QVRect> viewRectToPixels(const QRectF &viewRect, double superViewWidth, double outputWidth);

// A frame between the stored bottom-left convention and the top-left one, in either direction,
// inside a pane superHeight points high. A row that recorded no pane height is taken as it is.
QRectF flipStoredRect(const QRectF &rect, double superHeight);

} // namespace pravelo::output
