#pragma once
// The figures of a live push for the title bar: pictures per second and megabits per second of the
// encoded stream over its last second, measured in stream time from the packets handed to the
// pushes (so a busy machine that delivers them late does not change the figures).
//
// Threads: add() on the encoder's sink thread; figures() and reset() on any thread; the entries
// are guarded by mutex_.

#include <cstdint>
#include <deque>
#include <mutex>

namespace pravelo::output {

class PushRateMeter {
public:
    static constexpr std::int64_t kWindowUs = 1'000'000;

    struct Figures {
        int fps = 0;        // video pictures in the last second
        double bitMbps = 0; // video and sound bytes in the last second, as megabits
    };

    // One packet: whether it is a picture, its time in microseconds of stream time, its size.
    void add(bool video, std::int64_t timeUs, int bytes);
    // Over the second that ends at the latest packet seen; zero before a full second has passed.
    Figures figures() const;
    void reset();

private:
    struct Entry {
        bool video;
        std::int64_t timeUs;
        int bytes;
    };
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;   // guarded by mutex_, in arrival order
    std::int64_t latestUs_ = 0;   // guarded by mutex_
    std::int64_t earliestUs_ = -1; // guarded by mutex_: the first packet's time, -1 before one
};

} // namespace pravelo::output
