#include "media/frames/QVAVFrame.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace qv::ffmpeg {

QVAVFrame::~QVAVFrame()
{
    if (ownership != kOwnsImage || !frame)
        return;
    av_freep(&frame->data[0]); // the whole image allocation
    av_frame_free(&frame);
}

} // namespace qv::ffmpeg
