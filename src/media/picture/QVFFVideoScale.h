#pragma once
// A reusable picture converter (pixel format and size) with its own output frame.
// One thread at a time: the converter does not lock.

#include "media/ffmpeg/AVPtr.h"

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::media {

class QVFFVideoScale {
public:
    // Whether swscale reads srcFormat and writes dstFormat.
    static bool checkCanConvertFrom(int srcFormat, int dstFormat);

    // Nearest-neighbour converter from (srcWidth x srcHeight, srcPixFmt) to
    // (picWidth x picHeight, dstPixFmt); nullptr when swscale cannot build one.
    static std::unique_ptr<QVFFVideoScale> create(int srcPixFmt, int dstPixFmt, int srcWidth, int srcHeight,
                                                  int picWidth, int picHeight);
    // The same with the source size equal to the picture size.
    static std::unique_ptr<QVFFVideoScale> create(int srcPixFmt, int dstPixFmt, int picWidth, int picHeight);

    ~QVFFVideoScale();
    QVFFVideoScale(const QVFFVideoScale &) = delete;
    QVFFVideoScale &operator=(const QVFFVideoScale &) = delete;

    // Converts `in` (which must have the source format and size) into the converter's
    // output frame and points *out at it. The output frame belongs to the converter and is
    // overwritten by the next call; its picture buffer is allocated once and reused.
    bool rescaleFrame(const AVFrame *in, AVFrame **out);

    int dstPixFmt() const { return dstPixFmt_; }
    int picWidth() const { return picWidth_; }
    int picHeight() const { return picHeight_; }
    SwsContext *swsCtx() const { return swsCtx_.get(); }
    const AVFrame *frame() const { return frame_.get(); }

private:
    QVFFVideoScale() = default;
    void freePicture();

    int srcPixFmt_ = -1;
    int srcWidth_ = 0;
    int srcHeight_ = 0;
    int dstPixFmt_ = -1;
    int picWidth_ = 0;
    int picHeight_ = 0;
    SwsContextPtr swsCtx_;
    AVFramePtr frame_;
    // The output picture, owned here rather than by the frame, so the frame can be reset
    // between calls without losing the buffer.
    uint8_t *picture_[4] = {};
    int pictureLinesize_[4] = {};
};

} // namespace pravelo::media
