/*
 * Turns mouse gestures into geometry and paints the result. In the crop view a press picks a zone
 * through borderPosition() and stores a start point, moves with the left button feed small steps
 * to resized() or moveBy(), and the release clears that state. Crop geometry is kept in exact,
 * possibly fractional view coordinates, and offset_ links these to widget pixels for both input
 * and painting. setFrame() has to come before setCropScale(), which derives the crop frame from
 * the current bounds. DraggableView moves itself instead and reports its centre through callbacks.
 */
#include "uikit/ResizeImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pravelo::uikit {

ResizeImageView::ResizeImageView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true); // the cursor follows the zone under the pointer
}

void ResizeImageView::setFrame(const QRectF &frame)
{
    // The enclosing pixels of x 10.4 and width 99.2 run from 10 to 110, so the widget is 100 wide
    // and offset_.x() is 0.4. The crop frame is not adapted to the new size here.
    const QRect whole = frame.toAlignedRect();
    setGeometry(whole);
    bounds_ = frame.size();
    exactOrigin_ = frame.topLeft();
    offset_ = frame.topLeft() - QPointF(whole.topLeft());
    update();
}

void ResizeImageView::setImage(const QImage &image)
{
    image_ = image;
    update();
}

void ResizeImageView::setCropScale(double scale)
{
    // Written as a negation so that NaN is refused together with zero and negatives.
    if (!(scale > 0))
        return;
    cropScale_ = scale;
    const double width = bounds_.width();
    // Bounds of 400 x 300 and a scale of 2 give a frame of 200 x 100 at (100, 100) and a smallest
    // size of 100 x 50.
    const double height = width / 2 / scale;
    cropRect_ = QRectF(width / 4, (bounds_.height() - height) / 2, width / 2, height);
    minSize_ = QSizeF(width / 4, height / 2);
    update();
}

void ResizeImageView::setCropRect(const QRectF &rect)
{
    // Taken as given: the bounds and the smallest size are checked only when the mouse resizes the
    // frame.
    cropRect_ = rect;
    update();
}

BorderPosition ResizeImageView::borderPosition(QPointF p) const
{
    const double r = kResizableArea;
    const QRectF c = cropRect_;
    const bool nearLeft = std::abs(p.x() - c.left()) < r;
    const bool nearRight = std::abs(c.right() - p.x()) < r;
    const bool nearTop = std::abs(p.y() - c.top()) < r;
    const bool nearBottom = std::abs(c.bottom() - p.y()) < r;
    // Corners come before edges, since a point near a corner is near two edges as well. With a
    // frame at (100, 100), the point (103, 98) is 3 and 2 away and gives TopLeft.
    if (nearLeft && nearTop)
        return BorderPosition::TopLeft;
    if (nearRight && nearTop)
        return BorderPosition::TopRight;
    if (nearLeft && nearBottom)
        return BorderPosition::BottomLeft;
    if (nearRight && nearBottom)
        return BorderPosition::BottomRight;
    // With the shape locked, a press on an edge away from the corners counts as no zone, so just
    // inside the frame it starts a drag.
    if (limitScale_)
        return BorderPosition::OutBorder;
    // An edge is judged by one coordinate: beyond its end but on its line still counts.
    if (nearLeft)
        return BorderPosition::Left;
    if (nearRight)
        return BorderPosition::Right;
    if (nearTop)
        return BorderPosition::Top;
    if (nearBottom)
        return BorderPosition::Bottom;
    return BorderPosition::OutBorder;
}

