/*
 * Shows the newest picture handed over in a child widget, through OpenGL or as a converted raster
 * image. A display call works out the quad's ratio, converts the picture for the raster path and
 * leaves it in a one-place mailbox; a queued takeDelivery then makes it the shown picture on the
 * GUI thread and asks for a repaint. Separate mutexes guard the bounds, the mailbox and the raster
 * maker, while the shown picture and its ratio are left to the GUI thread without a lock.
 */
#include "output/render/MRMetalView.h"

#include "output/render/MRMetalPipelines.h"
#include "platform/Log.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>

#include <algorithm>
#include <typeinfo>

namespace pravelo::output {

using media::PixelUploadFormat;

// The OpenGL child that fills the view; the view does the drawing.
class MRMetalView::Surface : public QOpenGLWidget {
public:
    explicit Surface(MRMetalView &view) : QOpenGLWidget(&view), view_(view) {}
    bool initialized() const { return initialized_; }

protected:
    // Qt calls this once the context exists; until then withContext does not try to make it
    // current.
    void initializeGL() override { initialized_ = true; }
    void paintGL() override { view_.paintGL(); }

private:
    MRMetalView &view_;
    bool initialized_ = false;
};

// The raster child that fills the view: it paints what the view converted, opaque, so Qt
// neither clears nor blends beneath it.
class MRMetalView::RasterSurface : public QWidget {
public:
    explicit RasterSurface(MRMetalView &view) : QWidget(&view), view_(view)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override { view_.paintRaster(); }

private:
    MRMetalView &view_;
};

MRMetalView::MRMetalView(QWidget *parent) : MRMetalView(renderPath(), parent) {}

MRMetalView::MRMetalView(RenderPath path, QWidget *parent) : QWidget(parent), path_(path)
{
    if (!_setup())
        return;
    if (path_ == RenderPath::OpenGL)
        surface_ = glSurface_ = new Surface(*this);
    else
        surface_ = new RasterSurface(*this);
}

// This body runs before QWidget deletes its children, so the surface and its context are still
// there.
MRMetalView::~MRMetalView()
{
    // The pipelines and the off-screen target own GL objects of the surface's context.
    withContext([this] {
        metalPipeline_.reset();
        offscreenRendering_.reset();
    });
}

// Runs the work in either case: before the surface is initialized no pipeline has drawn, so no GL
// object is involved. It ends with doneCurrent, so it must not be used inside paintGL, where Qt
// keeps the context current.
template <class Work>
void MRMetalView::withContext(Work &&work)
{
    if (!glSurface_ || !glSurface_->initialized() || !glSurface_->context()) {
        work();
        return;
    }
    glSurface_->makeCurrent();
    work();
    glSurface_->doneCurrent();
}

bool MRMetalView::_setup()
{
    if (path_ == RenderPath::None) {
        static std::once_flag logged;
        std::call_once(logged, [] { PV_LOG_ERROR("No Support Metal."); });
        return false;
    }
    viewMatrix_ = matrix4x4Rotation(0, 0, 0, 1);
    return true;
}

void MRMetalView::setRenderingMode(uint64_t mode) { renderingMode_.store(mode); }
uint64_t MRMetalView::renderingMode() const { return renderingMode_.load(); }

QSizeF MRMetalView::layerBounds() const
{
    std::lock_guard lock(boundsMutex_);
    return layerBounds_;
}

// Scales the quad so the picture keeps its aspect; other modes stretch it over the pane. For
// bounds 200 x 100 and a 100 x 100 picture, a = 0.5 and b = 1: Fit gives (0.5, 1), with bars at
// the sides, and Fill gives (1, 2), cut off above and below.
Float2 MRMetalView::computeNormalizedSize(QSizeF bounds, QSize picture, uint64_t mode)
{
    if ((mode != kRenderingModeFill && mode != kRenderingModeFit) || bounds.isEmpty() || picture.isEmpty())
        return {1, 1};
    const QSizeF fitted = QSizeF(picture).scaled(bounds, Qt::KeepAspectRatio);
    const double a = fitted.width() / bounds.width();
    const double b = fitted.height() / bounds.height();
    if (mode == kRenderingModeFill)
        return a > b ? Float2{static_cast<float>(a / b), 1} : Float2{1, static_cast<float>(b / a)};
    return a > b ? Float2{1, static_cast<float>(b / a)} : Float2{static_cast<float>(a / b), 1};
}

Float2 MRMetalView::computeNormalizedSize(const media::PixelBuffer &pixels) const
{
    return computeNormalizedSize(layerBounds(), QSize(pixels.width, pixels.height), renderingMode());
}

// The quad in pane pixels, centred and at least one pixel each way. A 1280 x 720 pane with ratio
// (0.75, 1) gives 960 x 720 at (160, 0); a ratio above 1 gives a negative corner.
QRect MRMetalView::quadRect(QSize pane, Float2 ratio)
{
    const int width = std::max(1, qRound(ratio.x * pane.width()));
    const int height = std::max(1, qRound(ratio.y * pane.height()));
    return {(pane.width() - width) / 2, (pane.height() - height) / 2, width, height};
}

QSize MRMetalView::paneInPixels() const
{
    // One lock for both, so the size and the pixel ratio belong to the same resize.
    std::lock_guard lock(boundsMutex_);
    return (layerBounds_ * devicePixelRatio_).toSize();
}

void MRMetalView::displayPixelBuffer(VideoPixelBuffer buffer) { _display(std::move(buffer), false); }
void MRMetalView::displayNV21PixelBuffer(VideoPixelBuffer buffer) { _display(std::move(buffer), true); }

bool MRMetalView::displaySampleBuffer(const VideoSampleBuffer &sample)
{
    const auto described = formatDescriptionFromPixelBuffer(sample.imageBuffer);
    if (!sample.dataReady || !described)
        return false;
    // Everything but the tags must match: a description of other samples would draw them
    // through the wrong pipeline or at the wrong size.
    VideoFormatDescription expected = sample.formatDescription;
    expected.tags = described->tags;
    if (expected != *described)
        return false;
    // The sample's own tags rule the colour conversion, not those of its image buffer.
    _display({sample.imageBuffer.pixels, sample.formatDescription.tags}, false);
    return true;
}

void MRMetalView::_display(VideoPixelBuffer buffer, bool isNV21)
{
    if (!surface_ || !buffer.pixels)
        return;
    picturesHanded_.fetch_add(1, std::memory_order_relaxed);
    Delivery delivery{std::move(buffer), isNV21, {}, {}};
    delivery.ratio = computeNormalizedSize(*delivery.buffer.pixels);
    if (path_ == RenderPath::Raster) {
        // Converted here, on the caller's thread, so the GUI thread only copies pixels.
        const QSize pane = paneInPixels();
        if (!pane.isEmpty()) {
            // The maker is shared with paintRaster, snapshot and recycle.
            std::lock_guard lock(rasterMutex_);
            delivery.picture = rasterMaker_.convert(delivery.buffer, quadRect(pane, delivery.ratio).size(), isNV21);
        }
    }
    bool post = false;
    std::optional<Delivery> dropped;
    {
        std::lock_guard lock(mailboxMutex_);
        // A picture the GUI thread has not taken yet is dropped for the newer one (its
        // storage goes back to the service's pool).
        dropped.swap(mailbox_);
        mailbox_ = std::move(delivery);
        // One queued call serves the pictures that arrive before it runs: of three, the last is
        // shown and two are dropped.
        post = !pickUpPosted_;
        pickUpPosted_ = true;
    }
    // Done after the mailbox lock is released, because recycle takes rasterMutex_; the two are
    // never held together.
    if (dropped)
        recycle(std::move(dropped->picture));
    if (post)
        QMetaObject::invokeMethod(this, &MRMetalView::takeDelivery, Qt::QueuedConnection);
}

void MRMetalView::takeDelivery()
{
    std::optional<Delivery> delivery;
    {
        std::lock_guard lock(mailboxMutex_);
        delivery.swap(mailbox_);
        // Cleared under the lock that empties the mailbox, so a picture arriving next posts its
        // own call and is not left waiting.
        pickUpPosted_ = false;
    }
    if (!delivery)
        return;
    if (path_ == RenderPath::Raster) {
        // An empty pane converts nothing yet; its first paint does.
        const bool converted = !delivery->picture.isNull() || paneInPixels().isEmpty();
        if (!canShow(delivery->buffer.pixels->format, converted))
            return;
        recycle(std::move(shownPicture_));
        shownPicture_ = std::move(delivery->picture);
    } else if (!setupPipelineIfNeed(*delivery->buffer.pixels, delivery->isNV21)) {
        return;
    }
    // A refused picture has returned by now, so ratio, samples and chroma flag change together.
    ratio_ = delivery->ratio;
    pixelBuffer_ = std::move(delivery->buffer); // the picture shown so far is let go here
    pixelBufferIsNV21_ = delivery->isNV21;
    surface_->update();
}

// Warns once for a run of the same format rather than for each picture. The OpenGL path passes
// converted as false to get just the refusal and the warning.
bool MRMetalView::canShow(media::PixelUploadFormat format, bool converted)
{
    if (RasterPictureMaker::converts(format) && converted)
        return true;
    // Never drawn half converted: the pane keeps its last picture.
    if (loggedUnshowable_ != format) {
        loggedUnshowable_ = format;
        PV_LOG_WARN("MRMetalView: upload form {} cannot be shown; the picture is not shown", static_cast<int>(format));
    }
    return false;
}

// Takes rasterMutex_ itself; paintRaster, already holding it, calls the maker directly.
void MRMetalView::recycle(QImage picture)
{
    if (picture.isNull())
        return;
    std::lock_guard lock(rasterMutex_);
    rasterMaker_.recycle(std::move(picture));
}

void MRMetalView::paintRaster()
{
    ++drawsMade_;
    QPainter painter(surface_);
    const qreal ratio = surface_->devicePixelRatioF();
    const QSize pane = (QSizeF(surface_->size()) * ratio).toSize();
    const QRect quad = quadRect(pane, ratio_);
    // Also true for a picture taken while the pane was empty, whose first conversion happens here.
    if (pixelBuffer_.pixels && shownPicture_.size() != quad.size()) {
        // The pane changed since the picture was converted (a paused camera keeps its picture).
        std::lock_guard lock(rasterMutex_);
        rasterMaker_.recycle(std::move(shownPicture_));
        shownPicture_ = rasterMaker_.convert(pixelBuffer_, quad.size(), pixelBufferIsNV21_);
    }
    // Qt does not clear this widget, so pixels the quad leaves free must be painted. A 960 x 720
    // quad in a 1280 x 720 pane leaves 160 columns on each side.
    if (shownPicture_.isNull() || !quad.contains(QRect(QPoint(), pane)))
        painter.fillRect(surface_->rect(), Qt::black);
    if (shownPicture_.isNull())
        return;
    // Makes one image pixel one screen pixel: at ratio 2, 960 pixels span 480 widget units.
    if (shownPicture_.devicePixelRatio() != ratio)
        shownPicture_.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(quad.topLeft()) / ratio, shownPicture_);
}

