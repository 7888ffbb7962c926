#pragma once
// What the two video panes of the screen area (preview and output) share: where the 16:9 picture
// goes, a plain coloured ground, and when a pane has lost its picture.
//
// Threads: main thread.

#include <QRect>
#include <QSize>

#include <atomic>
#include <functional>

class QColor;
class QObject;
class QWidget;

namespace pravelo::devices {
class QVConnectedService;
}

namespace pravelo::screen {

// The black cover of a video pane while no picture arrives. It is shown at once, and hidden by one
// queued call after the next picture, so a pane never posts work to the main thread per picture.
class PictureMask {
public:
    // The cover; it must be a child of the pane that holds this mask.
    void setView(QWidget *view) { view_ = view; }
    // Main thread.
    void show();
    // Any thread, while the pane lives.
    void pictureArrived();
    bool shown() const { return shown_.load(); }

private:
    QWidget *view_ = nullptr;
    std::atomic<bool> shown_{true};
};

// The largest 16:9 rectangle above `bottomSpace` points of the pane, centred; where the pane is
// short the shape and the space below win over filling the width.
QRect fittedVideoRect(QSize pane, int bottomSpace);

// Fills the view's background with one colour.
void fillWithColour(QWidget *view, const QColor &colour);

// Calls `lost` (on the main thread, while `context` lives) when the pane's picture is gone: the
// last camera was removed, or the current camera's session ended.
void onPictureLost(devices::QVConnectedService *cameras, QObject *context, std::function<void()> lost);

} // namespace pravelo::screen
