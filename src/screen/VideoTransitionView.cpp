#include "screen/VideoTransitionView.h"

#include "devices/StudioSettings.h"
#include "output/hub/MediaOutputService.h"
#include "platform/Log.h"
#include "uikit/MacroColor.h"
#include "uikit/ResizeImageView.h"

#include <QEasingCurve>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace pravelo::screen {

namespace {

constexpr const char *kCropColor = "#3BABF5";

bool finite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

std::string text(const QRectF &r)
{
    return fmt::format("({:.6f}, {:.6f}, {:.6f}, {:.6f})", r.x(), r.y(), r.width(), r.height());
}

// A glide time from the settings: finite and not negative, else none.
double glideSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

QRectF scaled(const QRectF &r, double sx, double sy)
{
    return {r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy};
}

} // namespace

CropVideoView::CropVideoView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CropVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(uikit::colorFromHexString(kCropColor), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

VideoTransitionView::VideoTransitionView(QWidget *parent)
    : QWidget(parent),
      lineView_(new uikit::DraggableLineView(this)),
      cropView_(new CropVideoView(this)),
      draggableView_(new uikit::DraggableView(QRect(), this))
{
    lineView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &VideoTransitionView::tick);

    // The view owns its children, so the callbacks never outlive it.
    draggableView_->moveBlock = [this](QPointF start, QPointF current) {
        lineView_->startPoint = start;
        lineView_->endPoint = current;
        lineView_->isClear = false;
        lineView_->update();
    };
    draggableView_->endBlock = [this](QPointF, QPointF end) {
        lineView_->isClear = true;
        lineView_->update();
        moveCrop(end);
    };
}

QRectF VideoTransitionView::zoomFrame() const
{
    const QRect shown = draggableView_->geometry();
    if (zoomExact_ && zoomExact_->toRect() == shown)
        return *zoomExact_;
    return QRectF(shown);
}

void VideoTransitionView::setZoomFrame(const QRectF &frame)
{
    zoomExact_ = frame;
    draggableView_->setGeometry(frame.toRect());
}

void VideoTransitionView::setCropFrame(const QRectF &frame)
{
    cropFrame_ = frame;
    cropView_->setGeometry(frame.toRect());
}

void VideoTransitionView::resizeEvent(QResizeEvent *event)
{
    lineView_->setGeometry(rect());
    const QSizeF old = event->oldSize();
    if (!zoomed_ || old.isEmpty() || old.width() <= 0 || old.height() <= 0) {
        const double f = zoomed_ ? 1.0 / std::max(1.0, zoomRatio) : 1.0;
        const QRectF whole(rect());
        const QRectF centred(whole.center().x() - whole.width() * f / 2, whole.center().y() - whole.height() * f / 2,
                             whole.width() * f, whole.height() * f);
        setZoomFrame(centred);
        setCropFrame(centred);
        if (zoomed_)
            lastFrame_ = centred;
        return;
    }
    // The frames keep covering the same part of the picture.
    const double sx = width() / old.width();
    const double sy = height() / old.height();
    setZoomFrame(scaled(zoomFrame(), sx, sy));
    setCropFrame(scaled(cropFrame_, sx, sy));
    if (lastFrame_)
        lastFrame_ = scaled(*lastFrame_, sx, sy);
    glide_.from = scaled(glide_.from, sx, sy);
    glide_.to = scaled(glide_.to, sx, sy);
}

void VideoTransitionView::zoom(double ratio)
{
    if (!globalMgr)
        return;
    const double r = std::isfinite(ratio) ? std::max(1.0, ratio) : 1.0;
    const double t = glideSeconds(globalMgr->zoomTime());
    const double f = 1.0 / r;
    const QRectF whole(rect());
    const QRectF window(whole.center().x() - whole.width() * f / 2, whole.center().y() - whole.height() * f / 2,
                        whole.width() * f, whole.height() * f);
    zoomed_ = true;
    setZoomFrame(window);
    lastFrame_ = window;
    glide(cropFrame_, window, t);
}

