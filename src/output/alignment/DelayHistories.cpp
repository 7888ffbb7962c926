/*
 * Keeps the latest large delays of two channels in arrival order and answers every call with the
 * middle one, so a small delay is answered from earlier large ones.
 */
#include "output/alignment/DelayHistories.h"

#include <algorithm>
#include <cstdlib>

namespace pravelo::alignment {

int32_t DelayHistories::apply(int position, int32_t delay)
{
    if (position != 1 && position != 2)
        return delay;
    std::lock_guard lock(mutex_);
    std::deque<int32_t> &history = histories_[static_cast<size_t>(position - 1)];
    // Widened first, since the absolute value of INT32_MIN does not fit 32 bits.
    if (std::abs(static_cast<int64_t>(delay)) >= kMinRecordedDelay) {
        if (history.size() >= kCapacity)
            history.pop_front();
        history.push_back(delay);
    }
    if (history.empty())
        return 0;
    // Sorts a copy, because pop_front relies on arrival order.
    std::vector<int32_t> sorted(history.begin(), history.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

std::vector<int32_t> DelayHistories::history(int position) const
{
    if (position != 1 && position != 2)
        return {};
    std::lock_guard lock(mutex_);
    const std::deque<int32_t> &history = histories_[static_cast<size_t>(position - 1)];
    return {history.begin(), history.end()};
}

void DelayHistories::clear()
{
    std::lock_guard lock(mutex_);
    for (auto &history : histories_)
        history.clear();
}

} // namespace pravelo::alignment
