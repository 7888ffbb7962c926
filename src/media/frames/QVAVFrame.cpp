#include "media/frames/QVAVFrame.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace pravelo::media {

QVAVFrame::~QVAVFrame()
{
    if (ownership != kOwnsImage || !frame)
        return;
    if (!frame->buf[0])
        av_freep(&frame->data[0]); // the whole image allocation
    av_frame_free(&frame);         // drops the references of a reference-counted picture
}

} // namespace pravelo::media
