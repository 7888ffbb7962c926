/*
 * Adapts the mixing engine to Qt string keys and a weakly held delegate, turning frame times into
 * milliseconds on the way in.
 */
#include "output/mixer/QVStreamAudioMixer.h"

#include "platform/Log.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace pravelo::output {

QVStreamAudioMixer::~QVStreamAudioMixer() { wrapper_.Stop(); }

bool QVStreamAudioMixer::start()
{
    const int result = wrapper_.StartHandle([this](const AVFrame *frame) {
        // The shared pointer keeps the delegate alive throughout the call, even if its owner lets
        // go meanwhile; with no delegate the frame is skipped.
        if (const std::shared_ptr<QVStreamAudioMixerDelegate> delegate = delegate_.get())
            delegate->audioMixer(*this, frame);
    });
    return result == 0;
}

bool QVStreamAudioMixer::pushKey(const QString &key, const AVFrame *frame)
{
    if (!frame || frame->pts == AV_NOPTS_VALUE)
        return true; // nothing to place in time
    int64_t ptsMs = frame->pts;
    // A pts of 90000 in a 1/90000 time base becomes 1000 ms.
    if (frame->time_base.num > 0 && frame->time_base.den > 0)
        ptsMs = av_rescale_q(frame->pts, frame->time_base, AVRational{1, 1000});
    return pushKey(key, frame, ptsMs);
}

bool QVStreamAudioMixer::pushKey(const QString &key, const AVFrame *frame, int64_t ptsMs)
{
    wrapper_.PushKey(key.toStdString(), frame, ptsMs);
    return true;
}

bool QVStreamAudioMixer::removeKey(const QString &key)
{
    wrapper_.RemoveKey(key.toStdString());
    return true;
}

} // namespace pravelo::output
