#include "media/frames/QVAVFrame.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace pravelo::media {

QVAVFrame::~QVAVFrame()
{
    if (ownership != kOwnsImage || !frame)
        return;
    av_freep(&frame->data[0]); // the whole image allocation
    av_frame_free(&frame);
}

} // namespace pravelo::media
