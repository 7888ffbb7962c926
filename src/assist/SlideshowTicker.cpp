/*
 * Implements the slideshow clock with a precise QTimer that repeats until it is stopped or
 * destroyed.
 */
#include "assist/SlideshowTicker.h"

#include <QTimer>

namespace pravelo::assist {

namespace {

class TimerTicker : public SlideshowTicker {
public:
    TimerTicker() { timer_.setTimerType(Qt::PreciseTimer); }

    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        timer_.stop();
        // Drops the tick of an earlier start; otherwise connections would pile up and one timeout
        // would run the old ticks too.
        timer_.disconnect();
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<SlideshowTicker> makeTimerTicker() { return std::make_unique<TimerTicker>(); }

} // namespace pravelo::assist
