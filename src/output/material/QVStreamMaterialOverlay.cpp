#include "output/material/QVStreamMaterialOverlay.h"

#include "output/material/MaterialGeometry.h"
#include "output/material/MaterialImage.h"

#include <algorithm>
#include <typeinfo>

namespace pravelo::output {

QVStreamMaterialOverlay::QVStreamMaterialOverlay(std::uint64_t type) : type_(type)
{
    QImage blank(kBlankSide, kBlankSide, QImage::Format_RGBA8888);
    blank.fill(Qt::transparent);
    imageCtx_.image = cvMat(blank);
}

QVStreamMaterialOverlay::~QVStreamMaterialOverlay() = default;

void QVStreamMaterialOverlay::setUid(int32_t uid)
{
    uid_ = uid;
    imageCtx_.setUid(uid);
    std::lock_guard lock(crossThreadMutex_);
    videoCtx_.setUid(uid);
}

void QVStreamMaterialOverlay::setVisible(bool visible)
{
    visible_ = visible;
    imageCtx_.visible = visible;
    {
        std::lock_guard lock(crossThreadMutex_);
        videoCtx_.visible = visible;
    }
    if (!isPictureInPicture())
        updateMaterial();
}

void QVStreamMaterialOverlay::setViewRect(const QRectF &viewRect, const QRectF &superViewRect, double outputWidth,
                                          double outputHeight)
{
    rect_ = viewRect;
    if (const auto pixels = viewRectToPixels(viewRect, superViewRect.width(), outputWidth)) {
        // The pixels are those of an output of this size; the compositor moves them onto a
        // picture that arrives at another size (the cameras' pull quality sets it).
        const int32_t canvasWidth = std::max(0, truncateToInt32(outputWidth));
        const int32_t canvasHeight = std::max(0, truncateToInt32(outputHeight));
        imageCtx_.rect = *pixels;
        imageCtx_.canvasWidth = canvasWidth;
        imageCtx_.canvasHeight = canvasHeight;
        std::lock_guard lock(crossThreadMutex_);
        videoCtx_.rect = *pixels;
        videoCtx_.canvasWidth = canvasWidth;
        videoCtx_.canvasHeight = canvasHeight;
    }
    // The compositor draws an image at its own size: the last picture follows a new size at once,
    // not only with the next one the view draws.
    const cv::Mat &current = imageCtx_.image;
    if (usesImageContext() && !overlayImage_.isNull() &&
        (current.cols != imageCtx_.rect.width || current.rows != imageCtx_.rect.height))
        refreshImageContext();
    if (!isPictureInPicture())
        updateMaterial();
}

void QVStreamMaterialOverlay::displayImage(const QImage &image)
{
    overlayImage_ = image;
    refreshImageContext();
    updateMaterial();
}

void QVStreamMaterialOverlay::refreshImageContext()
{
    const media::QVRect &pixels = imageCtx_.rect;
    QImage drawn = overlayImage_;
    // One pixel of the picture becomes one output pixel. Scaled with premultiplied colours: the
    // colour of a clear pixel must not bleed into its neighbours, and Qt scales that layout
    // several times faster than straight RGBA.
    if (!drawn.isNull() && pixels.width >= 1 && pixels.height >= 1 &&
        drawn.size() != QSize(pixels.width, pixels.height))
    {
        drawn = drawn.convertToFormat(drawn.hasAlphaChannel() ? QImage::Format_RGBA8888_Premultiplied
                                                               : QImage::Format_RGBX8888)
                    .scaled(pixels.width, pixels.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        drawn.convertTo(QImage::Format_RGBA8888); // in place: straight alpha again
    }
    imageCtx_.image = cvMat(drawn);
}

void QVStreamMaterialOverlay::copyVideoPlace(media::QVVideoOverlayContext &into) const
{
    into.kind = videoCtx_.kind;
    into.rect = videoCtx_.rect;
    into.canvasWidth = videoCtx_.canvasWidth;
    into.canvasHeight = videoCtx_.canvasHeight;
    into.visible = videoCtx_.visible;
    into.setUid(videoCtx_.uid());
}

void QVStreamMaterialOverlay::copyVideoContext(media::QVVideoOverlayContext &into) const
{
    std::lock_guard lock(crossThreadMutex_);
    copyVideoPlace(into);
}

void QVStreamMaterialOverlay::takeVideoContext(media::QVVideoOverlayContext &into)
{
    std::lock_guard lock(crossThreadMutex_);
    copyVideoPlace(into);
    into.frame = std::move(videoCtx_.frame);
}

void QVStreamMaterialOverlay::storeVideoFrame(media::FrameWithBufferPtr frame)
{
    std::lock_guard lock(crossThreadMutex_);
    videoCtx_.frame = std::move(frame);
}

std::shared_ptr<QVStreamMaterialOverlayDelegate> QVStreamMaterialOverlay::delegate() const
{
    std::lock_guard lock(crossThreadMutex_);
    return delegate_.lock();
}

void QVStreamMaterialOverlay::setDelegate(std::weak_ptr<QVStreamMaterialOverlayDelegate> delegate)
{
    std::lock_guard lock(crossThreadMutex_);
    delegate_ = std::move(delegate);
}

void QVStreamMaterialOverlay::updateMaterial()
{
    if (const auto listener = delegate())
        listener->materialOverlayDidUpdate(*this);
}

bool QVStreamMaterialOverlay::isEqual(const QVStreamMaterialOverlay *other) const
{
    if (other == this)
        return true;
    return other && typeid(*other) == typeid(*this) && other->uid_ == uid_;
}

} // namespace pravelo::output
