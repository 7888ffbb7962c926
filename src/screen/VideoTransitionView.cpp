/*
 * Holds the zoom window and the crop frame over the preview and sends the moving crop to the
 * output hub. Frames are kept in video pixels and turned into widget points for display, so
 * syncVideo() has to run before they are used. The zoom window jumps to its new place at once,
 * while the crop frame catches up, either by a timed glide (zoom and drags) or by a follower whose
 * target may keep moving (faces). Both share one timer; tick() computes the next crop and hands it
 * to sendCrop().
 */
#include "screen/VideoTransitionView.h"

#include "devices/StudioSettings.h"
#include "output/hub/MediaOutputService.h"
#include "platform/Log.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/ResizeImageView.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace pravelo::screen {

namespace {

constexpr const char *kCropColor = "#3BABF5";
constexpr int kMarkerInset = 4;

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
    // Zero means no glide: glide() then reaches its end in the first tick.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

QRectF scaled(const QRectF &r, double sx, double sy)
{
    return {r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy};
}

// `r` moved (never resized) to lie inside `bounds` as far as it fits, left and top first.
QRectF keptInside(QRectF r, const QRectF &bounds)
{
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. A frame wider than the bounds thus lines up with their left edge; one 960 wide at
    // x 1200 in a picture 1920 wide moves to 960.
    r.moveLeft(std::clamp(r.x(), bounds.x(), std::max(bounds.x(), bounds.right() - r.width())));
    r.moveTop(std::clamp(r.y(), bounds.y(), std::max(bounds.y(), bounds.bottom() - r.height())));
    return r;
}

QRectF centredPart(const QRectF &whole, double f)
{
    // Half of a 1920 x 1080 picture is 960 x 540 at (480, 270).
    const double w = whole.width() * f, h = whole.height() * f;
    return {whole.center().x() - w / 2, whole.center().y() - h / 2, w, h};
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
    // The 2 wide pen is centred on its path, so an inset of 1 keeps the whole stroke inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

VideoTransitionView::VideoTransitionView(QWidget *parent)
    : QWidget(parent),
      lineView_(new uikit::DraggableLineView(this)),
      cropView_(new CropVideoView(this)),
      draggableView_(new uikit::DraggableView(QRect(), this)),
      missingMarker_(new QLabel(draggableView_))
{
    lineView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Started once and left running: the follower is given times read from this clock, so a
    // restart would make them jump back.
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &VideoTransitionView::tick);

    // A quiet word in the window's corner: face following is on but sees nobody.
    QLabel *marker = missingMarker_;
    marker->setObjectName(QStringLiteral("faceNotFoundMarker"));
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 170); background: rgba(0, 0, 0, 90); "
                                         "border-radius: 3px; padding: 1px 4px; font-size: 11px;"));
    marker->hide();
    connect(&uikit::Localization::shared(), &uikit::Localization::languageChanged, this, [this] {
        missingMarker_->setText(uikit::L10n::faceNotFound.text());
        layoutFrames();
    });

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

// Brings the stored frames to the current video size and returns false while there is none. The
// first size makes both frames the whole picture. A later one rescales them: from 1920 to 1280
// wide, a window at x 480 and 960 wide becomes x 320 and 640 wide. A running glide keeps its tick
// count and only has its two ends scaled.
bool VideoTransitionView::syncVideo()
{
    if (!resolution || resolution->width() <= 0 || resolution->height() <= 0)
        return false;
    const QSize now = *resolution;
    if (now == video_)
        return true;
    if (video_.isEmpty()) {
        window_ = crop_ = QRectF(QPointF(0, 0), QSizeF(now));
    } else {
        // The frames keep covering the same part of the picture.
        const double sx = now.width() / double(video_.width());
        const double sy = now.height() / double(video_.height());
        window_ = scaled(window_, sx, sy);
        crop_ = scaled(crop_, sx, sy);
        if (lastFrame_)
            lastFrame_ = scaled(*lastFrame_, sx, sy);
        glide_.from = scaled(glide_.from, sx, sy);
        glide_.to = scaled(glide_.to, sx, sy);
        if (following_) {
            const double seconds = clock_.nsecsElapsed() / 1e9;
            // The old target is read before the follower is replaced. The new one is built for the
            // new width and set off from the crop frame already scaled above.
            const QRectF to = scaled(follower_.target(), sx, sy);
            follower_ = output::CropFollower(now.width());
            follower_.place(crop_, seconds);
            follower_.setTarget(to, seconds);
        }
    }
    // Stored last, since the factors above need the old size.
    video_ = now;
    return true;
}

