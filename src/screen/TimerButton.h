#pragma once
// The bottom bar's running clock: a button that, once started, counts whole seconds and shows
// them as "%02d:%02d:%02d" (hours grow past 99), and shows its caption again when stopped. With a
// background, running shows a flat red back (#FF5866) and idle the blue gradient (#84CCE6 to
// #5B81FF), the live button's look.
//
// Each tick calls onTimerUpdate once with the count after the tick (1 first, then 2, 3 ...), on
// the main thread, where start and stop run too: an owner that cuts a recording on a tick never
// races a stop.
//
// Threads: main thread only.

#include "uikit/CustomButton.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace pravelo::screen {

class TimerButton : public uikit::CustomButton {
    Q_OBJECT
public:
    TimerButton(const QString &title, const QColor &titleColor, const QColor &selectedTitleColor, const QPixmap &image,
                const QPixmap &selectedImage, const QRect &frame = {}, QWidget *parent = nullptr);
    ~TimerButton() override;

    // Restarts counting from zero ("00:00:00"); with a background, the running look.
    void start(bool withBackground);
    // Stops counting and shows the caption; with a background, the idle look.
    void stop(bool withBackground);
    // One tick: the count grows by one, the title shows it, onTimerUpdate hears it.
    void updateTimer();

    bool running() const { return timer_.isActive(); }
    std::int64_t timeCount() const { return timeCount_; }
    const QString &originTitle() const { return originTitle_; }
    // The caption shown while stopped (a language change); the title itself is left as it is.
    void setOriginTitle(const QString &title) { originTitle_ = title; }
    QWidget *backView() const { return backView_; }
    // The length of one tick (tests shorten it); takes effect at the next start.
    void setTickLength(std::chrono::milliseconds length) { tickLength_ = length; }

    std::function<void(std::int64_t)> onTimerUpdate;

    // "%02d:%02d:%02d" of whole seconds.
    static QString clockText(std::int64_t seconds);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showBackground(bool running);

    QTimer timer_;
    std::int64_t timeCount_ = 0;
    QString originTitle_;
    QWidget *backView_;
    std::chrono::milliseconds tickLength_{1000};
};

} // namespace pravelo::screen
