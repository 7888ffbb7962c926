/*
 * Maps integer slider steps and progress values onto doubles and draws the parts the platform
 * style does not. The zoom slider stores its position only as a QSlider step: a double is turned
 * into a step on the way in and computed back from it on the way out, so code that changes the
 * bounds or the step count reads the double first and sets it again afterwards. The progress bar
 * paints its empty part itself and leaves the filled part to a child widget whose width is the
 * progress.
 */
#include "uikit/RectSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <cmath>

#include "uikit/MacroColor.h"

namespace pravelo::uikit {

namespace {

// Steps of the zoom slider when it may stop anywhere: over a range of 0 to 1 it resolves
// thousandths.
constexpr int kFreeSteps = 1000;

// The filled part of a progress bar: a colour, an image stretched over it, or both.
class ProgressFill : public QWidget {
public:
    using QWidget::QWidget;
    std::optional<QColor> color;
    QPixmap image;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (color)
            painter.fillRect(rect(), *color);
        if (!image.isNull())
            painter.drawPixmap(rect(), image);
    }
};

} // namespace

RectSlider::RectSlider(const QRect &frame, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setGeometry(frame);
}

// ----------------------------------------------------------------------------------- tick marks

QList<RectBlobSliderCell::Tick> RectBlobSliderCell::tickMarks(double knobThickness, int n, double width,
                                                             double height)
{
    QList<Tick> ticks;
    if (n < 1)
        return ticks;
    // Each further tick is pulled back by k / n, since the knob's centre travels less than the
    // full width. With a knob of 20, 5 ticks and a width of 200 the shift is 4: the first tick
    // lies at x = 9, the middle one at 100 + 9 - 8 = 101, the last at 200 + 9 - 16 = 193.
    const double k = knobThickness, shift = k / n, y = (height - 8) / 2;
    for (int i = 0; i < n; ++i) {
        // With one tick only the first is drawn, at the start (the spacing has no meaning then).
        const double x = (n == 1 ? 0.0 : i * width / (n - 1)) + k / 2 - 1 - i * shift;
        // With an even count the middle is the later of the two central ticks: 4 ticks give long
        // ones at 0, 2 and 3.
        const bool isLong = i == 0 || i == n / 2 || i == n - 1;
        ticks.append({QRectF(x, y, 2, isLong ? 16 : 8), isLong});
    }
    return ticks;
}

