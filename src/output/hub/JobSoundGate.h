#pragma once
// The jobs' sound, held until the picture of the same moment has gone out. The pictures wait in
// the pacer (for the loudspeaker's clock, or for their time on the monotonic clock) before they are
// composed and encoded, while the sound is ready as soon as it is decoded; the encoder lays both
// tracks down as they reach it, so without this every recording and live stream would carry each
// sound that much before its picture.
//
// A frame goes once a picture whose span reaches past its time has gone out. It goes without
// waiting when its time is far from the pictures' (another time line: the mixer's, another
// camera's, a camera change), and after kMaxHoldSeconds at the latest (pictures that stopped, a
// camera without pictures), so the sound is never held up for long. Frames go in the order they
// came. While the gate is closed (no media thread to release them) frames pass at once.
//
// Threads: hold on the sound's delivery threads, pictureShown and release on the media thread,
// open and close from the hub's start and stop; locked inside.

#include "media/ffmpeg/AVPtr.h"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace pravelo::output {

class JobSoundGate {
public:
    static constexpr double kMaxHoldSeconds = 0.5;
    static constexpr double kOtherTimeLineSeconds = 2.0;

    // Opens the gate: frames are held from now on.
    void open();
    // Closes it and returns what it held, oldest first.
    std::vector<media::AVFramePtr> close();

    // Takes the frame (its time on the pictures' time line in seconds, when it has one; now on
    // the monotonic clock); returns it back when it should go at once.
    media::AVFramePtr hold(media::AVFramePtr frame, std::optional<double> ptsSeconds, double nowSeconds);
    // A picture went out: it shows from ptsSeconds for durationSeconds.
    void pictureShown(double ptsSeconds, double durationSeconds);
    // The frames whose picture has gone out or that waited long enough, oldest first.
    std::vector<media::AVFramePtr> release(double nowSeconds);

    int held() const;

private:
    struct Held {
        media::AVFramePtr frame;
        double ptsSeconds;
        double heldAtSeconds;
    };
    bool due(const Held &sound, double nowSeconds) const; // caller holds mutex_

    mutable std::mutex mutex_;
    bool open_ = false;                      // guarded by mutex_
    std::deque<Held> held_;                  // guarded by mutex_
    std::optional<double> shownUntilSeconds_; // guarded by mutex_: the end of the last picture out
};

} // namespace pravelo::output
