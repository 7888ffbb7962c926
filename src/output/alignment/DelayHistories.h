#pragma once
// The recent large delays of channel positions 1 and 2, shared by the runs of one mixer's delay
// estimator (the mixer owns them). The shift applied to such a channel is the median of its
// history, so one stray estimate does not move the mix.
//
// Thread contract: any thread may call; one lock guards both histories.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace pravelo::alignment {

class DelayHistories {
public:
    static constexpr size_t kCapacity = 10;
    // Delays below this size (in samples) are not recorded.
    static constexpr int32_t kMinRecordedDelay = 6;

    // For position 1 or 2: records delay when |delay| >= 6 (dropping the oldest beyond ten)
    // and returns the history's median (the upper one for an even count), or 0 while the
    // history is empty. Any other position returns delay unchanged.
    int32_t apply(int position, int32_t delay);

    std::vector<int32_t> history(int position) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::array<std::deque<int32_t>, 2> histories_; // guarded by mutex_; positions 1 and 2
};

} // namespace pravelo::alignment
