#pragma once
// What the programme shows when the current camera's pictures stop (a camera that stalls, drops
// out or restarts its stream): the last picture stays for kHoldSeconds, as the encoders repeat it;
// then a plain black picture of the same size, the no-camera picture, goes out once every
// kRepeatSeconds until pictures come again, so the pane and every output show that the camera is
// gone, and an output started meanwhile has a picture to begin its time line with.
//
// Times are seconds of the hub's monotonic clock. Threads: the hub's media thread only.

#include "media/ffmpeg/AVPtr.h"

#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::output {

class NoCameraPicture {
public:
    static constexpr double kHoldSeconds = 1.5;
    static constexpr double kRepeatSeconds = 1.0;

    // A camera's picture went out at nowSeconds.
    void shown(const AVFrame *frame, double nowSeconds);
    // The no-camera picture when it is due at nowSeconds, else null (also before any picture went
    // out: its size is not known then).
    media::AVFramePtr due(double nowSeconds);
    // Whether the no-camera picture has gone out since the camera's last picture.
    bool showing() const { return lastSentSeconds_.has_value(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::optional<double> lastShownSeconds_; // the camera's last picture
    std::optional<double> lastSentSeconds_;  // the no-camera picture's last time out
};

} // namespace pravelo::output
