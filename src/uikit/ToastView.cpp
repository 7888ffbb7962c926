#include "uikit/ToastView.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <algorithm>
#include <climits>

#include "platform/Log.h"

namespace pravelo::uikit {

namespace {

// Property of a host widget that names the activity indicator it carries.
constexpr const char *kActivityViewKey = "MBToastActivityViewKey";

int toMilliseconds(double seconds)
{
    return static_cast<int>(std::clamp(seconds * 1000.0, 0.0, static_cast<double>(INT_MAX)));
}

QFont toastFont(double fontSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(fontSize + 0.5)));
    return font;
}

// An opacity fade: waits the style's delay, then runs from -> to over the style's duration,
// reporting each value to apply() and calling done() when it ends or is stopped.
QAbstractAnimation *startFade(QObject *owner, double from, double to, const Style &style,
                              std::function<void(double)> apply, std::function<void()> done)
{
    auto *group = new QSequentialAnimationGroup(owner);
    if (style.fadeInOutDelay > 0)
        group->addPause(toMilliseconds(style.fadeInOutDelay));
    auto *fade = new QVariantAnimation(group);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setDuration(std::max(1, toMilliseconds(style.fadeInOutDuration)));
    group->addAnimation(fade);
    QObject::connect(fade, &QVariantAnimation::valueChanged, owner,
                     [apply = std::move(apply)](const QVariant &value) { apply(value.toDouble()); });
    QObject::connect(group, &QAbstractAnimation::finished, owner, std::move(done));
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
}

} // namespace

QPointF MBToastPosition::point(const QSizeF &bubble, const QSizeF &host) const
{
    const double w = bubble.width(), h = bubble.height();
    const double sw = host.width(), sh = host.height();
    const double top = marginY + h / 2, bottom = sh - marginY - h / 2;
    switch (kind) {
    case Kind::topCenter: return {sw / 2, top};
    case Kind::bottomCenter: return {sw / 2, bottom};
    case Kind::topLeft: return {marginX + w / 2, top};
    case Kind::bottomLeft: return {marginX + w / 2, bottom};
    case Kind::topRight: return {sw - marginX - w / 2, top};
    case Kind::bottomRight: return {sw - marginX - w / 2, bottom};
    case Kind::center: break;
    }
    return {sw / 2, sh / 2};
}

const IndicatorStyle &IndicatorStyle::shared()
{
    static const IndicatorStyle style;
    return style;
}

// ---------------------------------------------------------------------------------------- toast

ToastView::ToastView(const QString &message, const Style &style)
    : message_(message), style_(style)
{
    labelSize_ = QFontMetricsF(toastFont(style_.fontSize)).size(0, message_);
    resize(QSizeF(labelSize_.width() + 2 * style_.horizontalPadding,
                  labelSize_.height() + 2 * style_.verticalPadding).toSize());
}

bool ToastView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange && parentWidget() != nullptr)
        layoutInHost();
    return QWidget::event(event);
}

void ToastView::layoutInHost()
{
    // The toast covers the whole host; the bubble is drawn inside it. Nothing is laid out again
    // when the host later changes size.
    const QSizeF host = parentWidget()->size();
    setGeometry(QRect(QPoint(0, 0), host.toSize()));

    const double iconSide = icon_.isNull() ? 0.0 : labelSize_.height();
    const double gap = icon_.isNull() ? 0.0 : iconSide / 2.2;
    // A message too long for one line inside the host wraps onto more lines: a bubble wider than
    // its host would show only part of it.
    QSizeF text = labelSize_;
    const double room = host.width() - 2 * kHostMargin - 2 * style_.horizontalPadding - iconSide - gap;
    wrap_ = 0;
    // Between words where it has them, anywhere where a word alone is longer than the room.
    for (const int wrap : {int(Qt::TextWordWrap), int(Qt::TextWrapAnywhere)}) {
        if (text.width() <= room || room <= 0)
            break;
        wrap_ = wrap;
        text = QFontMetricsF(toastFont(style_.fontSize)).boundingRect(QRectF(0, 0, room, 1e6), Qt::AlignCenter | wrap, message_).size();
    }
    const double textHeight = text.height();
    const double w = text.width() + 2 * style_.horizontalPadding + iconSide + gap;
    const double h = textHeight + 2 * style_.verticalPadding;
    const QPointF centre = style_.position.point({w, h}, host);
    bubbleRect_ = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);

    const double textCentreX = w / 2 + iconSide / 2;
    textRect_ = QRectF(bubbleRect_.left() + textCentreX - text.width() / 2, bubbleRect_.top() + h / 2 - textHeight / 2,
                       text.width(), textHeight);
    iconRect_ = icon_.isNull() ? QRectF()
                               : QRectF(bubbleRect_.left() + style_.horizontalPadding,
                                        bubbleRect_.top() + h / 2 - iconSide / 2, iconSide, iconSide);
}

void ToastView::paintEvent(QPaintEvent *)
{
    if (bubbleRect_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity_);

    const double radius = std::min(style_.cornerRadius, bubbleRect_.height() / 2);
    QPainterPath bubble;
    bubble.addRoundedRect(bubbleRect_, radius, radius);
    painter.fillPath(bubble, style_.backgroundColor);

    if (!icon_.isNull()) {
        // Fill the square keeping the icon's proportions, cutting what overflows.
        const QSize side = iconRect_.size().toSize() * icon_.devicePixelRatio();
        const QPixmap scaled = icon_.scaled(side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop((scaled.width() - side.width()) / 2, (scaled.height() - side.height()) / 2,
                         side.width(), side.height());
        painter.drawPixmap(iconRect_, scaled, crop);
    }

    painter.setFont(toastFont(style_.fontSize));
    painter.setPen(style_.textColor);
    painter.drawText(textRect_, Qt::AlignCenter | wrap_, message_);
}

void ToastView::fadeOut()
{
    startFade(this, 1.0, 0.0, style_,
              [this](double value) {
                  opacity_ = value;
                  update();
              },
              [this] { deleteLater(); });
}

// ------------------------------------------------------------------------------ activity view

ActivityView::ActivityView()
    : picture_(appImage(QStringLiteral("loading")))
{
    timer_.setSingleShot(true);
}

bool ActivityView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followHost();
    return QWidget::event(event);
}

