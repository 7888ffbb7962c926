#pragma once
// The video compositor: takes camera pictures (YUV420P), optionally cuts a rectangle out of each and
// scales it back to its own size (digital zoom), lays the overlays over it and hands every composed
// picture to one output callback, on a worker thread of its own. While no picture is waiting and the
// screen is closed it makes black pictures of its own size at its frame rate, so its consumer keeps
// receiving pictures.
//
// Threads: pushFrame from the feeding thread; the overlay operations and the settings from their
// callers; the output callback runs on the worker ("compositor"), from a copy taken out of its
// slot, so a clear may return while a call is still running. Four locks, never nested:
// queueMutex_ (frame queue), overlayMutex_ (overlay list and entries), settingsMutex_
// (screenOpen_, running_, cut-out rectangle) and the callback slot's own. start and stop are
// serialised by controlMutex_; the callback must not call them.

#include "media/compose/QVOverlayContext.h"
#include "media/frames/GuardedCallback.h"
#include "media/frames/QVFFThread.h"
#include "media/picture/QVStreamVideoScale.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

// The compositor's own copy of one overlay.
struct OverlayEntry {
    int32_t kind = QVBaseOverlayContext::kKindUnset;
    FrameWithBufferPtr frame; // YUV420P picture to draw, or none yet
    QVRect rect;                // in canvas pixels (the picture's own when canvasWidth is 0)
    std::vector<uint8_t> alpha; // one coverage byte per pixel of frame, rows of frame width; may be empty
    bool visible = true;
    int32_t uid = -1;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    cv::Mat source; // an image overlay's own picture, kept to scale it for pictures of another size

    // The image scaled for the last picture size that needed it.
    FrameWithBufferPtr scaledFrame;
    std::vector<uint8_t> scaledAlpha;
    int scaledWidth = 0;
    int scaledHeight = 0;
};

// Where a rectangle of a canvasWidth x canvasHeight canvas lies on a picture of pictureWidth x
// pictureHeight: each edge scaled by the picture's ratio on its axis (the width ratio on both when
// canvasHeight is 0) and floored, so overlays that meet on the canvas meet on the picture. The
// rectangle as it is when canvasWidth is 0 or the sizes agree.
QVRect placeOnPicture(const QVRect &rect, int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight);

class QVVideoCompositor {
public:
    // Receives one composed picture; the receiver owns it (free it with freeFrameWithBuffer). A
    // plain picture block, or a reference-counted picture that others may share: read only.
    // Called on the worker thread.
    using FrameCallback = std::function<void(AVFrame *frame)>;

    static constexpr int kMaxQueuedFrames = 11;

    QVVideoCompositor(int width, int height, int frameRate);
    // Stops, then frees the queued frames, the callback and the overlays.
    ~QVVideoCompositor();

    QVVideoCompositor(const QVVideoCompositor &) = delete;
    QVVideoCompositor &operator=(const QVVideoCompositor &) = delete;

    // Starts the worker unless one runs. The running flag is set before the worker exists, so a
    // picture pushed right after start is kept and a stop right after start ends the new worker.
    void start();
    // Clears the running flag and joins the worker, which first works off the queued pictures.
    void stop();
    bool isRunning() const { return running_.load(); }

    void setScreenOpen(bool open);
    bool screenOpen() const { return screenOpen_.load(); }
    // Cut-out rectangle, the origin rounded toward zero to even numbers. At composing time it is
    // clamped into the picture; a negative origin, an empty size or all zeros switch it off, and one
    // that still covers the whole width or height is not applied.
    void setCropSize(int x, int y, int width, int height);
    QVRect cropSize() const;

    // Takes ownership of frame. While running, queues it as it is (at most kMaxQueuedFrames; the
    // oldest is dropped first); otherwise the frame is freed. A reference-counted picture that
    // others may still read is copied only when the compositor draws on it (an overlay, the
    // cut-out); a picture that passes unchanged reaches the callback as the same reference.
    void pushFrame(AVFrame *frame);
    void setFrameCallback(FrameCallback callback);
    void clearFrameCallback();

    // Overlays, identified by uid and drawn in the order added (a later one covers an earlier one).
    // Adding a uid that exists does nothing; updating or removing one that does not exist changes
    // nothing.
    void addImageOverlay(const QVImageOverlayContext &context);
    void updateImageOverlay(const QVImageOverlayContext &context);
    void addVideoOverlay(const QVVideoOverlayContext &context);
    // Consumes context.frame in every case.
    void updateVideoOverlay(QVVideoOverlayContext &context);
    void removeOverlay(int32_t uid);

