/*
 * Builds the item around its own reference to the frame; both failures are logged rather than
 * thrown, so callers must test frame() for null.
 */
#include "media/frames/QVFFFrameItem.h"

#include "platform/Log.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

QVFFFrameItem::QVFFFrameItem(const AVFrame *frame)
{
    if (!frame) {
        PV_LOG_ERROR("QVFFFrameItem: no frame to hold");
        return;
    }
    frame_.reset(av_frame_clone(frame));
    if (!frame_)
        PV_LOG_ERROR("QVFFFrameItem: could not take a reference to the frame");
}

} // namespace pravelo::media
