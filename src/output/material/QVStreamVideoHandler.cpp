/*
 * Feeds pictures and material overlays into one video compositor and passes the composed pictures
 * on to a weakly held delegate. setResolution has to come first, since it builds the compositor
 * that start then connects and runs. Composed pictures come back through deliver on the
 * compositor's worker, so the delegate pointer is the one member here guarded by a mutex.
 */
#include "output/material/QVStreamVideoHandler.h"

#include "media/stream/QVStreamUtils.h"

namespace pravelo::output {

QVStreamVideoHandler::~QVStreamVideoHandler()
{
    // The worker calls back into this object: it ends before the members go.
    stop();
}

void QVStreamVideoHandler::setDelegate(std::weak_ptr<QVStreamVideoHandlerDelegate> delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void QVStreamVideoHandler::setResolution(int64_t quality, int64_t fpsIndex)
{
    // The old compositor is disconnected and stopped before create replaces it; start must be
    // called again afterwards.
    if (compositor_.hasCore())
        stop();
    const media::QVResolutionModel size = media::QVStreamUtils::videoQualityResolution(quality);
    media::VideoParams params;
    params.width = static_cast<int32_t>(size.width);
    params.height = static_cast<int32_t>(size.height);
    params.fps = media::QVStreamUtils::videoFps(fpsIndex);
    compositor_.create(params);
}

void QVStreamVideoHandler::start()
{
    compositor_.setFrameCallback([this](AVFrame *frame) { deliver(frame); });
    compositor_.start();
}

void QVStreamVideoHandler::stop()
{
    // There is no core before setResolution, and the destructor may run that early.
    if (media::QVVideoCompositor *core = compositor_.core())
        core->clearFrameCallback();
    compositor_.stop();
}

void QVStreamVideoHandler::deliver(AVFrame *frame)
{
    // Ownership is taken first, so the picture is freed even when the delegate is gone.
    media::FrameWithBufferPtr owned(frame);
    std::shared_ptr<QVStreamVideoHandlerDelegate> delegate;
    {
        // The lock covers the lookup only: the delegate may call setDelegate from its callback
        // without deadlock, and the shared pointer keeps it alive meanwhile.
        std::lock_guard lock(delegateMutex_);
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->receivedVideoFrame(*this, std::move(owned));
}

void QVStreamVideoHandler::enQueueVideoFrame(const AVFrame *frame)
{
    if (frame)
        compositor_.pushFrame(media::referenceOrCopy(frame)); // a plain copy is not copied again
}

void QVStreamVideoHandler::addMaterialOverlay(QVStreamMaterialOverlay &material)
{
    if (material.usesImageContext()) {
        compositor_.addImageOverlay(material.imageCtx());
    } else if (material.isPictureInPicture()) {
        media::QVVideoOverlayContext context;
        material.copyVideoContext(context);
        compositor_.addVideoOverlay(context);
    }
}

void QVStreamVideoHandler::updateMaterialOverlay(QVStreamMaterialOverlay &material)
{
    if (material.usesImageContext()) {
        compositor_.updateImageOverlay(material.imageCtx());
    } else if (material.isPictureInPicture()) {
        media::QVVideoOverlayContext context;
        material.takeVideoContext(context);
        compositor_.updateVideoOverlay(context);
    }
}

void QVStreamVideoHandler::removeMaterialOverlay(const QVStreamMaterialOverlay &material)
{
    // The id alone is enough here, whichever kind of overlay the material had.
    compositor_.removeOverlay(material.uid());
}

std::vector<int32_t> QVStreamVideoHandler::overlayUids() const
{
    const media::QVVideoCompositor *core = compositor_.core();
    return core ? core->overlayUids() : std::vector<int32_t>{};
}

} // namespace pravelo::output
