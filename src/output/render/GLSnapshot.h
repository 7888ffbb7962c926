#pragma once
// Reading an OpenGL picture back into an image (GUI thread; the reads wait until drawing into
// the framebuffer has finished). The rows come out top first.

#include <QImage>
#include <QSize>

class QOpenGLContext;
class QSurface;

namespace pravelo::output {

// Makes `context` current on `surface` and reads its framebuffer's (0, 0, size) pixels. Null
// image for no context, a zero size or a context that cannot be made current.
QImage snapshot(QOpenGLContext *context, QSurface *surface, QSize size);

// Reads (0, 0, size) of framebuffer object `framebuffer` with the current context, after
// logging any pending OpenGL errors. Null image when framebuffer < 1, for a zero size or
// without a current context. The framebuffer binding is restored afterwards.
QImage snapshotFBO(int framebuffer, QSize size);

} // namespace pravelo::output