void RectBlobSliderCell::drawTickMarks(QPainter &painter, const QList<Tick> &ticks)
{
    const QColor color = colorFromHexString(tickColor);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so it adds half a pixel on each side: a tick 2 wide is
    // painted 3 wide.
    painter.setPen(QPen(color, 1));
    painter.setBrush(color);
    for (const Tick &tick : ticks) {
        QPainterPath path;
        path.addRoundedRect(tick.rect, 1, 1);
        painter.drawPath(path);
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------- blob slider

RectBlobSlider::RectBlobSlider(const QRect &frame, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setGeometry(frame);
    updateSteps();
}

void RectBlobSlider::setDoubleRange(double minValue, double maxValue)
{
    // Read before the bounds change, because doubleValue() is computed from them. A value of 0.5
    // in 0 to 1 moves from step 500 to step 250 when the range becomes 0 to 2; one outside the new
    // range ends at its nearer bound.
    const double current = doubleValue();
    minValue_ = minValue;
    maxValue_ = maxValue;
    setDoubleValue(current);
}

double RectBlobSlider::doubleValue() const
{
    // An empty step range would divide by zero below.
    if (maximum() <= minimum())
        return minValue_;
    return minValue_ + (maxValue_ - minValue_) * (value() - minimum()) / (maximum() - minimum());
}

void RectBlobSlider::setDoubleValue(double value)
{
    // The value is clamped to the range and rounded to the nearest step. With a range of 1 to 5
    // and 5 ticks as the only stops, 2.2 gives 0.3 * 4 = 1.2, so step 1, and doubleValue() then
    // returns 2. An empty or reversed range gives step 0.
    const double span = maxValue_ - minValue_;
    const double fraction = span > 0 ? std::clamp((value - minValue_) / span, 0.0, 1.0) : 0.0;
    setValue(static_cast<int>(std::lround(fraction * maximum())));
}

void RectBlobSlider::setNumberOfTickMarks(int count)
{
    tickMarks_ = std::max(0, count);
    updateSteps();
}

void RectBlobSlider::setAllowsTickMarkValuesOnly(bool only)
{
    tickValuesOnly_ = only;
    updateSteps();
}

void RectBlobSlider::updateSteps()
{
    // Must be read before setRange(), which clamps the old step to the new maximum: going from
    // 1000 steps to 4, step 500 would become 4, the far end, whereas 0.5 set again lands on step
    // 2.
    const double current = doubleValue();
    // n ticks have n - 1 intervals. Fewer than two ticks leave nothing to step between, so the
    // slider then moves freely.
    const int steps = tickValuesOnly_ && tickMarks_ >= 2 ? tickMarks_ - 1 : kFreeSteps;
    setRange(0, steps);
    // Qt's default page step of 10 would jump over ticks.
    setPageStep(1);
    setDoubleValue(current);
    update();
}

double RectBlobSlider::knobThickness() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
}

void RectBlobSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Keeps the style from adding ticks of its own. The groove, our ticks and the handle are drawn
    // in that order, so the knob covers the ticks.
    option.tickPosition = QSlider::NoTicks;
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    RectBlobSliderCell::drawTickMarks(
        painter, RectBlobSliderCell::tickMarks(knobThickness(), tickMarks_, width(), height()));
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void RectBlobSlider::mouseReleaseEvent(QMouseEvent *event)
{
    QSlider::mouseReleaseEvent(event); // ends the drag
    if (lastValueBlock)
        lastValueBlock(doubleValue());
}

// --------------------------------------------------------------------------------- progress bar

RectProgressBar::RectProgressBar(const QRect &frame, QWidget *parent)
    : QWidget(parent), progressView_(new ProgressFill(this))
{
    setGeometry(frame);
    progressView_->setGeometry(0, 0, 1, height());
}

void RectProgressBar::setTintImage(const QPixmap &image)
{
    tintImage_ = image;
    // The cast holds because the constructor makes progressView_ a ProgressFill and it is not
    // replaced.
    static_cast<ProgressFill *>(progressView_)->image = image;
    progressView_->update();
}

void RectProgressBar::setTintColor(const QColor &color)
{
    tintColor_ = color;
    shownTint_ = color;
    static_cast<ProgressFill *>(progressView_)->color = color;
    progressView_->update();
}

void RectProgressBar::setEmptyColor(const QColor &color)
{
    emptyColor_ = color;
    shownEmpty_ = color;
    update();
}

void RectProgressBar::updateProgress(double value)
{
    // Written as negated comparisons so that a NaN bound also returns here.
    if (!(minValue < maxValue) || !(minValue <= doubleValue))
        return;
    const double fraction = (value - minValue) / (maxValue - minValue);
    // The fraction is fixed now but the width is read when the timer fires, so a layout change in
    // between counts: 0.25 on a bar then 200 wide gives 50. With `this` as context, the call is
    // dropped if the bar is destroyed first.
    QTimer::singleShot(0, this, [this, fraction] {
        const QRect frame = progressView_->geometry();
        progressView_->setGeometry(frame.x(), frame.y(), static_cast<int>(std::lround(width() * fraction)),
                                   frame.height());
    });
}

void RectProgressBar::paintEvent(QPaintEvent *)
{
    // Until setEmptyColor() is called the bar stays transparent, although emptyColor() already
    // reports a default.
    if (!shownEmpty_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), *shownEmpty_);
}

void RectProgressBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect frame = progressView_->geometry();
    progressView_->setGeometry(frame.x(), frame.y(), frame.width(), height());
}

} // namespace pravelo::uikit
