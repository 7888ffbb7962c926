#pragma once
// The candidate tables of one delay-estimator run: for every channel and analysis window
// (frame), the K candidate delays with their correlation values, the positions the first
// and second best paths take among them, the delay finally chosen, and the frame mark
// (1 for a window the noise threshold replaced, 2 for one the simple filter reordered).
//
// Owned by the run and used on its thread only; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pravelo::alignment {

class DelayCandidates {
public:
    // The most entries (channels x frames x candidates) a run may hold: 2^24 entries keep the
    // delays and values within 128 MiB. A mixer batch needs at most 8 x 2 x 64; an hour of
    // recording at the default 50 ms scroll, with 8 channels and 4 candidates, about 2.3 million.
    static constexpr int64_t kMaxEntries = int64_t{1} << 24;

    // Fresh tables, every entry 0. False (tables unchanged; the caller logs) for fewer than
    // one channel or candidate, a negative frame count, or more than kMaxEntries entries.
    bool allocate(int channels, int frames, int nbest);

    int channels() const { return channels_; }
    int frames() const { return frames_; }
    int nbest() const { return nbest_; }

    // The K candidates of channel c in frame f.
    std::span<int32_t> delays(int c, int f) { return {delays_.data() + index(c, f) * nbestSize(), nbestSize()}; }
    std::span<const int32_t> delays(int c, int f) const { return {delays_.data() + index(c, f) * nbestSize(), nbestSize()}; }
    std::span<float> values(int c, int f) { return {values_.data() + index(c, f) * nbestSize(), nbestSize()}; }
    std::span<const float> values(int c, int f) const { return {values_.data() + index(c, f) * nbestSize(), nbestSize()}; }

    int32_t &firstPath(int c, int f) { return firstPath_[index(c, f)]; }
    int32_t firstPath(int c, int f) const { return firstPath_[index(c, f)]; }
    int32_t &secondPath(int c, int f) { return secondPath_[index(c, f)]; }
    int32_t secondPath(int c, int f) const { return secondPath_[index(c, f)]; }
    int32_t &chosen(int c, int f) { return chosen_[index(c, f)]; }
    int32_t chosen(int c, int f) const { return chosen_[index(c, f)]; }
    int32_t &mark(int c, int f) { return marks_[index(c, f)]; }
    int32_t mark(int c, int f) const { return marks_[index(c, f)]; }

    // The first-path positions of channel c over all frames.
    std::span<int32_t> firstPathOf(int c) { return {firstPath_.data() + index(c, 0), static_cast<size_t>(frames_)}; }

private:
    size_t index(int c, int f) const
    {
        return static_cast<size_t>(c) * static_cast<size_t>(frames_) + static_cast<size_t>(f);
    }
    size_t nbestSize() const { return static_cast<size_t>(nbest_); }

    int channels_ = 0;
    int frames_ = 0;
    int nbest_ = 0;
    std::vector<int32_t> delays_;     // channels x frames x nbest
    std::vector<float> values_;       // channels x frames x nbest
    std::vector<int32_t> firstPath_;  // channels x frames
    std::vector<int32_t> secondPath_; // channels x frames
    std::vector<int32_t> chosen_;     // channels x frames
    std::vector<int32_t> marks_;      // channels x frames
};

} // namespace pravelo::alignment
