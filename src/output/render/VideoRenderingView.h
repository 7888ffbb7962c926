#pragma once
// The host of one live picture: an MRMetalView pinned to its edges and the rendering service that
// turns decoded frames into the view's upload buffers. Its users hand it frames on the thread
// they arrive on (a camera's delivery thread); one thread at a time.
//
// Threads: renderFrame from the delivering thread; everything else on the GUI thread. The metal
// view may be replaced (setupMetalView) while frames arrive: the swap and the drawing share a
// lock, and the old view is deleted later on the GUI thread.

#include "media/frames/QVFFFrameItem.h"
#include "output/render/MRMetalView.h"
#include "output/render/VideoRenderingService.h"

#include <QSize>
#include <QWidget>

#include <atomic>
#include <mutex>

namespace pravelo::output {

class VideoRenderingView : public QWidget {
    Q_OBJECT
public:
    explicit VideoRenderingView(QWidget *parent = nullptr);
    ~VideoRenderingView() override;

    // Replaces the metal view by a new one made with `frame`, pinned to this view's edges.
    void setupMetalView(const QRect &frame);
    output::MRMetalView *metalView() const { return metalView_; }

    // Any thread, one at a time: the frame drawn into the metal view (nothing without one).
    void renderFrame(const media::QVFFFrameItem *item);

    // What reached the renderer so far: how many frames, and the last one's size.
    int renderedFrames() const { return renderedFrames_.load(); }
    QSize lastFrameSize() const;

private:
    mutable std::mutex renderMutex_;
    output::VideoRenderingService renderingService_; // guarded by renderMutex_
    output::MRMetalView *metalView_ = nullptr;       // written under renderMutex_ on the GUI thread
    QSize lastFrameSize_;                            // guarded by renderMutex_
    std::atomic<int> renderedFrames_{0};
};

} // namespace pravelo::output
