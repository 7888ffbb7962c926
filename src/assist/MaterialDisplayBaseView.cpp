#include "assist/MaterialDisplayBaseView.h"

#include "platform/Log.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>

namespace pravelo::assist {

// The border shown while the pointer is over the view: drawn above the content, never part of
// the picture handed to the material, and transparent to the mouse.
class MaterialDisplayBaseView::HoverBorder : public QWidget {
public:
    explicit HoverBorder(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const double half = kBorderWidth / 2;
        painter.setPen(QPen(QColor(Qt::red), kBorderWidth));
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }
};

MaterialDisplayBaseView::MaterialDisplayBaseView(const QRectF &frame, QWidget *parent)
    : QWidget(parent), border_(new HoverBorder(this))
{
    // The base's own ground is white; the subclasses replace or cover it.
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Qt::white);
    setPalette(ground);
    setFrame(frame);
    updateTrackingAreas();
    if (parent)
        superviewChanged();
}

MaterialDisplayBaseView::~MaterialDisplayBaseView()
{
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    PV_LOG_DEBUG("deinit {}", className_);
}

void MaterialDisplayBaseView::setFrame(const QRectF &frame)
{
    frame_ = frame;
    setGeometry(frame.toRect());
}

bool MaterialDisplayBaseView::applyBaseSteps(const MaterialPtr &given)
{
    if (!given)
        return false;
    material = given;
    drawsMaterial_ = false;
    locked = given->locked();
    updateTrackingAreas();
    setHidden(!given->visible());
    return true;
}

void MaterialDisplayBaseView::applyMaterial(const MaterialPtr &given) { applyBaseSteps(given); }

void MaterialDisplayBaseView::updateTrackingAreas() { setMouseTracking(true); }

CornerBorderPosition MaterialDisplayBaseView::cornerPosition(QPointF point) const
{
    return MaterialDisplayGeometry::cornerPosition(point, frame_.size());
}

QRectF MaterialDisplayBaseView::superviewRect() const
{
    // The output picture view sits at its container's origin, so its own extent is its frame.
    return parentWidget() ? QRectF(QPointF(0, 0), QSizeF(parentWidget()->size())) : QRectF();
}

void MaterialDisplayBaseView::keepInsideSuperview()
{
    if (!parentWidget())
        return;
    setFrame(MaterialDisplayGeometry::keptInside(frame_, superviewRect()));
}

void MaterialDisplayBaseView::updateCursor()
{
    switch (cursorPosition) {
    case CornerBorderPosition::topLeft:
    case CornerBorderPosition::bottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case CornerBorderPosition::topRight:
    case CornerBorderPosition::bottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case CornerBorderPosition::none:
        setCursor(Qt::OpenHandCursor);
        break;
    }
}

void MaterialDisplayBaseView::setHovered(bool hovered)
{
    hovered_ = hovered;
    border_->setVisible(hovered);
    if (hovered)
        border_->raise();
}

void MaterialDisplayBaseView::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void MaterialDisplayBaseView::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    setHovered(false);
    QWidget::leaveEvent(event);
}

void MaterialDisplayBaseView::mousePressEvent(QMouseEvent *event)
{
    cursorPosition = cornerPosition(event->position());
    updateCursor();
    lastGlobal_ = event->globalPosition();
    event->accept(); // neither the output picture view nor the owner sees the press
}

void MaterialDisplayBaseView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        cursorPosition = cornerPosition(event->position());
        updateCursor();
        return;
    }
    // While the button is down the corner found at the press stays in force.
    const QPointF now = event->globalPosition();
    const QPointF delta = now - lastGlobal_;
    lastGlobal_ = now;
    dragBy(delta.x(), delta.y());
    event->accept();
}

void MaterialDisplayBaseView::dragBy(double dx, double dy)
{
    if (locked || !parentWidget())
        return;
    setFrame(MaterialDisplayGeometry::dragged(frame_, cursorPosition, dx, dy, superviewRect()));
    keepInsideSuperview();
}

void MaterialDisplayBaseView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    cursorPosition = CornerBorderPosition::none;
    updateCursor();
    if (locked)
        return;
    const std::shared_ptr<MaterialDisplayBaseViewDelegate> owner = delegate.lock();
    if (owner)
        owner->saveMaterialFrame(*this);
    if (parentWidget() && material)
        material->setViewRect(frame_, superviewRect(), resolutionWidth, resolutionHeight);
    if (owner)
        owner->updateSlideshowBar(*this);
}

void MaterialDisplayBaseView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    border_->setGeometry(rect());
}

void MaterialDisplayBaseView::fillWith(QWidget *child)
{
    child->setGeometry(rect());
    border_->raise();
}

bool MaterialDisplayBaseView::pictureForOutput(QWidget *part)
{
    // Rendering a view not yet shown delivers its waiting resize events, whose layout pass would
    // picture it again from inside this one.
    if (picturing_ || !material || !part || part->width() <= 0 || part->height() <= 0)
        return false;
    const QScopedValueRollback<bool> busy(picturing_, true);
    // render, not grab: grab paints the window background under the part, and the output must
    // keep what the part leaves transparent.
    QImage picture(part->size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return false;
    picture.fill(Qt::transparent);
    part->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    picture.convertTo(QImage::Format_RGBA8888); // in place: straight alpha for the material
    material->displayImage(picture);
    return true;
}

bool MaterialDisplayBaseView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        superviewChanged();
    return handled;
}

void MaterialDisplayBaseView::superviewChanged()
{
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (!watchedParent_) {
        return;
    }
    watchedParent_->installEventFilter(this);
    superSize = QSizeF(watchedParent_->size());
}

bool MaterialDisplayBaseView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == watchedParent_ && event->type() == QEvent::Resize)
        superviewResized();
    return QWidget::eventFilter(watched, event);
}

void MaterialDisplayBaseView::superviewResized()
{
    if (!parentWidget() || !superSize)
        return;
    const QSizeF now(parentWidget()->size());
    if (superSize->width() <= 0) {
        superSize = now;
        return;
    }
    // A pane that shrank to nothing is not followed: scaling by 0 would lose the frame for good.
    // The last size with a width stays the reference until the pane has one again.
    if (now.width() <= 0)
        return;
    const std::optional<QRectF> scaled = MaterialDisplayGeometry::rescaled(frame_, superSize->width(), now.width());
    superSize = now;
    if (scaled)
        setFrame(*scaled);
}

} // namespace pravelo::assist
