#pragma once
// The video pane's picture: shows the newest picture handed to it, drawn by the pipeline of the
// picture's layout (YUV to RGB on the GPU), stretched, filled or fitted into the pane, and
// takes snapshots of it at the picture's own size.
//
// Threads: displayPixelBuffer / displayNV21PixelBuffer and the rendering mode may be used from
// any thread. A display call computes the quad's ratio there, leaves the picture in a one-slot
// mailbox (a newer picture replaces one not yet taken) and posts one pick-up to the GUI
// thread; it never waits for drawing. Everything else (pipeline, ratio, shown picture,
// drawing, snapshot) is on the GUI thread. Whoever feeds the view stops before deleting it.
//
// The drawing happens in a child widget that fills the view, by the process's path
// (RenderPath.h): on OpenGL a QOpenGLWidget runs the pipelines; on the raster path the display
// call converts the picture (libyuv, on the calling thread) to exactly the size it is painted
// at, and a plain widget copies it with QPainter, only when a new picture arrived or the pane
// changed. Without either (Qt's "offscreen" platform) the view logs "No Support Metal." once,
// makes no child and shows nothing: there Qt cannot even show a window with an OpenGL widget.

#include "output/render/MRMetalBasePipeline.h"
#include "output/render/MRMetalOffscreenRendering.h"
#include "output/render/MRVideoRendering.h"
#include "output/render/RasterPicture.h"
#include "output/render/RenderPath.h"
#include "output/render/VideoSampleBuffer.h"
#include "output/render/VectorMath.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace pravelo::output {

class MRMetalView : public QWidget, public MRVideoRenderingBasicProtocol, public MRVideoRenderingV2Protocol {
    Q_OBJECT
public:
    // On the process's path (renderPath()).
    explicit MRMetalView(QWidget *parent = nullptr);
    // On a path of the caller's choice (side-by-side measures and tests of both paths).
    explicit MRMetalView(RenderPath path, QWidget *parent = nullptr);
    ~MRMetalView() override;

    void setRenderingMode(uint64_t mode) override;
    uint64_t renderingMode() const override;
    void displayPixelBuffer(VideoPixelBuffer buffer) override;
    void displayNV21PixelBuffer(VideoPixelBuffer buffer) override;
    // The sample form (any thread, never waits): the picture is shown with the colour tags of
    // the sample's description. The view has no clock of its own, so a ready sample is shown
    // when it arrives, as one marked display-immediately asks. False (nothing shown) for a
    // sample that is not ready or whose description does not describe its picture.
    bool displaySampleBuffer(const VideoSampleBuffer &sample);

    // Half-extent of the quad in normalised device coordinates for a picture in a pane:
    // (1, 1) for stretch (and for an empty pane or picture), else from the aspect-fit
    // rectangle (a, b as fractions of the pane): fill (a/b, 1) or (1, b/a), fit (1, b/a) or (a/b, 1).
    static Float2 computeNormalizedSize(QSizeF bounds, QSize picture, uint64_t mode);
    // The same for this view's bounds and mode (any thread).
    Float2 computeNormalizedSize(const media::PixelBuffer &pixels) const;

    // GUI thread from here on.
    // The shown picture drawn at its own size exactly as on screen (over white where the quad
    // leaves room), or a null image before the first picture or without OpenGL.
    QImage snapshot();

    // The picture as on screen, at the view's size; null on no path.
    QImage grabFramebuffer();

    bool isSupported() const { return surface_ != nullptr; }
    RenderPath path() const { return path_; }
    // The quad of a picture with half-extents `ratio` in a pane of `pane` pixels, centred, in
    // whole pixels: where the raster path paints the picture, pixel for pixel.
    static QRect quadRect(QSize pane, Float2 ratio);
    QSizeF layerBounds() const;
    Float2 ratio() const { return ratio_; }
    const VideoPixelBuffer &pixelBuffer() const { return pixelBuffer_; }
    const MRMetalBasePipeline *metalPipeline() const { return metalPipeline_.get(); }
    const MRMetalOffscreenRendering *offscreenRendering() const { return offscreenRendering_.get(); }
    // How many off-screen targets snapshots have made so far (OpenGL path).
    int offscreenTargetsMade() const { return offscreenTargetsMade_; }
    // How many times the pane was drawn for the screen (at most once per picture taken).
    int drawsMade() const { return drawsMade_; }
    // How many pictures were handed to the view to show (any thread): beside drawsMade, whether
    // pictures were lost before the view or in it.
    int picturesHanded() const { return picturesHanded_.load(std::memory_order_relaxed); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Surface;
    class RasterSurface;

    struct Delivery {
        VideoPixelBuffer buffer;
        bool isNV21 = false;
        Float2 ratio;
        QImage picture; // raster path: the picture at its quad's pixel size, converted by the caller
    };

    bool _setup();
    // The pane in device pixels (any thread).
    QSize paneInPixels() const;
    bool canShow(media::PixelUploadFormat format, bool converted);
    void paintRaster();
    // Raster path: a converted picture not shown any more lends its storage to the next one.
    void recycle(QImage picture);
    void _display(VideoPixelBuffer buffer, bool isNV21);
    void takeDelivery();
    // Picks the pipeline for the picture's layout; false (pipeline kept) for a layout
    // without one.
    bool setupPipelineIfNeed(const media::PixelBuffer &pixels, bool isNV21);
    template <class Pipeline>
    void setupPipelineWithClazz();
    void drawPicture();
    void paintGL();
    // Runs `work` with the surface's context current, if it has one yet.
    template <class Work>
    void withContext(Work &&work);

    const RenderPath path_;
    QWidget *surface_ = nullptr;  // the drawing child, null on no path
    Surface *glSurface_ = nullptr; // the same child on the OpenGL path
    std::atomic<uint64_t> renderingMode_{kRenderingModeStretch};

    mutable std::mutex boundsMutex_;
    QSizeF layerBounds_;         // guarded by boundsMutex_: written on the GUI thread, read by display calls
    qreal devicePixelRatio_ = 1; // guarded by boundsMutex_

    std::mutex rasterMutex_;
    RasterPictureMaker rasterMaker_; // guarded by rasterMutex_: display calls and the GUI thread convert

    std::mutex mailboxMutex_;
    std::optional<Delivery> mailbox_; // guarded by mailboxMutex_
    bool pickUpPosted_ = false;       // guarded by mailboxMutex_

    // GUI thread only.
    Float4x4 viewMatrix_;
    VideoPixelBuffer pixelBuffer_;
    bool pixelBufferIsNV21_ = false;
    QImage shownPicture_; // raster path: pixelBuffer_ converted for its quad
    Float2 ratio_{1, 1};
    std::unique_ptr<MRMetalBasePipeline> metalPipeline_;
    std::unique_ptr<MRMetalOffscreenRendering> offscreenRendering_;
    int offscreenTargetsMade_ = 0;
    int drawsMade_ = 0;
    std::atomic<int> picturesHanded_{0};
    media::PixelUploadFormat loggedUnshowable_ = media::PixelUploadFormat::Unsupported;
};

} // namespace pravelo::output
