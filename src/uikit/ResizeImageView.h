#pragma once
// Views that turn mouse gestures into geometry: a picture with a crop frame that moves and keeps
// its shape while scaled from a corner (ResizeImageView), a translucent frame dragged inside its
// parent (DraggableView), and a dashed line between two points (DraggableLineView).

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace pravelo::uikit {

// The zones of the crop frame, named as seen on screen.
enum class BorderPosition { TopLeft, TopRight, BottomRight, BottomLeft, Left, Right, Bottom, Top, OutBorder };

class ResizeImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kResizableArea = 5; // hit tolerance, strictly less

    explicit ResizeImageView(QWidget *parent = nullptr);

    // The view's place in its parent. Sizes may be fractional (a picture scaled to fit); the
    // widget covers the enclosing whole pixels and all geometry below uses the exact size.
    void setFrame(const QRectF &frame);
    QRectF frame() const { return QRectF(exactOrigin_, bounds_); }
    QSizeF boundsSize() const { return bounds_; }

    void setImage(const QImage &image);
    const QImage &image() const { return image_; }

    // Width over height of the crop frame. Resets the frame to half the view's width, centred,
    // and the smallest size to half of that frame. Zero or less is ignored.
    void setCropScale(double scale);
    std::optional<double> cropScale() const { return cropScale_; }

    QRectF cropRect() const { return cropRect_; }
    void setCropRect(const QRectF &rect);
    QSizeF minSize() const { return minSize_; }
    // When false the four edges resize too; the frame's shape is then free.
    void setLimitScale(bool limit) { limitScale_ = limit; }

    BorderPosition borderPosition(QPointF point) const;
    // The part of the picture under the crop frame, at the picture's resolution; a null image
    // without a picture.
    QImage cropImage() const;

    bool isResizing() const { return isResizing_; }
    bool isDragging() const { return isDragging_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointF toBounds(QPointF widgetPoint) const { return widgetPoint - offset_; }
    std::optional<QRectF> resized(QPointF delta) const;
    void moveBy(QPointF delta);
    void showCursorFor(QPointF point);

    QImage image_;
    QSizeF bounds_;
    QPointF exactOrigin_;
    QPointF offset_; // where the exact bounds start inside the widget
    std::optional<double> cropScale_;
    QRectF cropRect_{0, 0, 100, 100};
    QSizeF minSize_{100, 100};
    bool isResizing_ = false;
    bool isDragging_ = false;
    std::optional<QPointF> startPoint_;
    BorderPosition position_ = BorderPosition::OutBorder;
    bool limitScale_ = true;
};

class DraggableView : public QWidget {
    Q_OBJECT
public:
    using PointsBlock = std::function<void(QPointF start, QPointF current)>;

    explicit DraggableView(const QRect &frame, QWidget *parent = nullptr);

    // (centre when the drag began, centre now): on every move, and at the end before endBlock.
    PointsBlock moveBlock;
    PointsBlock endBlock;

    // Moves the view back inside its parent; the size never changes.
    void keepInsideSuperview();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF centre() const { return QRectF(geometry()).center(); }

    QPointF draggedPoint_;
    QPointF drawStartPoint_;
    QPointF drawEndPoint_;
};

class DraggableLineView : public QWidget {
    Q_OBJECT
public:
    explicit DraggableLineView(QWidget *parent = nullptr);

    // A white line dashed 5 on, 2 off between the two points; nothing while clear.
    QPointF startPoint;
    QPointF endPoint;
    bool isClear = true;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pravelo::uikit
