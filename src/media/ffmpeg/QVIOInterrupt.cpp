/*
 * Decides whether a blocking FFmpeg call may go on: start() records the begin time and clears both
 * flags, and check(), reached through interruptCallback, compares the elapsed time with the
 * timeout under the same lock.
 */
#include "media/ffmpeg/QVIOInterrupt.h"

extern "C" {
#include <libavutil/time.h>
}

namespace pravelo::media {

QVIOInterrupt::~QVIOInterrupt() = default;

void QVIOInterrupt::start(int64_t nowUs)
{
    std::lock_guard lock(mutex_);
    startTime_ = nowUs;
    armed_ = true;
    timedOut_ = false;
    aborted_ = false;
}

void QVIOInterrupt::stop()
{
    std::lock_guard lock(mutex_);
    armed_ = false;
}

int64_t QVIOInterrupt::startTime() const
{
    std::lock_guard lock(mutex_);
    return startTime_;
}

void QVIOInterrupt::setTimeout(int64_t us)
{
    std::lock_guard lock(mutex_);
    timeout_ = us;
}

int64_t QVIOInterrupt::timeout() const
{
    std::lock_guard lock(mutex_);
    return timeout_;
}

void QVIOInterrupt::abort() { aborted_ = true; }

int QVIOInterrupt::check()
{
    std::lock_guard lock(mutex_);
    if (!armed_)
        return 0;
    // Elapsed time equal to the timeout already interrupts, so a timeout of 0 stops an armed call
    // at its first check.
    if (checkClockUs() - startTime_ >= timeout_ || aborted_) {
        // Set for an abort as well, so isTimedOut() does not tell the two causes apart.
        timedOut_ = true;
        return 1;
    }
    return 0;
}

bool QVIOInterrupt::isTimedOut() const { return timedOut_; }

int QVIOInterrupt::interruptCallback(void *opaque)
{
    return opaque ? static_cast<QVIOInterrupt *>(opaque)->check() : 0;
}

int64_t QVIOInterrupt::checkClockUs() const { return av_gettime(); }

} // namespace pravelo::media
