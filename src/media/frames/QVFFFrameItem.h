#pragma once
// One decoded picture or audio block on its way between media objects: every frame callback
// and every frame queue carries one. The item owns its frame; it travels as a
// std::shared_ptr so that a reader that peeked at it keeps it alive while another thread pops it.

#include "media/ffmpeg/AVPtr.h"

namespace pravelo::media {

class QVFFFrameItem {
public:
    // An item without a frame.
    QVFFFrameItem() = default;
    // Stores a new reference to `frame` (av_frame_clone); the caller keeps its own frame.
    // A null frame, or a clone that fails, leaves the item without a frame (logged).
    explicit QVFFFrameItem(const AVFrame *frame);

    QVFFFrameItem(const QVFFFrameItem &) = delete;
    QVFFFrameItem &operator=(const QVFFFrameItem &) = delete;

    // Null when the item holds no frame.
    AVFrame *frame() const { return frame_.get(); }
    // Takes ownership of `frame` and frees the frame held before.
    void setFrame(AVFramePtr frame) { frame_ = std::move(frame); }

    // Presentation time. The frame queues fill it in seconds; the stream transporter fills it
    // in milliseconds. Whoever fills the item sets it before handing the item on.
    double pts() const { return pts_; }
    void setPts(double pts) { pts_ = pts; }

    double duration() const { return durationSeconds_; }
    void setDuration(double durationSeconds) { durationSeconds_ = durationSeconds; }

private:
    // The fields are written by the producer before the item is shared and only read after.
    AVFramePtr frame_;
    double pts_ = 0.0;
    double durationSeconds_ = 0.0;
};

} // namespace pravelo::media
