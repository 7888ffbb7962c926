#pragma once
// One overlay material: a picture laid over the composed output (small graphic, text, full-frame
// graphic, slideshow, or another camera's live picture). It carries its id (the key of its stored
// row), its frame in pane points and in output pixels, visibility and lock, its current picture,
// and the two contexts the compositor reads: the image context (types 0 to 3) and the video
// context (type 4). Materials live in std::shared_ptr: the service's list, the editors and, for a
// picture-in-picture, the camera's weak set of frame consumers refer to them.
//
// Threads: everything on the main thread, except that a picture-in-picture material receives its
// camera's frames on that camera's delivery thread. What that thread reads or writes (the video
// context and the listener) is guarded by crossThreadMutex_; the rest is main-thread only.

#include "media/compose/QVOverlayContext.h"
#include "output/material/QVStreamMaterialOverlayDelegate.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <mutex>

namespace pravelo::output {

class QVStreamMaterialOverlay : public std::enable_shared_from_this<QVStreamMaterialOverlay> {
public:
    // The stored type numbers; any other number makes a plain material the compositor ignores.
    enum Type : std::uint64_t {
        kSmallGraphics = 0,
        kTextFont = 1,
        kFullFrameGraphics = 2,
        kSlideshow = 3,
        kPictureInPicture = 4,
    };
    // The picture a material starts with before its view draws one: transparent, 300 x 300.
    static constexpr int kBlankSide = 300;

    explicit QVStreamMaterialOverlay(std::uint64_t type);
    virtual ~QVStreamMaterialOverlay();

    QVStreamMaterialOverlay(const QVStreamMaterialOverlay &) = delete;
    QVStreamMaterialOverlay &operator=(const QVStreamMaterialOverlay &) = delete;

    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t type) { type_ = type; }
    bool usesImageContext() const { return type_ < kPictureInPicture; }
    bool isPictureInPicture() const { return type_ == kPictureInPicture; }

    int32_t uid() const { return uid_; }
    // Keeps both contexts' ids equal to the material's.
    void setUid(int32_t uid);

    bool visible() const { return visible_; }
    // Stored in both contexts; told to the listener unless this is a picture-in-picture, whose
    // next frame carries it.
    void setVisible(bool visible);

    // The user's lock on the material's view; the material attaches no behaviour to it.
    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }

    // The frame in pane points, top-left origin.
    QRectF rect() const { return rect_; }
    void setRect(const QRectF &rect) { rect_ = rect; }

    // The material's frame on the pane (top-left origin), the pane's frame and the output size:
    // rect becomes viewRect, and both contexts' pixel rectangles its output pixels (scale =
    // outputWidth / pane width on both axes, truncated toward zero; a pane of width 0 leaves the
    // pixel rectangles as they were). The contexts also keep the output size as the canvas those
    // pixels are measured in, so a picture composed at another size gets the material at the same
    // place relative to its edges; the last picture handed over is scaled to the new pixel size.
    // Told to the listener unless this is a picture-in-picture.
    void setViewRect(const QRectF &viewRect, const QRectF &superViewRect, double outputWidth, double outputHeight);

    // The last picture handed over.
    const QImage &overlayImage() const { return overlayImage_; }
    void setOverlayImage(const QImage &image) { overlayImage_ = image; }
    // Takes a newly drawn picture: scaled (smoothly) to the pixel rectangle once there is one,
    // converted for the compositor, and told to the listener. A null picture leaves the overlay
    // out of the output.
    void displayImage(const QImage &image);

    const media::QVImageOverlayContext &imageCtx() const { return imageCtx_; }
    // The video context's place, visibility and id, without its frame.
    void copyVideoContext(media::QVVideoOverlayContext &into) const;
    // The same, with the waiting frame taken out of the slot (the slot is empty afterwards).
    void takeVideoContext(media::QVVideoOverlayContext &into);

    std::shared_ptr<QVStreamMaterialOverlayDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QVStreamMaterialOverlayDelegate> delegate);
    // Tells the listener, when there is one.
    void updateMaterial();

    // Same object, or same class and same id.
    bool isEqual(const QVStreamMaterialOverlay *other) const;

protected:
    // A camera frame waiting for the compositor's update (picture-in-picture).
    void storeVideoFrame(media::FrameWithBufferPtr frame);

private:
    // The image context's picture: overlayImage scaled to the pixel rectangle when there is one.
    void refreshImageContext();
    // The caller holds crossThreadMutex_.
    void copyVideoPlace(media::QVVideoOverlayContext &into) const;

    std::uint64_t type_;
    bool visible_ = false;
    bool locked_ = false;
    int32_t uid_ = 0;
    QRectF rect_;
    QImage overlayImage_;
    media::QVImageOverlayContext imageCtx_;

    mutable std::mutex crossThreadMutex_;
    media::QVVideoOverlayContext videoCtx_;              // guarded by crossThreadMutex_
    std::weak_ptr<QVStreamMaterialOverlayDelegate> delegate_; // guarded by crossThreadMutex_
};

} // namespace pravelo::output
