/*
 * Keeps one framebuffer as a drawing target and reads it back as an image. The size counts only
 * when the framebuffer is made, so a caller asks canReuse first and takes a new object when it
 * says no. It then draws between offscreenRender, which leaves the target bound, and its own
 * release of the target.
 */
#include "output/render/MRMetalOffscreenRendering.h"

#include "output/render/GLSnapshot.h"
#include "platform/Log.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace pravelo::output {

namespace {

// Used for making and comparing alike: 640.9 becomes 640 both times, so the size still matches.
QSize truncated(QSizeF size) { return {static_cast<int>(size.width()), static_cast<int>(size.height())}; }

} // namespace

std::unique_ptr<QOpenGLFramebufferObject> MRMetalOffscreenRendering::createCVPixelBufferWithSize(QSizeF size)
{
    const QSize pixels = truncated(size);
    if (pixels.isEmpty() || !QOpenGLContext::currentContext())
        return nullptr;
    auto buffer = std::make_unique<QOpenGLFramebufferObject>(pixels, QOpenGLFramebufferObject::NoAttachment,
                                                             GL_TEXTURE_2D, GL_RGBA8);
    if (!buffer->isValid()) {
        PV_LOG_ERROR("MRMetalOffscreenRendering: no {}x{} framebuffer", pixels.width(), pixels.height());
        return nullptr;
    }
    return buffer;
}

bool MRMetalOffscreenRendering::canReuse(QSizeF size) const
{
    return pixelBuffer_ && pixelBuffer_->size() == truncated(size);
}

QOpenGLFramebufferObject *MRMetalOffscreenRendering::offscreenRender(QSizeF size)
{
    if (!pixelBuffer_)
        pixelBuffer_ = createCVPixelBufferWithSize(size);
    if (!pixelBuffer_ || !pixelBuffer_->bind())
        return nullptr;
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    // Parts the quad does not cover stay white in the snapshot.
    gl->glClearColor(1, 1, 1, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    return pixelBuffer_.get();
}

QImage MRMetalOffscreenRendering::snapshot() const
{
    if (!pixelBuffer_)
        return {};
    return snapshotFBO(static_cast<int>(pixelBuffer_->handle()), pixelBuffer_->size());
}

} // namespace pravelo::output
