/*
 * Scales frames from points to output pixels and flips stored ones, with truncateToInt32()
 * bounding each scaled value.
 */
#include "output/material/MaterialGeometry.h"

#include <cmath>
#include <limits>

namespace pravelo::output {

int32_t truncateToInt32(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(truncated);
}

std::optional<media::QVRect> viewRectToPixels(const QRectF &viewRect, double superViewWidth, double outputWidth)
{
    if (!(superViewWidth > 0) || !std::isfinite(superViewWidth))
        return std::nullopt;
    // A 960-point pane on a 1920-pixel output scales by 2, so x = 10.7 becomes 21.
    const double scale = outputWidth / superViewWidth;
    return media::QVRect{truncateToInt32(viewRect.x() * scale), truncateToInt32(viewRect.y() * scale),
                         truncateToInt32(viewRect.width() * scale), truncateToInt32(viewRect.height() * scale)};
}

QRectF flipStoredRect(const QRectF &rect, double superHeight)
{
    if (!(superHeight > 0))
        return rect;
    // In a pane 100 high, y = 10 with height 30 becomes 60, and 60 becomes 10 again.
    return QRectF(rect.x(), superHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace pravelo::output
