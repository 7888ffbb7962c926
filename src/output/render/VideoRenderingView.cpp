/*
 * Hosts one live picture. setupMetalView puts a new metal view in place under renderMutex_, and
 * renderFrame draws into whichever view is current under the same mutex, so a view is not swapped
 * out halfway through a draw. The frame's size and the count are recorded after the draw call.
 */
#include "output/render/VideoRenderingView.h"

#include "platform/Log.h"

#include <QVBoxLayout>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::output {

VideoRenderingView::VideoRenderingView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

VideoRenderingView::~VideoRenderingView()
{
    PV_LOG_DEBUG("VideoRenderingView release");
}

void VideoRenderingView::setupMetalView(const QRect &frame)
{
    auto *made = new output::MRMetalView(this);
    made->setGeometry(frame);
    output::MRMetalView *old = nullptr;
    {
        std::lock_guard lock(renderMutex_);
        old = metalView_;
        metalView_ = made;
    }
    // The swap above has already hidden the old view from renderFrame, so this teardown needs no
    // lock; deleteLater leaves the destruction to the event loop.
    if (old) {
        layout()->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    layout()->addWidget(made);
    made->lower(); // whatever the owner lays over the picture stays above it
}

void VideoRenderingView::renderFrame(const media::QVFFFrameItem *item)
{
    if (!item || !item->frame())
        return;
    std::lock_guard lock(renderMutex_);
    if (!metalView_)
        return;
    renderingService_.renderFrame(item, metalView_);
    lastFrameSize_ = QSize(item->frame()->width, item->frame()->height);
    ++renderedFrames_;
}

QSize VideoRenderingView::lastFrameSize() const
{
    std::lock_guard lock(renderMutex_);
    return lastFrameSize_;
}

} // namespace pravelo::output