void VideoTransitionView::moveCrop(QPointF centre)
{
    if (!globalMgr || !lastFrame_)
        return;
    const double t = glideSeconds(globalMgr->zoomMoveTime());
    const QRectF start = *lastFrame_;
    lastFrame_ = zoomFrame();
    // The glide starts one point narrower, so a release on the spot still glides and sends.
    const QRectF from(start.x(), start.y(), start.width() - 1, start.height());
    const QRectF to(centre.x() - start.width() / 2, centre.y() - start.height() / 2, start.width(), start.height());
    glide(from, to, t);
}

void VideoTransitionView::glide(const QRectF &from, const QRectF &to, double seconds)
{
    timer_.stop();
    glide_ = Glide{from, to, static_cast<int>(seconds * 1000.0 / kTickMs), 0};
    tick(); // the first sample at once
    if (glide_.done <= glide_.ticks)
        timer_.start();
}

void VideoTransitionView::tick()
{
    const double progress = glide_.ticks > 0 ? double(glide_.done) / glide_.ticks : 1.0;
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
    const QRectF &a = glide_.from;
    const QRectF &b = glide_.to;
    const QRectF now(a.x() + (b.x() - a.x()) * eased, a.y() + (b.y() - a.y()) * eased,
                     a.width() + (b.width() - a.width()) * eased, a.height() + (b.height() - a.height()) * eased);
    setCropFrame(now);
    ++glide_.done;
    if (glide_.done > glide_.ticks)
        timer_.stop();
    convertCVRect(now, QSizeF(size()));
}

std::optional<QRectF> VideoTransitionView::videoRect(const QRectF &rect, const QSizeF &overlay, const QSize &video)
{
    if (!(overlay.width() > 0) || !(overlay.height() > 0) || video.width() <= 0 || video.height() <= 0 ||
        !finite(rect))
        return std::nullopt;
    const double rw = video.width();
    const double rh = video.height();
    const double s = rw / overlay.width();
    const double w = std::clamp(s * rect.width(), 0.0, rw);
    const double h = std::clamp(s * rect.height(), 0.0, rh);
    const double x = std::clamp(s * rect.x(), 0.0, rw - w);
    const double y = std::clamp(s * rect.y(), 0.0, rh - h);
    const QRectF result(x, y, w, h);
    if (!finite(result))
        return std::nullopt;
    return result;
}

void VideoTransitionView::convertCVRect(const QRectF &rect, const QSizeF &overlay)
{
    if (!resolution)
        return;
    const auto converted = videoRect(rect, overlay, *resolution);
    PV_LOG_DEBUG("crop new rect = {}", text(rect));
    if (!converted)
        return;
    PV_LOG_DEBUG("w:h = {:.6f}", converted->height() > 0 ? converted->width() / converted->height() : 0.0);
    output::MediaOutputService *hub = delegate ? delegate->outputService() : nullptr;
    if (!hub)
        return;
    hub->setCropRect(*converted);
    emit cropRectSent(*converted);
}

void VideoTransitionView::setCropCVRect(const QRectF &face, double rWidth, double rHeight)
{
    PV_LOG_DEBUG("face rect: {}", text(face));
    const double overlayWidth = width();
    if (!(overlayWidth > 0) || !(rWidth > 0) || !(rHeight > 0) || !finite(face))
        return;
    const double s = rWidth / overlayWidth;
    const QPointF faceCentre((face.x() + face.width() / 2) / s, (face.y() + face.height() / 2) / s);
    const QRectF window = zoomFrame();
    const QPointF d = faceCentre - window.center();
    if (std::hypot(d.x(), d.y()) < kDistanceThreshold)
        return;
    PV_LOG_DEBUG("new rect: ({:.6f}, {:.6f})", faceCentre.x(), faceCentre.y());
    QRectF moved = window;
    moved.moveCenter(faceCentre);
    // Kept inside the overlay, exactly (the window never is larger than the overlay).
    moved.moveLeft(std::clamp(moved.x(), 0.0, std::max(0.0, width() - moved.width())));
    moved.moveTop(std::clamp(moved.y(), 0.0, std::max(0.0, height() - moved.height())));
    setZoomFrame(moved);
    draggableView_->keepInsideSuperview();
    moveCrop(zoomFrame().center());
}

} // namespace pravelo::screen
