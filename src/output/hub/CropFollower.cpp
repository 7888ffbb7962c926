/*
 * Moves a rectangle in a straight line toward a target so that the gap closes at a deadline;
 * setTarget() goes through advance() first, so elapsed time counts toward the old target.
 */
#include "output/hub/CropFollower.h"

#include <algorithm>
#include <cmath>

namespace pravelo::output {

void CropFollower::place(const QRectF &rect, double seconds)
{
    crop_ = target_ = rect;
    now_ = deadline_ = seconds;
}

void CropFollower::setTarget(const QRectF &target, double seconds)
{
    advance(seconds);
    const bool atRest = crop_ == target_;
    const double moved = std::max({std::abs(target.x() - target_.x()), std::abs(target.y() - target_.y()),
                                   std::abs(target.width() - target_.width()),
                                   std::abs(target.height() - target_.height())});
    target_ = target;
    // At rest the old deadline may be long past, so even a tiny move needs a new one, or advance()
    // would take it in one stride, up to the speed limit.
    if (atRest || moved > kSettle * std::max(1.0, pictureWidth_))
        deadline_ = now_ + kReachSeconds;
}

QRectF CropFollower::advance(double seconds)
{
    const double dt = seconds - now_;
    // In this form the test also keeps a NaN time out of now_.
    if (!(dt > 0.0))
        return crop_;
    const double left = deadline_ - now_;
    now_ = seconds;
    if (crop_ == target_)
        return crop_;
    const double dx = target_.x() - crop_.x();
    const double dy = target_.y() - crop_.y();
    const double dw = target_.width() - crop_.width();
    const double dh = target_.height() - crop_.height();
    // The part of the gap this stretch closes on the way to the deadline, then the speed limit.
    double part = left > dt ? dt / left : 1.0;
    // Strides stay equal: at 1/30 s steps, 0.25 s left closes 0.133 of the gap, then 0.217 s left
    // closes 0.154 of the remainder.
    const double stride = std::max({std::abs(dx), std::abs(dy), std::abs(dw), std::abs(dh)}) * part;
    const double limit = kMaxSpeed * std::max(1.0, pictureWidth_) * dt;
    if (stride > limit)
        part *= limit / stride;
    if (part >= 1.0)
        crop_ = target_;
    else
        crop_ = QRectF(crop_.x() + dx * part, crop_.y() + dy * part, crop_.width() + dw * part,
                       crop_.height() + dh * part);
    return crop_;
}

} // namespace pravelo::output