std::optional<QRectF> ResizeImageView::resized(QPointF delta) const
{
    const double dx = delta.x();
    const double dy = delta.y();
    const QRectF c = cropRect_;
    // The shape kept is that of the current frame, not cropScale_, so one changed by setCropRect()
    // or by an edge survives.
    const double k = c.width() / c.height();
    QRectF next = c;
    // A corner keeps the opposite corner and the shape, and follows the horizontal movement.
    switch (position_) {
    case BorderPosition::TopLeft:
        // Setting width and height leaves the top left corner in place, so the frame is then moved
        // back onto its fixed corner. From (100, 100, 200, 100), a dx of 20 gives 180 x 90 at
        // (120, 110), with the bottom right still at (300, 200).
        next.setWidth(c.width() - dx);
        next.setHeight(next.width() / k);
        next.moveBottomRight(c.bottomRight());
        break;
    case BorderPosition::TopRight:
        next.setWidth(c.width() + dx);
        next.setHeight(next.width() / k);
        next.moveBottomLeft(c.bottomLeft());
        break;
    case BorderPosition::BottomRight:
        // No move is needed here: the top left corner is the fixed one.
        next.setWidth(c.width() + dx);
        next.setHeight(next.width() / k);
        break;
    case BorderPosition::BottomLeft:
        next.setWidth(c.width() - dx);
        next.setHeight(next.width() / k);
        next.moveTopRight(c.topRight());
        break;
    case BorderPosition::Left:
        next.setLeft(c.left() + dx);
        break;
    case BorderPosition::Right:
        next.setRight(c.right() + dx);
        break;
    case BorderPosition::Top:
        next.setTop(c.top() + dy);
        break;
    case BorderPosition::Bottom:
        next.setBottom(c.bottom() + dy);
        break;
    case BorderPosition::OutBorder:
        return std::nullopt;
    }
    // A step that breaks a limit is refused whole. Cutting back one side alone would spoil the
    // shape of a corner resize.
    const bool inside = next.left() >= 0 && next.top() >= 0 && next.right() <= bounds_.width() &&
                        next.bottom() <= bounds_.height();
    const bool bigEnough = next.width() >= minSize_.width() && next.height() >= minSize_.height();
    if (!inside || !bigEnough)
        return std::nullopt;
    return next;
}

// The lower limit is applied last, so a frame larger than the view ends at 0. In a view 400 wide,
// a frame 200 wide at x 150 moved by 80 stops at 200.
void ResizeImageView::moveBy(QPointF delta)
{
    // Stops flush with the view's edges.
    const double x = std::max(0.0, std::min(cropRect_.x() + delta.x(), bounds_.width() - cropRect_.width()));
    const double y = std::max(0.0, std::min(cropRect_.y() + delta.y(), bounds_.height() - cropRect_.height()));
    cropRect_.moveTo(x, y);
}

QImage ResizeImageView::cropImage() const
{
    if (image_.isNull() || bounds_.width() <= 0)
        return {};
    // The view has the picture's shape: one factor serves both axes.
    const double f = image_.width() / bounds_.width();
    // A picture 800 wide in a view 400 wide has a factor of 2, so the frame (100, 100, 200, 100)
    // reads the pixels (200, 200, 400, 200).
    const QRectF source(cropRect_.x() * f, cropRect_.y() * f, cropRect_.width() * f, cropRect_.height() * f);
    return image_.copy(source.toRect());
}

void ResizeImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The counterpart of toBounds(): without it the drawn frame would sit beside the zones that
    // the mouse hits.
    painter.translate(offset_);
    const QRectF bounds(QPointF(0, 0), bounds_);
    if (!image_.isNull())
        painter.drawImage(bounds, image_);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cropRect_);
}

void ResizeImageView::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = toBounds(event->position());
    // The zone stays fixed until the release, so a quick pointer that gets more than the tolerance
    // away still pulls the same corner.
    position_ = borderPosition(p);
    if (position_ != BorderPosition::OutBorder) {
        isResizing_ = true;
        startPoint_ = p;
    } else if (cropRect_.contains(p)) {
        isDragging_ = true;
        startPoint_ = p;
    }
}