void ActivityView::followHost()
{
    if (host_)
        host_->removeEventFilter(this);
    host_ = parentWidget();
    if (!host_)
        return;
    setGeometry(host_->rect());
    // The overlay keeps covering the host when the window is resized under it, so no control
    // becomes clickable at the edges while a request runs.
    host_->installEventFilter(this);
}

bool ActivityView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host_ && event->type() == QEvent::Resize)
        setGeometry(host_->rect());
    return QWidget::eventFilter(watched, event);
}

QRectF ActivityView::pictureRect() const
{
    const QSizeF size = style_.activitySize;
    return QRectF(width() / 2.0 - size.width() / 2, height() / 2.0 - size.height() / 2, size.width(),
                  size.height());
}

void ActivityView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity_);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.2f));
    if (!picture_.isNull())
        painter.drawPixmap(pictureRect(), picture_, QRectF(picture_.rect()));
}

// Clicks on the overlay reach nothing beneath it.
void ActivityView::mousePressEvent(QMouseEvent *event) { event->accept(); }
void ActivityView::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void ActivityView::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void ActivityView::wheelEvent(QWheelEvent *event) { event->accept(); }

void ActivityView::animateOpacity(double from, double to, const Style &style, std::function<void()> done)
{
    if (animation_)
        animation_->stop();
    animation_ = startFade(this, from, to, style,
                           [this](double value) {
                               opacity_ = value;
                               update();
                           },
                           std::move(done));
}

void ActivityView::fadeIn()
{
    animateOpacity(0.0, 1.0, IndicatorStyle::shared(), [] {});
}

void ActivityView::fadeOut()
{
    if (hiding_)
        return;
    hiding_ = true;
    timer_.stop();
    timeoutHandler = nullptr;
    animateOpacity(opacity_, 0.0, IndicatorStyle::shared(), [this] { deleteLater(); });
}

void ActivityView::dismiss()
{
    hiding_ = true;
    timer_.stop();
    timeoutHandler = nullptr;
    if (animation_)
        animation_->stop();
    hide();
    deleteLater();
}

void ActivityView::startTimeout(double seconds, std::function<void()> onExpired)
{
    timer_.disconnect(this);
    connect(&timer_, &QTimer::timeout, this, std::move(onExpired));
    timer_.start(toMilliseconds(seconds));
}

// -------------------------------------------------------------------------------- entry points

namespace {

ToastView *addToast(QWidget *host, ToastView *toast)
{
    toast->setParent(host); // lays the bubble out over the host
    toast->raise();
    toast->show();
    toast->fadeOut();
    return toast;
}

} // namespace

ToastView *makeToast(QWidget *host, const QString &message)
{
    return host ? addToast(host, new ToastView(message)) : nullptr;
}

ToastView *makeToast(QWidget *host, const QString &message, const QString &imageName)
{
    if (!host)
        return nullptr;
    auto *toast = new ToastView(message);
    // A missing image leaves the toast without an icon; the message still shows.
    toast->setIcon(appImage(imageName));
    return addToast(host, toast);
}

ToastView *makeToast(QWidget *host, const QString &message, const Style &style)
{
    return host ? addToast(host, new ToastView(message, style)) : nullptr;
}

double readingSeconds(const QString &message)
{
    // About fifteen characters a second on top of a second to notice it, never longer than eight.
    return std::min(8.0, 1.0 + static_cast<double>(message.size()) / 15.0);
}

ToastView *makeWarningToast(QWidget *host, const QString &message)
{
    if (!host)
        return nullptr;
    DefaultStyle style;
    style.fadeInOutDelay = std::max(style.fadeInOutDelay, readingSeconds(message));
    auto *toast = new ToastView(message, style);
    toast->setIcon(appImage(QStringLiteral("toast_wanning")));
    return addToast(host, toast);
}

ToastView *makeSuccessToast(QWidget *host, const QString &message)
{
    return makeToast(host, message, QStringLiteral("toast_succeed"));
}

ActivityView *activityView(QWidget *host)
{
    if (!host)
        return nullptr;
    return host->property(kActivityViewKey).value<QPointer<ActivityView>>().data();
}

ActivityView *showActivity(QWidget *host, double seconds, std::function<void()> timeoutHandler)
{
    if (!host)
        return nullptr;
    if (ActivityView *earlier = activityView(host))
        earlier->dismiss();

    auto *view = new ActivityView();
    view->timeoutHandler = std::move(timeoutHandler);
    view->setParent(host); // covers the host
    host->setProperty(kActivityViewKey, QVariant::fromValue(QPointer<ActivityView>(view)));
    view->raise();
    view->show();
    view->fadeIn();

    // The time-out belongs to this indicator: hiding or replacing it stops the timer, so an old
    // time limit never takes down a newer indicator.
    view->startTimeout(seconds, [view] {
        const QPointer<ActivityView> alive(view);
        if (view->timeoutHandler) {
            const std::function<void()> handler = view->timeoutHandler; // it may hide or replace us
            handler();
        }
        if (alive && !alive->isHiding())
            alive->fadeOut();
    });
    return view;
}

void hideActivity(QWidget *host)
{
    if (ActivityView *view = activityView(host))
        view->fadeOut();
}

} // namespace pravelo::uikit
