#include "uikit/LayerView.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>

#include "uikit/ViewExtensions.h"

namespace pravelo::uikit {

// The border, drawn by a child that stays above the view's other children and lets the mouse
// through.
class LayerView::BorderOverlay : public QWidget {
public:
    explicit BorderOverlay(LayerView *owner)
        : QWidget(owner), owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintRoundedBox(painter, QRectF(rect()), Qt::NoBrush, owner_->borderColor_, owner_->cornerRadius_,
                        owner_->borderWidth_);
    }

private:
    LayerView *owner_;
};

LayerView::LayerView(QWidget *parent)
    : QWidget(parent)
{
    // Made in the body: its own arrival as a child must find no overlay yet.
    overlay_ = new BorderOverlay(this);
    updateShape();
}

void LayerView::setBackground(const QBrush &fill)
{
    background_ = fill;
    update();
}

void LayerView::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    updateShape();
    update();
}

void LayerView::setBorder(const QColor &color, double width)
{
    borderColor_ = color;
    borderWidth_ = width;
    overlay_->update();
}

void LayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRoundedBox(painter, QRectF(rect()), background_, Qt::transparent, cornerRadius_, 0);
}

void LayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void LayerView::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // A child added later must not cover the border.
    if (overlay_ && event->added() && event->child() != overlay_)
        overlay_->raise();
}

void LayerView::updateShape()
{
    overlay_->setGeometry(rect());
    overlay_->raise();
    if (cornerRadius_ <= 0 || rect().isEmpty()) {
        clearMask();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

} // namespace pravelo::uikit