void ResizeImageView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = toBounds(event->position());
    if (!(event->buttons() & Qt::LeftButton)) {
        showCursorFor(p);
        return;
    }
    // A press outside the frame and its zones leaves no start point, and dragging from there
    // changes nothing.
    if (!startPoint_)
        return;
    // The step since the previous event, not since the press, because cropRect_ already contains
    // the earlier steps.
    const QPointF delta = p - *startPoint_;
    if (isResizing_) {
        if (const std::optional<QRectF> next = resized(delta))
            cropRect_ = *next;
    } else if (isDragging_) {
        moveBy(delta);
    }
    // A refused step is dropped, not carried into the next one.
    startPoint_ = p;
    update();
}

void ResizeImageView::mouseReleaseEvent(QMouseEvent *)
{
    isResizing_ = false;
    isDragging_ = false;
    startPoint_.reset();
    position_ = BorderPosition::OutBorder;
    setCursor(Qt::ArrowCursor);
    repaint();
}

void ResizeImageView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
}

void ResizeImageView::showCursorFor(QPointF point)
{
    position_ = borderPosition(point);
    switch (position_) {
    case BorderPosition::TopLeft:
    case BorderPosition::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case BorderPosition::TopRight:
    case BorderPosition::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case BorderPosition::Left:
    case BorderPosition::Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case BorderPosition::Top:
    case BorderPosition::Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case BorderPosition::OutBorder:
        // Inside the frame but off its zones a press would drag, hence the hand.
        setCursor(cropRect_.contains(point) ? Qt::OpenHandCursor : Qt::ArrowCursor);
        break;
    }
}

DraggableView::DraggableView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
}

void DraggableView::keepInsideSuperview()
{
    QRect frame = geometry();
    frame.moveLeft(std::max(frame.x(), 0));
    frame.moveTop(std::max(frame.y(), 0));
    if (const QWidget *parent = parentWidget()) {
        // Uses x plus width because QRect::right() is one less. A view 80 wide at 250 in a parent
        // 300 wide moves to 220; one wider than its parent ends flush right with a negative x.
        if (frame.x() + frame.width() > parent->width())
            frame.moveLeft(parent->width() - frame.width());
        if (frame.y() + frame.height() > parent->height())
            frame.moveTop(parent->height() - frame.height());
    }
    setGeometry(frame);
}

void DraggableView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(255, 255, 255, 77));
    // The half pixel inset centres the one pixel pen on the outermost pixels, so the outline is
    // not cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void DraggableView::mousePressEvent(QMouseEvent *event)
{
    draggedPoint_ = event->position();
    drawStartPoint_ = centre();
}

void DraggableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The point is measured in the moving view, so the grabbed point stays under the pointer.
    const QPoint step = (event->position() - draggedPoint_).toPoint();
    // draggedPoint_ stays as pressed, so a fraction lost in rounding, or a distance refused at the
    // parent's edge, shows up again in the next event.
    move(pos() + step);
    keepInsideSuperview();
    // Read after the view was put back inside, so the callbacks get the place it really has.
    drawEndPoint_ = centre();
    if (moveBlock)
        moveBlock(drawStartPoint_, drawEndPoint_);
}

void DraggableView::mouseReleaseEvent(QMouseEvent *)
{
    draggedPoint_ = QPointF();
    // Read again for a click without movement, which then reports the same centre twice.
    drawEndPoint_ = centre();
    if (moveBlock)
        moveBlock(drawStartPoint_, drawEndPoint_);
    if (endBlock)
        endBlock(drawStartPoint_, drawEndPoint_);
}

DraggableLineView::DraggableLineView(QWidget *parent) : QWidget(parent) {}

void DraggableLineView::paintEvent(QPaintEvent *)
{
    if (isClear)
        return;
    QPainter painter(this);
    QPen pen(Qt::white, 1);
    // Dash lengths count in pen widths; at width 1 they equal pixels.
    pen.setDashPattern({5, 2});
    painter.setPen(pen);
    painter.drawLine(startPoint, endPoint);
}

} // namespace pravelo::uikit
