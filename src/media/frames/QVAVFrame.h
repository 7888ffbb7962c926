#pragma once
// Shared holder of one picture in the encoder's input queue. With ownership kOwnsImage the holder
// owns the frame and its picture, one av_image_alloc allocation in data[0] or the frame's
// reference-counted buffers, and frees the block (or drops the references) when the last holder
// goes; otherwise it frees nothing.

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

class QVAVFrame {
public:
    static constexpr int32_t kOwnsImage = 1;
    static constexpr int32_t kBorrowed = -1;

    QVAVFrame() = default;
    QVAVFrame(AVFrame *frame, int32_t ownership) : frame(frame), ownership(ownership) {}
    ~QVAVFrame();

    QVAVFrame(const QVAVFrame &) = delete;
    QVAVFrame &operator=(const QVAVFrame &) = delete;

    AVFrame *frame = nullptr;
    int32_t ownership = kBorrowed;
};

} // namespace pravelo::media
