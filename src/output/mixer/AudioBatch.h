#pragma once
// What travels between the mixer's threads: one source's converted packet, and a batch of
// tracks lined up on the reference source's packets.
//
// A batch is written by the collect thread only and read by the mix thread after the hand-off;
// nothing here locks.

#include <cstdint>
#include <vector>

namespace pravelo::output {

// One input frame after the intake conversion: 16-bit mono samples at 44 100 Hz.
struct AudioPacket {
    std::vector<int16_t> samples;
    int64_t ptsMs = 0;
};

// One source's share of a batch. Every track of a batch holds exactly as many samples as the
// reference track: silence where the source had no packet, its packet cut to the reference
// packet's length where it is longer.
struct AlignedTrack {
    int slot = 0; // the source's slot (0 .. 2)
    std::vector<int16_t> samples;
};

struct AudioBatch {
    // The flush count of the handler when the batch was begun; a batch from before the last
    // flush is never mixed.
    uint64_t epoch = 0;
    std::vector<AlignedTrack> tracks; // tracks[0] is the reference
    // Per reference packet, in order: its time stamp and its sample count.
    std::vector<int64_t> packetPtsMs;
    std::vector<int> packetSamples;

    int samples() const { return tracks.empty() ? 0 : static_cast<int>(tracks.front().samples.size()); }
    // The track of `slot`, or null.
    const AlignedTrack *track(int slot) const
    {
        for (const AlignedTrack &t : tracks)
            if (t.slot == slot)
                return &t;
        return nullptr;
    }
};

} // namespace pravelo::output