// Video pixels per overlay point: 2.0 for a 1920 wide video shown 960 wide. It uses the last width
// seen while visible, so distances keep their meaning when the view is hidden or resized out of
// sight.
double VideoTransitionView::pointScale() const
{
    const double overlay = shownWidth_ > 0 ? shownWidth_ : kReferenceWidth;
    return video_.isEmpty() ? 1.0 : video_.width() / overlay;
}

QRectF VideoTransitionView::toPoints(const QRectF &video) const
{
    if (video_.isEmpty() || width() <= 0)
        return QRectF(rect());
    const double s = video_.width() / double(width());
    return scaled(video, 1.0 / s, 1.0 / s);
}

void VideoTransitionView::layoutFrames()
{
    syncVideo();
    cropView_->setGeometry(cropFrame().toRect());
    draggableView_->setGeometry(zoomFrame().toRect());
    // The size follows the current text, so it is taken before the marker is placed at the bottom
    // left; in a window too low for it the marker starts at the top.
    missingMarker_->adjustSize();
    missingMarker_->move(kMarkerInset, std::max(0, draggableView_->height() - missingMarker_->height() - kMarkerInset));
}

void VideoTransitionView::resizeEvent(QResizeEvent *)
{
    lineView_->setGeometry(rect());
    if (isVisible())
        shownWidth_ = width();
    layoutFrames();
}

void VideoTransitionView::showEvent(QShowEvent *)
{
    shownWidth_ = width();
    layoutFrames();
}

void VideoTransitionView::setFaceMissing(bool missing)
{
    missingMarker_->setText(uikit::L10n::faceNotFound.text());
    missingMarker_->setVisible(missing);
    layoutFrames();
}

bool VideoTransitionView::faceMissingShown() const
{
    // isHidden() tells whether the marker itself was hidden, so the answer stays right while the
    // whole view is not on screen; isVisible() would say false then.
    return !missingMarker_->isHidden();
}

// Centres the window again at each call, so an earlier drag or followed face is dropped. A ratio
// below 1 or not finite counts as 1, the full picture; 2 gives half the width and height.
void VideoTransitionView::zoom(double ratio)
{
    if (!globalMgr || !syncVideo())
        return;
    const double r = std::isfinite(ratio) ? std::max(1.0, ratio) : 1.0;
    const double t = glideSeconds(globalMgr->zoomTime());
    window_ = centredPart(QRectF(QPointF(0, 0), QSizeF(video_)), 1.0 / r);
    // placeWindow() moves nothing while this is unset, so drags and faces have no effect before a
    // first zoom.
    lastFrame_ = window_;
    layoutFrames();
    glide(window_, t);
}

void VideoTransitionView::moveCrop(QPointF centre)
{
    if (!syncVideo() || width() <= 0)
        return;
    const double s = video_.width() / double(width());
    moveWindowTo(centre * s);
}

bool VideoTransitionView::placeWindow(QPointF centre)
{
    if (!globalMgr || !lastFrame_ || !syncVideo())
        return false;
    // The size stays and only the centre moves, as far as the picture allows. A 960 x 540 window
    // centred on (100, 100) would start at (-380, -170) and ends up at (0, 0); a full-size window
    // cannot move at all.
    QRectF moved = window_;
    moved.moveCenter(centre);
    window_ = keptInside(moved, QRectF(QPointF(0, 0), QSizeF(video_)));
    lastFrame_ = window_;
    layoutFrames();
    return true;
}

void VideoTransitionView::moveWindowTo(QPointF centre)
{
    if (!placeWindow(centre))
        return;
    // At rest the glide starts one point narrower, so a release on the spot still glides and
    // sends; during a glide it starts where the crop frame stands.
    if (!timer_.isActive())
        crop_.setWidth(crop_.width() - pointScale());
    glide(window_, glideSeconds(globalMgr->zoomMoveTime()));
}

// Unlike glide(), a new call during a follow only changes the target, so a face that keeps moving
// does not restart the motion each time. A glide in progress is taken over from where it stands.
void VideoTransitionView::followWindowTo(QPointF centre)
{
    if (!placeWindow(centre))
        return;
    const double now = clock_.nsecsElapsed() / 1e9;
    if (!following_) { // from where the crop frame stands, glide or not
        follower_ = output::CropFollower(video_.width());
        follower_.place(crop_, now);
    }
    following_ = true;
    follower_.setTarget(window_, now);
    tick(); // the first step at once
    // The first step may already have reached the target and cleared the flag; starting the timer
    // then would run the glide branch with old values.
    if (following_)
        timer_.start();
}

