#pragma once
// How the crop follows a moving target (face following's zoom window): on the clock it is given,
// not per analysis, so the approach is the same however often the faces come.
//
// A new target is reached kReachSeconds after it was set: the crop moves toward it in a straight
// line at the speed that closes the gap by then, and a newer target only bends the path (the
// crop goes on from where it stands). A target within kSettle of the one before (the same face
// told again, a little off) keeps the time it was to be reached, so reports that keep coming
// for a face that stands still do not hold the crop back. The speed never exceeds kMaxSpeed picture widths a second,
// so between two pictures 1/30 s apart the crop moves by at most 1/60 of the picture's width (the
// output's, which is the picture scaled back): the picture glides, it never hops. A target
// further than that speed covers in kReachSeconds takes longer.
//
// Times are seconds of one monotonic clock (a steady clock, or the pictures' time stamps); a
// time earlier than the last one given counts as the last one. Rectangles are in source pixels.
// One thread at a time.

#include <QRectF>

namespace pravelo::output {

class CropFollower {
public:
    static constexpr double kReachSeconds = 0.25;
    static constexpr double kMaxSpeed = 0.5; // picture widths a second
    static constexpr double kSettle = 0.01;  // picture widths

    // For a picture `pictureWidth` pixels wide.
    explicit CropFollower(double pictureWidth = 0.0) : pictureWidth_(pictureWidth) {}

    // Puts the crop at `rect`, at rest, at `seconds`.
    void place(const QRectF &rect, double seconds);
    // A new target at `seconds`: the crop first moves on to that time toward the old one.
    void setTarget(const QRectF &target, double seconds);
    // The crop at `seconds`, moved toward the target since the last call.
    QRectF advance(double seconds);

    QRectF crop() const { return crop_; }
    QRectF target() const { return target_; }
    bool atTarget() const { return crop_ == target_; }

private:
    double pictureWidth_;
    QRectF crop_;
    QRectF target_;
    double now_ = 0.0;
    double deadline_ = 0.0; // when the target is to be reached
};

} // namespace pravelo::output
