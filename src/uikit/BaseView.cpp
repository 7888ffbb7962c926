/*
 * Gives views, screens and labels their starting size and plain look; the variants with a frame
 * only add a place in the parent, and a screen keeps the canvas size until something, such as a
 * navigation container, resizes it.
 */
#include "uikit/BaseView.h"

#include "uikit/MacroColor.h"

namespace pravelo::uikit {

BaseView::BaseView(QWidget *parent)
    : QWidget(parent)
{
}

BaseView::BaseView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
}

BaseViewController::BaseViewController(QWidget *parent)
    : QWidget(parent)
{
    resize(static_cast<int>(MacroConstant::canvasWidth), static_cast<int>(MacroConstant::canvasHeight));
}

BaseLabel::BaseLabel(QWidget *parent)
    : QLabel(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

BaseLabel::BaseLabel(const QRect &frame, QWidget *parent)
    : BaseLabel(parent)
{
    setGeometry(frame);
}

} // namespace pravelo::uikit
