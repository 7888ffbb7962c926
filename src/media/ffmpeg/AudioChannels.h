#pragma once
// Channel count of an audio frame for the converters of this folder.

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

// The channel layout's count; frames filled by code that only set the older channel
// field still report their channels.
inline int frameChannelCount(const AVFrame *frame)
{
    if (frame->ch_layout.nb_channels > 0)
        return frame->ch_layout.nb_channels;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return frame->channels;
#pragma GCC diagnostic pop
}

} // namespace pravelo::media