void VideoTransitionView::glide(const QRectF &to, double seconds)
{
    timer_.stop();
    following_ = false;
    // The time is cut down to whole ticks, and the glide begins at the present crop frame, so one
    // that interrupts another does not jump.
    glide_ = Glide{crop_, to, static_cast<int>(seconds * 1000.0 / kTickMs), 0};
    tick(); // the first sample at once
    if (glide_.done <= glide_.ticks)
        timer_.start();
}

void VideoTransitionView::tick()
{
    if (following_) {
        crop_ = follower_.advance(clock_.nsecsElapsed() / 1e9);
        if (follower_.atTarget()) {
            following_ = false;
            timer_.stop();
        }
    } else {
        // A glide of n ticks shows n + 1 samples, both ends included: 4 ticks give progress 0,
        // 0.25, 0.5, 0.75 and 1, eased to 0, 0.125, 0.5, 0.875 and 1. With 0 ticks the only sample
        // is the end.
        const double progress = glide_.ticks > 0 ? double(glide_.done) / glide_.ticks : 1.0;
        const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
        const QRectF &a = glide_.from;
        const QRectF &b = glide_.to;
        crop_ = QRectF(a.x() + (b.x() - a.x()) * eased, a.y() + (b.y() - a.y()) * eased,
                       a.width() + (b.width() - a.width()) * eased, a.height() + (b.height() - a.height()) * eased);
        ++glide_.done;
        if (glide_.done > glide_.ticks)
            timer_.stop();
    }
    cropView_->setGeometry(cropFrame().toRect());
    sendCrop(crop_);
}

// Converts by a single factor taken from the widths, so the shape is kept; the overlay's height is
// only checked. With an overlay 960 wide and a 1920 x 1080 video, (800, 0, 480, 270) becomes 960 x
// 540 at x 1600, pulled back to 960. The negated comparisons also turn away sizes that are not
// numbers.
std::optional<QRectF> VideoTransitionView::videoRect(const QRectF &rect, const QSizeF &overlay, const QSize &video)
{
    if (!(overlay.width() > 0) || !(overlay.height() > 0) || video.width() <= 0 || video.height() <= 0 ||
        !finite(rect))
        return std::nullopt;
    const double rw = video.width();
    const double rh = video.height();
    const double s = rw / overlay.width();
    // Width and height are limited first, so the upper limits for x and y below cannot be
    // negative.
    const double w = std::clamp(s * rect.width(), 0.0, rw);
    const double h = std::clamp(s * rect.height(), 0.0, rh);
    const double x = std::clamp(s * rect.x(), 0.0, rw - w);
    const double y = std::clamp(s * rect.y(), 0.0, rh - h);
    const QRectF result(x, y, w, h);
    // A tiny overlay width can make the factor infinite, and infinity times zero is not a number,
    // which the clamps let through.
    if (!finite(result))
        return std::nullopt;
    return result;
}

void VideoTransitionView::convertCVRect(const QRectF &rect, const QSizeF &overlay)
{
    if (!syncVideo())
        return;
    if (const auto converted = videoRect(rect, overlay, video_))
        sendCrop(*converted);
}

void VideoTransitionView::sendCrop(const QRectF &video)
{
    // When tick() calls, the argument refers to crop_ itself, so a rescale made here shows through
    // it. Passed by value, it would still be in the old video size.
    if (!syncVideo())
        return;
    PV_LOG_DEBUG("crop new rect = {}", text(video));
    // Overlay and video are the same size here, so the factor is 1 and the call only checks and
    // limits the frame.
    const auto converted = videoRect(video, QSizeF(video_), video_);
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
    if (!(rWidth > 0) || !(rHeight > 0) || !finite(face) || !syncVideo())
        return;
    // The face comes in the detector picture's own pixels: at 640 wide against a 1920 video the
    // factor is 3, and a face at (100, 50) sized 80 x 80 has its centre at (420, 270).
    const double k = video_.width() / rWidth;
    const QPointF faceCentre((face.x() + face.width() / 2) * k, (face.y() + face.height() / 2) * k);
    const QPointF d = faceCentre - window_.center();
    // Small movements are ignored so the crop does not tremble. The distance is measured from the
    // zoom window, the place being headed for, not from the crop frame still on its way.
    if (std::hypot(d.x(), d.y()) < kDistanceThreshold * pointScale())
        return;
    PV_LOG_DEBUG("new rect: ({:.6f}, {:.6f})", faceCentre.x(), faceCentre.y());
    followWindowTo(faceCentre);
}

} // namespace pravelo::screen
