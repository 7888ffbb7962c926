#pragma once
// What an overlay material hands to the video compositor: where the overlay goes, whether it shows,
// which material it belongs to, and its picture. The material owns its contexts; the compositor
// copies what it needs when an overlay is added or updated and never keeps a context.
//
// Threads: the fields are plain values written by the material's owner (the main thread) and read
// by the compositor's add and update calls on that same caller's thread.

#include "media/picture/QVStreamVideoScale.h"

#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace pravelo::media {

// A rectangle in output pixels, origin at the top left.
struct QVRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class QVBaseOverlayContext {
public:
    static constexpr int32_t kKindUnset = -1;
    static constexpr int32_t kKindImage = 0;
    static constexpr int32_t kKindVideo = 1;

    virtual ~QVBaseOverlayContext();

    virtual void setUid(int32_t uid) { uid_ = uid; }
    virtual int32_t uid() const { return uid_; }

    int32_t kind = kKindUnset;
    QVRect rect;
    bool visible = false;
    // The output size `rect` (and an image's own size) is measured in. A picture of another size
    // gets the overlay at the same place relative to its edges, scaled by its width and height
    // ratios (the width ratio on both axes when canvasHeight is 0). A canvasWidth of 0: `rect` is
    // in the picture's own pixels, whatever its size.
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;

protected:
    explicit QVBaseOverlayContext(int32_t kind) : kind(kind) {}
    QVBaseOverlayContext(const QVBaseOverlayContext &) = default;
    QVBaseOverlayContext &operator=(const QVBaseOverlayContext &) = default;

private:
    int32_t uid_ = -1;
};

// A still picture: `image` is 8-bit RGBA (CV_8UC4, red first) with straight alpha, the fourth byte
// of each pixel being that pixel's coverage (0 transparent, 255 opaque); the colour channels are not
// multiplied by it. A 3-channel RGB image is drawn opaque. The overlay is drawn at the picture's own
// size at (rect.x, rect.y) of the canvas; rect's size is not used.
class QVImageOverlayContext : public QVBaseOverlayContext {
public:
    QVImageOverlayContext() : QVBaseOverlayContext(kKindImage) {}
    ~QVImageOverlayContext() override;

    cv::Mat image;
};

// A live picture (picture-in-picture): the owner stores a fresh frame in `frame` and at once asks the
// compositor to update; the update takes the frame out of the slot (it is consumed whether or not the
// overlay exists). The frame is scaled to rect unless it already has rect's size.
class QVVideoOverlayContext : public QVBaseOverlayContext {
public:
    QVVideoOverlayContext() : QVBaseOverlayContext(kKindVideo) {}
    ~QVVideoOverlayContext() override;

    QVVideoOverlayContext(const QVVideoOverlayContext &) = delete;
    QVVideoOverlayContext &operator=(const QVVideoOverlayContext &) = delete;

    FrameWithBufferPtr frame; // a reference-counted frame or one owning a picture block
};

} // namespace pravelo::media
