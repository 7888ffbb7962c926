/*
 * Sizes and zeroes the candidate tables of a run in one step, and touches none of them when it
 * refuses the sizes.
 */
#include "output/alignment/DelayCandidates.h"

namespace pravelo::alignment {

bool DelayCandidates::allocate(int channels, int frames, int nbest)
{
    // Zero frames is accepted and leaves the tables empty, as for a recording too short to
    // analyse.
    if (channels < 1 || frames < 0 || nbest < 1)
        return false;
    const int64_t cells = int64_t{channels} * frames;
    if (cells * nbest > kMaxEntries)
        return false;
    channels_ = channels;
    frames_ = frames;
    nbest_ = nbest;
    const size_t count = static_cast<size_t>(cells);
    delays_.assign(count * static_cast<size_t>(nbest), 0);
    values_.assign(count * static_cast<size_t>(nbest), 0.0f);
    firstPath_.assign(count, 0);
    secondPath_.assign(count, 0);
    chosen_.assign(count, 0);
    marks_.assign(count, 0);
    return true;
}

} // namespace pravelo::alignment
