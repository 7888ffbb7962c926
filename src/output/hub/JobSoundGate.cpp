/*
 * Queues decoded sound until a picture reaching past its time has been reported, then hands the
 * frames back for the caller to send. Frames enter through hold, pictureShown moves the end of the
 * last picture, and release pops from the front whatever due accepts. One mutex guards the queue,
 * that end and the open flag.
 */
#include "output/hub/JobSoundGate.h"

#include <cmath>

namespace pravelo::output {

void JobSoundGate::open()
{
    std::lock_guard lock(mutex_);
    open_ = true;
}

std::vector<media::AVFramePtr> JobSoundGate::close()
{
    std::lock_guard lock(mutex_);
    open_ = false;
    shownUntilSeconds_.reset();
    std::vector<media::AVFramePtr> all;
    for (Held &sound : held_)
        all.push_back(std::move(sound.frame));
    held_.clear();
    return all;
}

media::AVFramePtr JobSoundGate::hold(media::AVFramePtr frame, std::optional<double> ptsSeconds, double nowSeconds)
{
    std::lock_guard lock(mutex_);
    if (!open_ || !frame || !ptsSeconds || !std::isfinite(*ptsSeconds))
        return frame;
    Held sound{std::move(frame), *ptsSeconds, nowSeconds};
    // Behind others that wait, it waits too, so the order stays.
    if (held_.empty() && due(sound, nowSeconds))
        return std::move(sound.frame);
    held_.push_back(std::move(sound));
    return {};
}

void JobSoundGate::pictureShown(double ptsSeconds, double durationSeconds)
{
    std::lock_guard lock(mutex_);
    shownUntilSeconds_ = ptsSeconds + std::max(0.0, durationSeconds);
}

std::vector<media::AVFramePtr> JobSoundGate::release(double nowSeconds)
{
    std::lock_guard lock(mutex_);
    std::vector<media::AVFramePtr> out;
    while (!held_.empty() && due(held_.front(), nowSeconds)) {
        out.push_back(std::move(held_.front().frame));
        held_.pop_front();
    }
    return out;
}

bool JobSoundGate::due(const Held &sound, double nowSeconds) const
{
    if (nowSeconds - sound.heldAtSeconds >= kMaxHoldSeconds)
        return true;
    if (!shownUntilSeconds_)
        return false;
    // With the last picture ending at 10.04 s, sound at 10.03 s goes and sound at 10.05 s waits.
    // Sound at 12.5 s goes too, being 2.46 s away and so beyond the 2 s limit.
    return sound.ptsSeconds < *shownUntilSeconds_ ||
           std::abs(sound.ptsSeconds - *shownUntilSeconds_) > kOtherTimeLineSeconds;
}

int JobSoundGate::held() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

} // namespace pravelo::output
