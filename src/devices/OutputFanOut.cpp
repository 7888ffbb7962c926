/*
 * Hands each frame to the running live and record handlers, and passes the input switches to
 * whichever handlers are set.
 */
#include "devices/OutputFanOut.h"

namespace pravelo::devices {

void OutputFanOut::videoFrame(const AVFrame *frame) const
{
    if (!frame)
        return;
    // Locked before the handlers are loaded; otherwise settle() could return while a frame was
    // still bound for a replaced one.
    std::shared_lock lock(handing_);
    for (const Handler &handler : {live(), record()})
        if (handler && handler->isRunning())
            handler->enQueueVideoFrame(frame);
}

void OutputFanOut::audioFrame(const AVFrame *frame) const
{
    if (!frame)
        return;
    std::shared_lock lock(handing_);
    for (const Handler &handler : {live(), record()})
        if (handler && handler->isRunning())
            handler->enQueueAudioFrame(frame);
}

// Takes no lock, so settle() does not wait for it.
void OutputFanOut::setVideoEnable(bool open) const
{
    for (const Handler &handler : {record(), live()})
        if (handler)
            handler->openScreen(open);
}

void OutputFanOut::setAudioEnable(bool open) const
{
    for (const Handler &handler : {record(), live()})
        if (handler)
            handler->openSound(open);
}

} // namespace pravelo::devices
