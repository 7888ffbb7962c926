#include "media/pull/PullDecoderHelpers.h"

#include <cerrno>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace qv::ffmpeg {

bool isConnectionLostError(int errorCode)
{
    switch (errorCode) {
    case AVERROR_EXIT:
    case AVERROR_EOF:
    case AVERROR_INVALIDDATA:
    case AVERROR_EXTERNAL:
    case AVERROR(EPIPE):
    case AVERROR(ECONNRESET):
    case AVERROR(ECONNABORTED):
    case AVERROR(ECONNREFUSED):
    case AVERROR(ENOTCONN):
    case AVERROR(ESHUTDOWN):
    case AVERROR(ETIMEDOUT):
    case AVERROR(ENETDOWN):
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(EIO):
    case AVERROR(EAGAIN):
    case AVERROR(ENOMEM):
    case AVERROR(EACCES):
        return true;
    default:
        return false;
    }
}

void CorruptedVideoFilter::onFFmpegMessage(int level) noexcept
{
    if (level == AV_LOG_FATAL || level == AV_LOG_ERROR || level == AV_LOG_WARNING)
        errorLogged_.store(true);
}

bool CorruptedVideoFilter::admit(bool isVideo, bool isKeyFrame)
{
    if (!enabled_.load())
        return true;
    const bool complained = errorLogged_.exchange(false);
    if (isVideo && isKeyFrame) {
        awaitingKeyFrame_ = complained;
        return !complained;
    }
    if (isVideo && complained)
        awaitingKeyFrame_ = true;
    return !awaitingKeyFrame_;
}

bool AudioPtsClock::isUsable(int64_t pts) { return pts != AV_NOPTS_VALUE && pts >= 0; }

int64_t AudioPtsClock::ptsFor(int64_t pts, int samples, int sampleRate, AVRational timeBase)
{
    const int64_t used = isUsable(pts) ? pts : (nextPts_ != kUnknown ? nextPts_ : AV_NOPTS_VALUE);
    if (used == AV_NOPTS_VALUE)
        return used;
    if (sampleRate > 0 && timeBase.num > 0 && timeBase.den > 0 && samples > 0)
        nextPts_ = used + av_rescale_q(samples, AVRational{1, sampleRate}, timeBase);
    else
        nextPts_ = used;
    return used;
}

} // namespace qv::ffmpeg
