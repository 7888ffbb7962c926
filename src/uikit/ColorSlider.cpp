/*
 * Paints a capsule slider and turns mouse positions into values. A left press on the enabled
 * slider starts a drag; from then until the release, each mouse event stores the pointer's value
 * in value_ and goes through report(), which repaints and calls colorChosen. Values set in code
 * are clamped and repainted without that call. Drawing and hit testing share one geometry: the
 * track is inset by half the height at both ends, so that the knob stays inside the widget.
 */
#include "uikit/ColorSlider.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pravelo::uikit {

namespace {

const QColor kDisabledKnob(251, 251, 251);

} // namespace

ColorSlider::ColorSlider(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    setFocusPolicy(Qt::NoFocus);
}

void ColorSlider::setRange(double minValue, double maxValue)
{
    minValue_ = minValue;
    maxValue_ = maxValue;
    // std::clamp needs a lower bound that is not above the upper one; with std::max an inverted
    // range collapses to minValue_ instead of being undefined behaviour.
    value_ = std::clamp(value_, minValue_, std::max(minValue_, maxValue_));
    update();
}

void ColorSlider::setDoubleValue(double value)
{
    value_ = std::clamp(value, minValue_, std::max(minValue_, maxValue_));
    update();
}

double ColorSlider::knobCenterX() const
{
    const double H = height();
    const double trackLeft = H / 2, trackWidth = width() - H;
    if (maxValue_ - minValue_ == 0)
        return trackLeft;
    // Divided by the maximum, as the sliders of the picker (minimum 0) need.
    return trackLeft + (value_ - minValue_) / maxValue_ * trackWidth;
}

QRectF ColorSlider::knobRect() const
{
    const double H = height();
    return QRectF(knobCenterX() - H / 2, 0, H, H).adjusted(knobInset, knobInset, -knobInset, -knobInset);
}

QList<QColor> ColorSlider::gradientColors() const
{
    QList<QColor> colors;
    if (colorType == ColorType::hue) {
        // Eleven stops, a tenth of the hue circle apart; hue 1 is red again like hue 0, so both
        // ends of the track match.
        for (int i = 0; i <= 10; ++i)
            colors.append(QColor::fromHsvF(i / 10.0f, 1, 1).toRgb());
    } else {
        for (int i = 0; i <= 255; ++i)
            colors.append(QColor::fromRgbF(1, 1, 1, i / 255.0f));
    }
    return colors;
}

QColor ColorSlider::currentColor() const
{
    if (!isEnabled())
        return kDisabledKnob;
    const float fraction = maxValue_ != 0 ? static_cast<float>(value_) / static_cast<float>(maxValue_) : 0.0f;
    if (colorType == ColorType::hue)
        return QColor::fromHsvF(std::clamp(fraction, 0.0f, 1.0f), 1, 1).toRgb();
    return QColor::fromRgbF(1, 1, 1, std::clamp(fraction, 0.0f, 1.0f));
}

double ColorSlider::shadowOpacity() const
{
    return isEnabled() ? 0.35 : 0.1;
}

void ColorSlider::layoutLayers()
{
    update();
}

void ColorSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double H = height();

    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), H / 2, H / 2);
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), 0));
    const QList<QColor> colors = gradientColors();
    for (qsizetype i = 0; i < colors.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / static_cast<double>(colors.size() - 1), colors[i]);
    painter.fillPath(capsule, gradient);

    const QRectF knob = knobRect();
    // A soft shadow half a point below the knob.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * shadowOpacity())));
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-1, -1, 1, 1));
    // The white ring is drawn inside the knob so that the knob keeps within the slider's height.
    const double inset = knobRing / 2.0;
    painter.setPen(QPen(Qt::white, knobRing));
    painter.setBrush(currentColor());
    painter.drawEllipse(knob.adjusted(inset, inset, -inset, -inset));
}

double ColorSlider::valueAt(double x) const
{
    const double H = height(), trackWidth = width() - H;
    // A slider no wider than it is tall has no track to divide by.
    if (trackWidth <= 0)
        return minValue_;
    // With width 200 and height 20, x = 55 gives (55 - 10) / 180 = 0.25; a pointer dragged past an
    // end stays at that end's value.
    const double fraction = std::clamp((x - H / 2) / trackWidth, 0.0, 1.0);
    return minValue_ + fraction * (maxValue_ - minValue_);
}

void ColorSlider::report()
{
    update();
    if (colorChosen) {
        const double fraction = maxValue_ != 0 ? static_cast<float>(value_) / static_cast<float>(maxValue_) : 0.0;
        colorChosen(fraction, currentColor());
    }
}

void ColorSlider::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    isTracking_ = true;
    value_ = valueAt(event->position().x());
    report();
}

void ColorSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isTracking_)
        return;
    value_ = valueAt(event->position().x());
    report();
}

void ColorSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isTracking_)
        return;
    value_ = valueAt(event->position().x());
    // Cleared before the last report, so a colorChosen handler can tell the end of a drag by
    // isTracking() being false.
    isTracking_ = false;
    report();
}

} // namespace pravelo::uikit
