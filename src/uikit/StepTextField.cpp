/*
 * Keeps a number, its text and a pair of stepping arrows in agreement. A user's edit goes through
 * handleTextChange and a step through stepperValueChanged; both pass the number to
 * StepTextField::setValue, which rewrites text and stepper, and then call valueChanged. This does
 * not loop, because QLineEdit emits textEdited only for user edits and StepperView::setValue emits
 * nothing.
 */
#include "uikit/StepTextField.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "uikit/RectTextField.h"
#include "uikit/ViewExtensions.h"

namespace pravelo::uikit {

namespace {

// The frame's light grey (two thirds white).
const QColor kFrameColor(170, 170, 170);
constexpr double kCornerRadius = 4;

// The text's decimal digits of any script, in order.
QString decimalDigits(const QString &text)
{
    QString digits;
    // Walking code points instead of UTF-16 units keeps digits stored as surrogate pairs whole.
    for (const char32_t code : text.toUcs4()) {
        if (QChar::category(code) == QChar::Number_DecimalDigit)
            digits.append(QString::fromUcs4(&code, 1));
    }
    return digits;
}

// The C library's conversion: fails on an empty text, leading blanks or anything left over (such
// as digits of other scripts).
bool toDouble(const QString &text, double *value)
{
    const QByteArray bytes = text.toUtf8();
    // strtod skips leading blanks by itself, so they have to be turned down here.
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return false;
    char *end = nullptr;
    errno = 0;
    *value = std::strtod(bytes.constData(), &end);
    return end == bytes.constData() + bytes.size();
}

} // namespace

// ------------------------------------------------------------------------------------- stepper

StepperView::StepperView(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::ArrowCursor);
}

void StepperView::setValue(double value)
{
    value_ = std::clamp(value, minValue, maxValue);
    update();
}

void StepperView::stepUp()
{
    step(increment);
}

void StepperView::stepDown()
{
    step(-increment);
}

void StepperView::step(double delta)
{
    double next = value_ + delta;
    // An overshoot lands on the end itself and the excess is dropped: with the defaults 255 + 1
    // gives 0 and 0 - 1 gives 255. Without wrapping the value stops at the end it reached, and
    // stepped is still emitted.
    if (next > maxValue)
        next = valueWraps ? minValue : maxValue;
    else if (next < minValue)
        next = valueWraps ? maxValue : minValue;
    value_ = next;
    emit stepped();
}

void StepperView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->position().y() < height() / 2.0)
        stepUp();
    else
        stepDown();
}

void StepperView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = kWidth, h = height(), mid = h / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    // At height 30 the upper arrow spans y 9.5 to 13 and the lower one 17 to 20.5.
    const double half = 3.5, rise = 3.5, cx = w / 2;
    QPainterPath up;
    up.moveTo(cx - half, mid - 2);
    up.lineTo(cx + half, mid - 2);
    up.lineTo(cx, mid - 2 - rise);
    up.closeSubpath();
    QPainterPath down;
    down.moveTo(cx - half, mid + 2);
    down.lineTo(cx + half, mid + 2);
    down.lineTo(cx, mid + 2 + rise);
    down.closeSubpath();
    painter.drawPath(up);
    painter.drawPath(down);
}

// ---------------------------------------------------------------------------------- step field

StepTextField::StepTextField(const QRect &frame, QWidget *parent)
    : BaseView(frame, parent), textField_(editableWhiteLabel(this)), stepper_(new StepperView(this))
{
    setupUI();
}

void StepTextField::setupUI()
{
    connect(stepper_, &StepperView::stepped, this, &StepTextField::stepperValueChanged);
    connect(textField_, &QLineEdit::textEdited, this, &StepTextField::handleTextChange);
    textField_->setText(QString::number(value_));
    layoutSubviews();
}

void StepTextField::setValue(int value)
{
    // The number is kept as given, while the stepper clamps its copy to its own range.
    value_ = value;
    textField_->setText(QString::number(value_));
    stepper_->setValue(value_);
}

void StepTextField::setShowStep(bool show)
{
    showStep_ = show;
    stepper_->setVisible(show);
    layoutSubviews();
}

void StepTextField::handleTextChange()
{
    if (!showStep_)
        return;
    const QString digits = decimalDigits(textField_->text());
    if (digits != textField_->text())
        textField_->setText(digits);
    double number = 0;
    // An emptied field or digits of another script end here: value_ and the stepper keep the last
    // number and nothing is reported.
    if (!toDouble(textField_->text(), &number))
        return;
    // Clamping comes before the cast because a long run of digits may exceed an int. With the
    // defaults, typing 300 rewrites the text to 255 and reports 255; value() is already new when
    // the callback runs.
    const double clamped = number < minValue ? minValue : (number > maxValue ? maxValue : number);
    setValue(static_cast<int>(std::trunc(clamped)));
    if (valueChanged)
        valueChanged(clamped);
}

void StepTextField::stepperValueChanged()
{
    const double stepped = stepper_->value();
    setValue(static_cast<int>(std::trunc(stepped)));
    if (valueChanged)
        valueChanged(stepped);
}

void StepTextField::layoutSubviews()
{
    const int W = width(), H = height();
    if (showStep_) {
        stepper_->setGeometry(W - StepperView::kWidth, 0, StepperView::kWidth, H);
        // Needs the stepper placed first: at 100 by 30 its x is 85, so the text gets a width of 80
        // and ends at the stepper's edge. The bound of 0 covers tiny frames, such as the default
        // empty one.
        textField_->setGeometry(5, 2, std::max(0, stepper_->x() - 5), std::max(0, H - 4));
    } else {
        textField_->setGeometry(2, 2, std::max(0, W - 4), std::max(0, H - 4));
    }
}

void StepTextField::resizeEvent(QResizeEvent *event)
{
    BaseView::resizeEvent(event);
    layoutSubviews();
}

void StepTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRoundedBox(painter, QRectF(rect()), Qt::transparent, kFrameColor, kCornerRadius);
}

} // namespace pravelo::uikit