// typeid compares the exact class. A dynamic_cast would accept an NV21 pipeline as the NV12 one it
// derives from, and Cb and Cr would be swapped.
template <class Pipeline>
void MRMetalView::setupPipelineWithClazz()
{
    if (metalPipeline_ && typeid(*metalPipeline_) == typeid(Pipeline))
        return;
    // The assignment deletes the old pipeline, whose destructor needs the context.
    withContext([this] { metalPipeline_ = std::make_unique<Pipeline>(); });
}

// The flag matters only for the NV12 formats, where it swaps the chroma order. Limited and full
// range share a class, since the range is in the conversion constants.
bool MRMetalView::setupPipelineIfNeed(const media::PixelBuffer &pixels, bool isNV21)
{
    switch (pixels.format) {
    case PixelUploadFormat::BGRA: setupPipelineWithClazz<MRMetalBGRAPipeline>(); return true;
    case PixelUploadFormat::NV12Limited:
    case PixelUploadFormat::NV12Full:
        if (isNV21)
            setupPipelineWithClazz<MRMetalNV21Pipeline>();
        else
            setupPipelineWithClazz<MRMetalNV12Pipeline>();
        return true;
    case PixelUploadFormat::NV21Limited:
    case PixelUploadFormat::NV21Full: setupPipelineWithClazz<MRMetalNV21Pipeline>(); return true;
    case PixelUploadFormat::I420Limited:
    case PixelUploadFormat::I420Full: setupPipelineWithClazz<MRMetalYUV420PPipeline>(); return true;
    case PixelUploadFormat::UYVYLimited:
    case PixelUploadFormat::UYVYFull: setupPipelineWithClazz<MRMetalUYVY422Pipeline>(); return true;
    case PixelUploadFormat::YUYV: setupPipelineWithClazz<MRMetalYUYV422Pipeline>(); return true;
    default:
        // Never drawn through another layout's pipeline: the pane keeps its last picture.
        return canShow(pixels.format, false);
    }
}

