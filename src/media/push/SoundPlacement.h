#pragma once
// Where a chunk of sound belongs on the encoder's time line, by the camera's own time stamps. The
// encoder stamps pictures by their arrival in the spacing of the camera's times (EncoderPacing), and
// each picture it encodes says how the camera's time maps onto the output's: a picture of camera
// time s in the slot at output time o puts camera time t at t + (o - s). That mapping moves only
// where pictures come late, are left out or jump. A chunk of sound belongs there too, whenever
// and in whatever heaps it arrived: a camera that packs several AAC frames into one PES packet
// sends its sound a few tenths of a second after the pictures of its moment, and counting
// samples from the first arrival would keep that lag for good.
//
// lateness() tells how far a chunk laid down next, at the end of the sound track, would land after
// its place (negative: before it). The encoder lets a chunk go that is more than kToleranceSeconds
// late (its place is already filled), and lays silence before one that is as early, so the track
// follows its pictures through a camera's gaps, stalls and bursts within the tolerance, and plays
// on untouched in between. Without a place (no time stamps, no picture yet with one, sound on
// another time line than the pictures: the mix of several cameras, a camera change), the encoder
// counts as it always did.
//
// Threads: the encoder's worker only (reset from the owner before the worker starts).

#include <optional>

namespace pravelo::media {

class SoundPlacement {
public:
    // How far off its place a chunk may land: above one chunk (23 ms), so that a correction never
    // overshoots into one the other way, and well inside the frame and a half at which a viewer
    // notices sound off its picture.
    static constexpr double kToleranceSeconds = 0.03;
    // Sound this far off the pictures' mapping is on another time line.
    static constexpr double kOtherTimeLineSeconds = 2.0;

    void reset() { offsetSeconds_.reset(); }
    // A picture of camera time sourceSeconds (none: a picture without one, such as the no-camera
    // picture, which keeps the last mapping) went into the slot at outputSeconds.
    void pictureTaken(std::optional<double> sourceSeconds, double outputSeconds)
    {
        if (sourceSeconds)
            offsetSeconds_ = outputSeconds - *sourceSeconds;
    }
    // Whether a picture with a time has given the mapping.
    bool mapped() const { return offsetSeconds_.has_value(); }
    // Seconds a chunk of camera time sourceSeconds would land after its place if laid at
    // trackSeconds; none when its place is not known.
    std::optional<double> lateness(std::optional<double> sourceSeconds, double trackSeconds) const
    {
        if (!sourceSeconds || !offsetSeconds_)
            return std::nullopt;
        const double late = trackSeconds - (*sourceSeconds + *offsetSeconds_);
        if (late > kOtherTimeLineSeconds || late < -kOtherTimeLineSeconds)
            return std::nullopt;
        return late;
    }

private:
    std::optional<double> offsetSeconds_; // output time less camera time of the last picture with a time
};

} // namespace pravelo::media
