/*
 * Copies OpenGL framebuffer pixels into a QImage and turns them upright. One entry makes a given
 * context current first and leaves it so; the other works in the context already current and
 * borrows its framebuffer binding for the read. Both end in the same reading helper.
 */
#include "output/render/GLSnapshot.h"

#include "platform/Log.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <utility>

namespace pravelo::output {

namespace {

const char *glErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case 0x0503: return "GL_STACK_OVERFLOW";
    case 0x0504: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case 0x8031: return "GL_TABLE_TOO_LARGE";
    default: return "(ERROR: Unknown Error Enum)";
    }
}

void logPendingErrors(QOpenGLFunctions &gl)
{
    // Bounded: a lost context can report errors for ever.
    for (int i = 0; i < 32; ++i) {
        const GLenum error = gl.glGetError();
        if (error == GL_NO_ERROR)
            return;
        PV_LOG_ERROR("GLError {} set in File:{} Line:{}\n", glErrorName(error), __FILE__, __LINE__);
    }
}

// RGBA rows of the bound read framebuffer, turned so the top row comes first.
QImage readPixels(QOpenGLFunctions &gl, QSize size)
{
    QImage image(size, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    // RGBA rows are 4 x width bytes, so they need no padding at this alignment and match the
    // image's own rows.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // OpenGL returns the bottom row first. With height 5, rows 0 and 4 swap, then 1 and 3, and row
    // 2 stays.
    for (int i = 0; i < size.height() / 2; ++i)
        std::swap_ranges(image.scanLine(i), image.scanLine(i) + image.bytesPerLine(),
                         image.scanLine(size.height() - 1 - i));
    return image;
}

} // namespace

QImage snapshot(QOpenGLContext *context, QSurface *surface, QSize size)
{
    if (!context || size.isEmpty() || !context->makeCurrent(surface))
        return {};
    return readPixels(*context->functions(), size);
}

QImage snapshotFBO(int framebuffer, QSize size)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (framebuffer < 1 || size.isEmpty() || !context)
        return {};
    QOpenGLFunctions &gl = *context->functions();
    // Drained before the read, so what is logged here was raised by earlier calls on this context.
    logPendingErrors(gl);
    // Saved because the bind below replaces it; a caller may still be drawing into that
    // framebuffer.
    GLint previous = 0;
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    QImage image = readPixels(gl, size);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return image;
}

} // namespace pravelo::output