    int width() const { return width_; }
    int height() const { return height_; }
    int frameRate() const { return frameRate_; }
    int queuedFrames() const;
    std::vector<int32_t> overlayUids() const;

    // The YUV420P picture and coverage of an RGBA/RGB image: odd sizes cut down to even ones, the
    // fourth channel taken as coverage. Null for an empty or unusable image.
    static FrameWithBufferPtr prepareImage(const cv::Mat &image, std::vector<uint8_t> &alpha);

private:
    void run();
    // Waits for the next picture; null when the worker should end. Makes a black picture when the
    // screen is closed and nothing came.
    FrameWithBufferPtr nextFrame();
    // Puts the cut-out, scaled back to the picture's size, in the picture's place.
    void applyCutOut(FrameWithBufferPtr &picture) const;
    // Draws the overlays on the picture (made the compositor's own first); image overlays made for
    // another picture size are scaled once per size and kept. The worker only.
    void drawOverlays(FrameWithBufferPtr &picture);
    // Makes the picture one this compositor may draw on: a reference-counted picture that others
    // may still read is replaced by a copy. False when memory runs out.
    static bool ownPicture(FrameWithBufferPtr &frame);
    static void drawImageOverlay(AVFrame *frame, OverlayEntry &entry, const QVRect &place);
    void wakeWorker();
    // The overlay with this id, or null; the caller holds overlayMutex_.
    OverlayEntry *findOverlay(int32_t uid);
    // Adds the entry unless an overlay with its id is already there.
    void addOverlayOnce(OverlayEntry entry);

    const int width_;
    const int height_;
    const int frameRate_;

    std::atomic<bool> screenOpen_{true}; // written under settingsMutex_
    std::atomic<bool> running_{false};   // written under settingsMutex_

    mutable std::mutex settingsMutex_;
    QVRect crop_; // guarded by settingsMutex_

    GuardedCallback<void(AVFrame *)> callback_;

    mutable std::mutex queueMutex_;
    std::condition_variable queueCv_;                  // queue, running and screen changes
    std::deque<FrameWithBufferPtr> queue_; // guarded by queueMutex_; oldest first

    mutable std::mutex overlayMutex_;
    std::vector<OverlayEntry> overlays_; // guarded by overlayMutex_

    std::mutex controlMutex_;
    std::unique_ptr<QVFFThread> worker_; // guarded by controlMutex_
};

// The parameter record of a compositor driven by the encoder: frame rate, the size of the pictures
// it is given, and the encoder's output size (not read by the compositor).
struct VideoParams {
    int32_t fps = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t outWidth = 0;
    int32_t outHeight = 0;
};

// The holder through which the encoder drives its compositor. Every operation does nothing while
// there is no core; destroying the holder stops and destroys the core. The overlay operations take
// a context of either class and pass it on only when it matches the operation.
//
// Threads: any. create replaces the core under an exclusive lock, so a picture being pushed from a
// feeding thread never reaches a core that is being destroyed.
class VideoCompositor {
public:
    VideoCompositor() = default;
    ~VideoCompositor();

    VideoCompositor(const VideoCompositor &) = delete;
    VideoCompositor &operator=(const VideoCompositor &) = delete;

    // Makes the core (width = params.width, height = params.height, frame rate = params.fps),
    // destroying any earlier one.
    void create(const VideoParams &params);
    bool hasCore() const;
    // For inspection while no other thread replaces the core.
    QVVideoCompositor *core() const;

    void setFrameCallback(QVVideoCompositor::FrameCallback callback);
    void start();
    void stop();
    void setScreenOpen(bool open);
    // Frees the frame when there is no core.
    void pushFrame(AVFrame *frame);
    void setCropSize(int x, int y, int width, int height);
    void addImageOverlay(const QVBaseOverlayContext &context);
    void updateImageOverlay(const QVBaseOverlayContext &context);
    void addVideoOverlay(const QVBaseOverlayContext &context);
    void updateVideoOverlay(QVBaseOverlayContext &context);
    void removeOverlay(int32_t uid);

private:
    mutable std::shared_mutex coreMutex_;   // exclusive to replace the core, shared to use it
    std::unique_ptr<QVVideoCompositor> core_; // guarded by coreMutex_
};

} // namespace pravelo::media
