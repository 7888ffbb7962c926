#pragma once
// The off-screen target a view draws a snapshot into: a framebuffer object of the picture's
// size, made on first use and kept while snapshots keep that size (the view makes a new one
// when the size changes). GUI thread, with the view's context current.

#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QSizeF>

#include <memory>

namespace pravelo::output {

class MRMetalOffscreenRendering {
public:
    // A framebuffer of trunc(width) x trunc(height) RGBA pixels, or null.
    static std::unique_ptr<QOpenGLFramebufferObject> createCVPixelBufferWithSize(QSizeF size);

    // True when the framebuffer exists and has the size's truncated width and height.
    bool canReuse(QSizeF size) const;
    // The framebuffer to draw into, made on first call (the size is not looked at again),
    // bound and cleared to opaque white; null when it cannot be made.
    QOpenGLFramebufferObject *offscreenRender(QSizeF size);
    // The framebuffer's picture, or a null image.
    QImage snapshot() const;

    const QOpenGLFramebufferObject *pixelBuffer() const { return pixelBuffer_.get(); }

private:
    std::unique_ptr<QOpenGLFramebufferObject> pixelBuffer_;
};

} // namespace pravelo::output
