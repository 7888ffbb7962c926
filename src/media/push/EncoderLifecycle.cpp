#include "media/push/EncoderLifecycle.h"

#include <algorithm>
#include <iterator>

namespace pravelo::media {

namespace {

using Phase = EncoderLifecycle::Phase;

struct Move {
    Phase from;
    Phase to;
};

// Every legal move; anything else is refused.
constexpr Move kMoves[] = {
    {Phase::Idle, Phase::Ready},       // init built everything
    {Phase::Ready, Phase::Idle},       // init again (or a failed init) releases what was built
    {Phase::Ready, Phase::Opening},    // start
    {Phase::Opening, Phase::Running},  // destination open, header written
    {Phase::Opening, Phase::Ready},    // the destination could not be opened: start may try again
    {Phase::Opening, Phase::Idle},     // the header failed, or stop aborted it: a new init is needed
    {Phase::Running, Phase::Idle},     // the worker could not be started
    {Phase::Running, Phase::Stopping}, // stop: drain and finish
    {Phase::Running, Phase::Failed},   // fatal write
    {Phase::Stopping, Phase::Failed},  // fatal write while draining
    {Phase::Stopping, Phase::Ended},   // worker finished after a stop
    {Phase::Failed, Phase::Ended},     // worker finished after a failure
    {Phase::Ended, Phase::Idle},       // worker joined
};

} // namespace

bool EncoderLifecycle::allowed(Phase from, Phase to)
{
    return std::any_of(std::begin(kMoves), std::end(kMoves),
                       [&](const Move &move) { return move.from == from && move.to == to; });
}

const char *EncoderLifecycle::name(Phase phase)
{
    switch (phase) {
    case Phase::Idle:
        return "idle";
    case Phase::Ready:
        return "ready";
    case Phase::Opening:
        return "opening";
    case Phase::Running:
        return "running";
    case Phase::Stopping:
        return "stopping";
    case Phase::Failed:
        return "failed";
    case Phase::Ended:
        return "ended";
    }
    return "?";
}

EncoderLifecycle::Phase EncoderLifecycle::phase() const
{
    std::lock_guard lock(mutex_);
    return phase_;
}

bool EncoderLifecycle::isAnyOf(std::initializer_list<Phase> phases) const
{
    const Phase now = phase();
    return std::find(phases.begin(), phases.end(), now) != phases.end();
}

bool EncoderLifecycle::move(Phase from, Phase to)
{
    {
        std::lock_guard lock(mutex_);
        if (phase_ != from || !allowed(from, to))
            return false;
        phase_ = to;
    }
    changed_.notify_all();
    return true;
}

bool EncoderLifecycle::moveTo(Phase to, Phase *left)
{
    {
        std::lock_guard lock(mutex_);
        if (left)
            *left = phase_;
        if (!allowed(phase_, to))
            return false;
        phase_ = to;
    }
    changed_.notify_all();
    return true;
}

bool EncoderLifecycle::waitWhileIn(std::initializer_list<Phase> phases, std::chrono::microseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::find(phases.begin(), phases.end(), phase_) == phases.end();
    });
}

} // namespace pravelo::media
