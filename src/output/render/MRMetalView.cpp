#include "output/render/MRMetalView.h"

#include "output/render/MRMetalPipelines.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <typeinfo>

namespace pravelo::output {

using media::PixelUploadFormat;

namespace {

// Whether widgets can draw with OpenGL here: Qt's headless platforms cannot, whatever GL
// the machine has. Asked once per process.
bool openGLWidgetsAvailable()
{
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext probe;
        return probe.create();
    }();
    return available;
}

} // namespace

// The OpenGL child that fills the view; the view does the drawing.
class MRMetalView::Surface : public QOpenGLWidget {
public:
    explicit Surface(MRMetalView &view) : QOpenGLWidget(&view), view_(view) {}
    bool initialized() const { return initialized_; }

protected:
    void initializeGL() override { initialized_ = true; }
    void paintGL() override { view_.paintGL(); }

private:
    MRMetalView &view_;
    bool initialized_ = false;
};

MRMetalView::MRMetalView(QWidget *parent) : QWidget(parent)
{
    if (_setup())
        surface_ = new Surface(*this);
}

MRMetalView::~MRMetalView()
{
    // The pipelines and the off-screen target own GL objects of the surface's context.
    withContext([this] {
        metalPipeline_.reset();
        offscreenRendering_.reset();
    });
}

template <class Work>
void MRMetalView::withContext(Work &&work)
{
    if (!surface_ || !surface_->initialized() || !surface_->context()) {
        work();
        return;
    }
    surface_->makeCurrent();
    work();
    surface_->doneCurrent();
}

bool MRMetalView::_setup()
{
    if (!openGLWidgetsAvailable()) {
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
    _display({sample.imageBuffer.pixels, sample.formatDescription.tags}, false);
    return true;
}

void MRMetalView::_display(VideoPixelBuffer buffer, bool isNV21)
{
    if (!surface_ || !buffer.pixels)
        return;
    Delivery delivery{std::move(buffer), isNV21, {}};
    delivery.ratio = computeNormalizedSize(*delivery.buffer.pixels);
    bool post = false;
    {
        std::lock_guard lock(mailboxMutex_);
        // A picture the GUI thread has not taken yet is dropped for the newer one (its
        // storage goes back to the service's pool).
        mailbox_ = std::move(delivery);
        post = !pickUpPosted_;
        pickUpPosted_ = true;
    }
    if (post)
        QMetaObject::invokeMethod(this, &MRMetalView::takeDelivery, Qt::QueuedConnection);
}

void MRMetalView::takeDelivery()
{
    std::optional<Delivery> delivery;
    {
        std::lock_guard lock(mailboxMutex_);
        delivery.swap(mailbox_);
        pickUpPosted_ = false;
    }
    if (!delivery)
        return;
    if (!setupPipelineIfNeed(*delivery->buffer.pixels, delivery->isNV21))
        return;
    ratio_ = delivery->ratio;
    pixelBuffer_ = std::move(delivery->buffer); // the picture shown so far is let go here
    surface_->update();
}

template <class Pipeline>
void MRMetalView::setupPipelineWithClazz()
{
    if (metalPipeline_ && typeid(*metalPipeline_) == typeid(Pipeline))
        return;
    withContext([this] { metalPipeline_ = std::make_unique<Pipeline>(); });
}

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
        if (loggedUnshowable_ != pixels.format) {
            loggedUnshowable_ = pixels.format;
            PV_LOG_WARN("MRMetalView: no pipeline for upload form {}; the picture is not shown",
                        static_cast<int>(pixels.format));
        }
        return false;
    }
}

void MRMetalView::drawPicture()
{
    if (!pixelBuffer_.pixels || !metalPipeline_)
        return;
    const VideoPixelBuffer shown = pixelBuffer_;
    metalPipeline_->updateMVP(viewMatrix_);
    metalPipeline_->updateVertexRatio(ratio_);
    metalPipeline_->uploadTexture(shown);
}

void MRMetalView::paintGL()
{
    ++drawsMade_;
    QOpenGLFunctions *gl = surface_->context()->functions();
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
        std::lock_guard lock(boundsMutex_);
        layerBounds_ = QSizeF(size());
    }
    // A paused camera keeps its aspect when the pane changes size.
    if (pixelBuffer_.pixels)
        ratio_ = computeNormalizedSize(*pixelBuffer_.pixels);
}

QImage MRMetalView::grabFramebuffer() { return surface_ ? surface_->grabFramebuffer() : QImage(); }

QImage MRMetalView::snapshot()
{
    if (!pixelBuffer_.pixels || !metalPipeline_ || !surface_ || !surface_->initialized() || !surface_->context())
        return {};
    const QSizeF size(pixelBuffer_.pixels->width, pixelBuffer_.pixels->height);
    QImage image;
    withContext([&] {
        if (!offscreenRendering_ || !offscreenRendering_->canReuse(size)) {
            offscreenRendering_ = std::make_unique<MRMetalOffscreenRendering>();
            ++offscreenTargetsMade_;
        }
        if (QOpenGLFramebufferObject *target = offscreenRendering_->offscreenRender(size)) {
            surface_->context()->functions()->glViewport(0, 0, target->width(), target->height());
            drawPicture();
            image = offscreenRendering_->snapshot();
            target->release();
        }
    });
    return image;
}

} // namespace pravelo::output