void MRMetalView::drawPicture()
{
    if (!pixelBuffer_.pixels || !metalPipeline_)
        return;
    const VideoPixelBuffer shown = pixelBuffer_;
    // Both come before uploadTexture, which uses them to choose nearest or linear sampling.
    metalPipeline_->updateMVP(viewMatrix_);
    metalPipeline_->updateVertexRatio(ratio_);
    metalPipeline_->uploadTexture(shown);
}

void MRMetalView::paintGL()
{
    ++drawsMade_;
    QOpenGLFunctions *gl = glSurface_->context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    drawPicture();
}

void MRMetalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (surface_)
        surface_->setGeometry(rect());
    {
        // Copies for _display, which may run on another thread and so does not ask the widget.
        std::lock_guard lock(boundsMutex_);
        layerBounds_ = QSizeF(size());
        devicePixelRatio_ = devicePixelRatioF();
    }
    // A paused camera keeps its aspect when the pane changes size.
    if (pixelBuffer_.pixels)
        ratio_ = computeNormalizedSize(*pixelBuffer_.pixels);
}

QImage MRMetalView::grabFramebuffer()
{
    if (glSurface_)
        return glSurface_->grabFramebuffer();
    return surface_ ? surface_->grab().toImage() : QImage();
}

// Renders the shown picture at its own size but with the pane's ratio, so bars and cropping carry
// over, on white. A 640 x 480 picture with ratio (0.75, 1) fills 480 x 480 at (80, 0).
QImage MRMetalView::snapshot()
{
    if (path_ == RenderPath::Raster && pixelBuffer_.pixels) {
        // The same conversion as on screen, at the picture's own size.
        const QSize own(pixelBuffer_.pixels->width, pixelBuffer_.pixels->height);
        const QRect quad = quadRect(own, ratio_);
        QImage picture;
        {
            std::lock_guard lock(rasterMutex_);
            picture = rasterMaker_.convert(pixelBuffer_, quad.size(), pixelBufferIsNV21_);
        }
        if (picture.isNull() || quad == QRect(QPoint(), own))
            return picture;
        QImage canvas(own, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        // The temporary painter ends with this statement, before the canvas is returned.
        QPainter(&canvas).drawImage(quad.topLeft(), picture);
        return canvas;
    }
    if (!pixelBuffer_.pixels || !metalPipeline_ || !glSurface_ || !glSurface_->initialized() || !glSurface_->context())
        return {};
    const QSizeF size(pixelBuffer_.pixels->width, pixelBuffer_.pixels->height);
    QImage image;
    withContext([&] {
        if (!offscreenRendering_ || !offscreenRendering_->canReuse(size)) {
            offscreenRendering_ = std::make_unique<MRMetalOffscreenRendering>();
            ++offscreenTargetsMade_;
        }
        if (QOpenGLFramebufferObject *target = offscreenRendering_->offscreenRender(size)) {
            // The quad is laid out in clip space, so the viewport gives it the target's size; the
            // pixel-for-pixel test reads it too.
            glSurface_->context()->functions()->glViewport(0, 0, target->width(), target->height());
            drawPicture();
            image = offscreenRendering_->snapshot();
            target->release();
        }
    });
    return image;
}

} // namespace pravelo::output
