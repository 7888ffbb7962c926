#pragma once
// The camera's pictures that wait for their sound, kept as compressed packets. A picture is not
// handed on before the sound that goes with it has been decoded, and a camera that packs several
// AAC frames into one PES packet sends each packet after the pictures it belongs with: its sound
// reaches the decoder some 0.3 s after them. Waiting compressed, such a stretch costs a few
// kilobytes a picture rather than a decoded picture each (1.4 MB at 720p).
//
// Rules, on the stream's own times in milliseconds (a packet's decoding time, else its
// presentation time; the sound's reach is the end of the last decoded sound):
// - Without a sound road every packet goes to the decoder at once.
// - A packet goes once the sound has reached it, or when it has no time.
// - While fewer than kDecodedAhead decoded pictures wait, the next packet goes all the same: the
//   next picture is ready when its sound comes, and a decoder that keeps pictures back to put them
//   in order gets the packets it needs to give them out.
// - The sound has stalled (a camera without sound for now) once the newest waiting picture, held
//   or decoded, is kSoundStallMs or more beyond the sound's reach: then pictures go on without it.
// - Beyond kMaxHeld packets the oldest goes whatever the sound (times that never meet the
//   sound's). Packets are never dropped here: later pictures are decoded from earlier ones.
//
// Threads: the decoder's read thread only.

#include "media/ffmpeg/AVPtr.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace pravelo::media {

class PacketsAwaitingSound {
public:
    static constexpr int64_t kSoundStallMs = 500;
    static constexpr std::size_t kDecodedAhead = 2;
    static constexpr std::size_t kMaxHeld = 90;

    // Takes the next video packet in decoding order; timeMs is its time (none when it has none).
    void hold(AVPacketPtr packet, std::optional<int64_t> timeMs);

    // The packet to decode now, or null while the next one waits for its sound. soundReachedMs is
    // none when the stream has no sound; decodedWaiting counts the decoded pictures not handed on
    // yet, the newest of them at newestDecodedMs.
    AVPacketPtr next(std::optional<int64_t> soundReachedMs, std::size_t decodedWaiting,
                     std::optional<int64_t> newestDecodedMs);

    // True when the newest waiting picture (a held packet, or else the newest decoded one) lies
    // kSoundStallMs or more beyond the sound's reach.
    bool soundStalled(int64_t soundReachedMs, std::optional<int64_t> newestDecodedMs) const;

    std::size_t size() const { return held_.size(); }
    void clear() { held_.clear(); }

private:
    struct Held {
        AVPacketPtr packet;
        std::optional<int64_t> timeMs;
    };
    std::deque<Held> held_;
};

} // namespace pravelo::media
