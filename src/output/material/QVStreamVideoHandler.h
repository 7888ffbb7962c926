#pragma once
// The material-facing holder of a video compositor: it builds the compositor for a quality and a
// frame-rate index, feeds it pictures, turns each material into the compositor's overlay of the
// right kind (image context for types 0 to 3, video context for type 4, nothing for any other
// type) and hands every composed picture to its delegate.
//
// Threads: setResolution, start and stop from one controlling thread (the material service's
// owner); enQueueVideoFrame from the feeding thread; the material operations from the main thread,
// and updateMaterialOverlay of a picture-in-picture also from its camera's thread; the delegate is
// called on the compositor's worker. The destructor stops the worker before anything it uses goes.

#include "media/compose/QVVideoCompositor.h"
#include "output/material/QVStreamMaterialOverlay.h"
#include "output/material/QVStreamVideoHandlerDelegate.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pravelo::output {

class QVStreamVideoHandler {
public:
    QVStreamVideoHandler() = default;
    ~QVStreamVideoHandler();

    QVStreamVideoHandler(const QVStreamVideoHandler &) = delete;
    QVStreamVideoHandler &operator=(const QVStreamVideoHandler &) = delete;

    void setDelegate(std::weak_ptr<QVStreamVideoHandlerDelegate> delegate);

    // Stops and replaces the compositor with one of the quality's size (1 -> 1280 x 720,
    // 2 -> 864 x 486, 3 -> 640 x 360, else 1920 x 1080) at the index's frame rate (1 -> 25,
    // else 30). The new one is not started.
    void setResolution(int64_t quality, int64_t fpsIndex);
    // Connects the composed pictures to the delegate and starts the compositor.
    void start();
    // Disconnects the delegate first, so pictures still queued are dropped, then stops.
    void stop();

    // Queues a new reference to the caller's picture; the caller keeps its own.
    void enQueueVideoFrame(const AVFrame *frame);

    void addMaterialOverlay(QVStreamMaterialOverlay &material);
    // For a picture-in-picture this consumes the camera frame waiting in its video context.
    void updateMaterialOverlay(QVStreamMaterialOverlay &material);
    void removeMaterialOverlay(const QVStreamMaterialOverlay &material);

    // The compositor's overlays by id, in drawing order; empty without a compositor.
    std::vector<int32_t> overlayUids() const;
    // For inspection; null before setResolution.
    media::QVVideoCompositor *compositor() const { return compositor_.core(); }

private:
    void deliver(AVFrame *frame);

    mutable std::mutex delegateMutex_;
    std::weak_ptr<QVStreamVideoHandlerDelegate> delegate_; // guarded by delegateMutex_
    media::VideoCompositor compositor_;
};

} // namespace pravelo::output
