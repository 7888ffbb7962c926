/*
 * Ties a material to one camera at a time and turns each picture that camera delivers into an
 * update for the material's listener. setDeviceEntity moves the registration, and
 * receivedVideoFrame then runs per frame. The editor's last frame has its own mutex and stays out
 * of that path.
 */
#include "output/material/QVStreamMaterialPictureInPicture.h"

#include "platform/Log.h"

namespace pravelo::output {

std::shared_ptr<devices::QVDeviceEntityDelegate> QVStreamMaterialPictureInPicture::asConsumer()
{
    const std::shared_ptr<QVStreamMaterialOverlay> self = weak_from_this().lock();
    if (!self)
        return nullptr;
    // Shares the material's ownership, pointing at its consumer side.
    return {self, static_cast<devices::QVDeviceEntityDelegate *>(this)};
}

bool QVStreamMaterialPictureInPicture::setDeviceEntity(devices::QVDeviceEntity *device)
{
    const auto consumer = asConsumer();
    if (!consumer) {
        PV_LOG_ERROR("QVStreamMaterialPictureInPicture::setDeviceEntity: the material {} is not shared", uid());
        return false;
    }
    // A camera deleted meanwhile reads as null here and is skipped. A null device only detaches
    // the material.
    if (device_)
        device_->removeDelegate(consumer);
    device_ = device;
    if (device)
        device->setDelegate(consumer);
    return true;
}

void QVStreamMaterialPictureInPicture::receivedVideoFrame(devices::QVDeviceEntity *,
                                                          std::shared_ptr<media::QVFFFrameItem> item)
{
    if (!item || !item->frame())
        return;
    const auto listener = delegate();
    if (!listener)
        return;
    media::FrameWithBufferPtr frame(av_frame_clone(item->frame()));
    if (!frame)
        return;
    // Stored before the call, so the listener can fetch it with takeVideoContext; a frame still
    // waiting is replaced. The mutex is free again by then, as takeVideoContext locks it too.
    storeVideoFrame(std::move(frame));
    listener->materialOverlayDidUpdate(*this);
}

std::shared_ptr<media::QVFFFrameItem> QVStreamMaterialPictureInPicture::lastAvFrame() const
{
    std::lock_guard lock(lastFrameMutex_);
    return lastAvFrame_;
}

void QVStreamMaterialPictureInPicture::setLastAvFrame(std::shared_ptr<media::QVFFFrameItem> item)
{
    std::lock_guard lock(lastFrameMutex_);
    lastAvFrame_ = std::move(item);
}

} // namespace pravelo::output
