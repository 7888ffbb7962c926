#pragma once
// The clock of a slideshow's automatic change: a repeating tick every interval, the first one a
// full interval after start. The studio's ticker is a QTimer on the GUI thread; tests hand a view
// a ticker they fire themselves, so nothing depends on the wall clock.
//
// Threads: GUI thread only; the tick is called there.

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace pravelo::assist {

class SlideshowTicker {
public:
    virtual ~SlideshowTicker() = default;
    // Starts again from now: any running interval is dropped.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// A QTimer owned by the ticker: it stops with the ticker.
std::unique_ptr<SlideshowTicker> makeTimerTicker();

} // namespace pravelo::assist
