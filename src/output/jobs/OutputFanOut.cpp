/*
 * Hands each composed frame to the running live and record handlers, live first, and passes
 * switches of the picture and sound inputs to both handlers whether they run or not.
 */
#include "output/jobs/OutputFanOut.h"

namespace pravelo::output {

namespace {

// Calls hand on each running handler of the two, once per encoder.
template <class Hand>
void eachEncoder(const OutputFanOut::Handler &live, const OutputFanOut::Handler &record, Hand hand)
{
    // Remembers the share served last: if live and record both return share A, the live handler
    // takes the frame and the record handler is passed over.
    const media::EncoderShare *fed = nullptr;
    for (const OutputFanOut::Handler &handler : {live, record})
        if (handler && handler->isRunning() && handler->share() != fed) {
            hand(*handler);
            fed = handler->share();
        }
}

} // namespace

void OutputFanOut::videoFrame(const AVFrame *frame) const
{
    if (!frame)
        return;
    // Locked before the two handlers are read, so settle() cannot return while a frame is still
    // going to a handler that was just replaced.
    std::shared_lock lock(handing_);
    eachEncoder(live(), record(), [frame](media::QVStreamHandler &handler) { handler.enQueueVideoFrame(frame); });
}

void OutputFanOut::audioFrame(const AVFrame *frame) const
{
    if (!frame)
        return;
    std::shared_lock lock(handing_);
    eachEncoder(live(), record(), [frame](media::QVStreamHandler &handler) { handler.enQueueAudioFrame(frame); });
}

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

} // namespace pravelo::output
