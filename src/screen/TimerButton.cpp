/*
 * Counts timer ticks on a button and shows them as a clock, putting the caption back on stop.
 * start() goes through stop() first, so a second start simply begins again from zero; from then on
 * each timeout runs updateTimer(), which raises the count, retitles the button and calls the
 * owner's callback. The gradient is painted on a child widget behind the content, not on the
 * button itself.
 */
#include "screen/TimerButton.h"

#include "screen/RecorderSpaceView.h"

#include "uikit/MacroColor.h"
#include "uikit/ViewExtensions.h"

namespace pravelo::screen {

TimerButton::TimerButton(const QString &title, const QColor &titleColor, const QColor &selectedTitleColor,
                         const QPixmap &image, const QPixmap &selectedImage, const QRect &frame, QWidget *parent)
    : uikit::CustomButton(frame, QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), parent), originTitle_(title),
      backView_(new QWidget(this))
{
    // The back covers the whole button, so it has to let clicks through.
    backView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    backView_->lower(); // beneath the image and the title
    backView_->setGeometry(rect());
    defaultTitleColor = titleColor;
    this->selectedTitleColor = selectedTitleColor;
    defaultImage = image;
    this->selectedImage = selectedImage;
    setImagePosition(ImagePosition::left);
    setAlignment(Qt::AlignLeft);
    setTitle(title);
    refreshAppearance();
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TimerButton::updateTimer);
}

TimerButton::~TimerButton() { timer_.stop(); }

void TimerButton::resizeEvent(QResizeEvent *event)
{
    uikit::CustomButton::resizeEvent(event);
    backView_->setGeometry(rect());
}

QString TimerButton::clockText(std::int64_t seconds) { return RecorderSpaceView::clockText(seconds); }

void TimerButton::showBackground(bool running)
{
    const QList<QColor> colors = running ? QList<QColor>{uikit::colorFromHexString("#FF5866"), uikit::colorFromHexString("#FF5866")}
                                         : QList<QColor>{uikit::colorFromHexString("#84CCE6"), uikit::colorFromHexString("#5B81FF")};
    uikit::setGradientBackground(backView_, colors, uikit::GradientDirection::diagonal);
}

void TimerButton::start(bool withBackground)
{
    stop(false);
    timeCount_ = 0;
    timer_.start(tickLength_);
    if (withBackground)
        showBackground(true);
    setTitle(clockText(0));
}

// The count survives a stop, so timeCount() still gives the length of the last run until the next
// start().
void TimerButton::stop(bool withBackground)
{
    timer_.stop();
    if (withBackground)
        showBackground(false);
    setTitle(originTitle_);
}

void TimerButton::updateTimer()
{
    ++timeCount_;
    setTitle(clockText(timeCount_));
    // Called last: if the owner calls stop() from here, the clock text does not overwrite the
    // caption.
    if (onTimerUpdate)
        onTimerUpdate(timeCount_);
}

} // namespace pravelo::screen
