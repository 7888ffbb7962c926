#pragma once
// The live thumbnails of the director page's camera cards. One sink per page is the frame
// consumer of every listed camera; each camera has its own slot, keyed by the camera object (two
// cameras of the same name never share a card), whose view is entered before the sink registers
// with the camera.
//
// Threads: frames arrive on each camera's "device.entity" thread. There a frame is taken at most
// 15 times a second per camera, scaled to 160 x 90 and left in the slot's one-picture mailbox
// (newer replaces older); one pick-up at a time is posted to the main thread, which only shows
// the small picture. `slots_` is guarded by `mutex_`; a slot's view and picture by the slot's
// own mutex; a slot's scaler and clock are touched only on its camera's thread. A view detaches
// itself from its slot when it goes, and the page detaches every slot before it goes, so a frame
// still in flight finds no view to reach.

#include <QImage>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "devices/QVDeviceEntity.h"

namespace pravelo::media {
class QVFFVideoScale;
}

namespace pravelo::shell {

class ThumbnailView;

class ThumbnailSlot {
public:
    static constexpr int width = 160;
    static constexpr int height = 90;
    static constexpr std::chrono::milliseconds minInterval{1000 / 15};

    ThumbnailSlot();
    ~ThumbnailSlot();

    // Main thread.
    void attach(ThumbnailView *view);
    void detach();
    // The camera's thread: scales and posts the frame unless one was taken less than 1/15 s ago.
    void offer(const AVFrame *frame);
    // Main thread: the newest picture, and the next frame may post again.
    QImage take();
    // How many pictures were scaled so far (any thread).
    int scaled() const;

private:
    mutable std::mutex mutex_;
    ThumbnailView *view_ = nullptr; // guarded by mutex_
    QImage picture_;                // guarded by mutex_
    bool pickupPending_ = false;    // guarded by mutex_
    int scaled_ = 0;                // guarded by mutex_
    // The camera's thread only.
    std::unique_ptr<media::QVFFVideoScale> scaler_;
    int scalerFormat_ = -1, scalerWidth_ = 0, scalerHeight_ = 0;
    std::chrono::steady_clock::time_point lastTaken_{};
};

// The picture of one card: the newest thumbnail, stretched, with rounded corners.
class ThumbnailView : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailView(std::shared_ptr<ThumbnailSlot> slot, QWidget *parent = nullptr);
    ~ThumbnailView() override;

    const QImage &shown() const { return shown_; }
    // Main thread: takes the slot's newest picture and repaints.
    void pickUp();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<ThumbnailSlot> slot_;
    QImage shown_;
};

class DirectorThumbnails : public devices::QVDeviceEntityDelegate {
public:
    // Main thread: the slot of `camera` (made on first use).
    std::shared_ptr<ThumbnailSlot> slotFor(const devices::QVDeviceEntity *camera);
    // Main thread: every slot lets go of its view and frames are ignored from now on.
    void detachAll();

    void receivedVideoFrame(devices::QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item) override;
    void receivedAudioFrame(devices::QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override {}

private:
    std::mutex mutex_;
    std::map<const devices::QVDeviceEntity *, std::shared_ptr<ThumbnailSlot>> slots_; // guarded by mutex_
};

} // namespace pravelo::shell
