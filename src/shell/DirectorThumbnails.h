#pragma once
// The live thumbnails of the director page's camera cards. One sink per page is the frame
// consumer of every listed camera; each camera has its own slot, keyed by the camera object (two
// cameras of the same name never share a card), whose video view is entered before the sink
// registers with the camera.
//
// Threads: frames arrive on each camera's "device.entity" thread. There a frame is taken at most
// 15 times a second per camera, scaled to 160 x 90 and drawn into the card's VideoRenderingView,
// whose one-picture mailbox keeps the newest and posts one repaint at a time to the main thread:
// the main thread only paints the small picture. `slots_` is guarded by `mutex_`; a slot's view
// by the slot's own mutex, held while a picture is handed over; a slot's scaler and clock are
// touched only on its camera's thread. The page detaches every slot before its cards go, so a
// frame still in flight finds no view to reach.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "devices/QVDeviceEntity.h"

namespace pravelo::media {
class QVFFVideoScale;
}

namespace pravelo::output {
class VideoRenderingView;
}
namespace pravelo::shell {

class ThumbnailSlot {
public:
    static constexpr int width = 160;
    static constexpr int height = 90;
    static constexpr std::chrono::milliseconds minInterval{1000 / 15};

    ThumbnailSlot();
    ~ThumbnailSlot();

    // Main thread.
    void attach(output::VideoRenderingView *view);
    // Main thread: waits for a picture being handed over; no picture reaches the view after.
    void detach();
    // The camera's thread: scales and draws the frame unless one was taken less than 1/15 s ago.
    void offer(const AVFrame *frame);
    // How many pictures were scaled so far (any thread).
    int scaled() const;

private:
    mutable std::mutex mutex_;
    output::VideoRenderingView *view_ = nullptr; // guarded by mutex_
    int scaled_ = 0;                             // guarded by mutex_
    // The camera's thread only.
    std::unique_ptr<media::QVFFVideoScale> scaler_;
    int scalerFormat_ = -1, scalerWidth_ = 0, scalerHeight_ = 0;
    std::chrono::steady_clock::time_point lastTaken_{};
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
