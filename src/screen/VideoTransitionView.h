#pragma once
// The crop and zoom overlay over the preview picture. It shows the zoom window (which the user
// drags and face following moves) and the crop frame, which glides after the zoom window; while
// the crop frame glides, its place is sent to the output hub as the crop rectangle every 10 ms.
//
// Coordinates: the overlay's points, top-left origin (Qt's); the crop rectangle and the face
// rectangles are pixels of the video, also top-left. One factor s = video width / overlay width
// serves both axes, so a rectangle maps as (s·x, s·y, s·w, s·h) and a face as (fx/s, fy/s, ...).
//
// Glides: over `zoomTime` (a zoom) or `zoomMoveTime` (a move) seconds, eased in and out; a
// 10 ms precise timer samples the crop frame t x 100 + 1 times, the last sample at the glide's
// end, so the output ends exactly on the zoom window. A new zoom or move stops the running one.
// Main thread only.

#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace pravelo::devices {
class StudioSettings;
}
namespace pravelo::output {
class MediaOutputService;
}
namespace pravelo::uikit {
class DraggableLineView;
class DraggableView;
}

namespace pravelo::screen {

// The crop frame: a 2-pixel "#3BABF5" border with rounded corners, nothing inside.
class CropVideoView : public QWidget {
    Q_OBJECT
public:
    explicit CropVideoView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The host of the overlay: where the crop rectangles go.
class VideoTransitionViewDelegate {
public:
    virtual ~VideoTransitionViewDelegate() = default;
    virtual output::MediaOutputService *outputService() const = 0;
};

class VideoTransitionView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDistanceThreshold = 30.0; // points between face and window centres
    static constexpr int kTickMs = 10;

    explicit VideoTransitionView(QWidget *parent = nullptr);

    // The video size the crop rectangle refers to; none: no crop is sent.
    std::optional<QSize> resolution;
    // The glide times; none: zooms and moves do nothing.
    devices::StudioSettings *globalMgr = nullptr;
    // Not owned; the host clears it before it goes.
    VideoTransitionViewDelegate *delegate = nullptr;
    // Written by the control bar after each zoom; stored only.
    double zoomRatio = 1.0;

    // Sizes the zoom window to 1/ratio of the overlay, centred, and glides the crop frame there
    // over zoomTime. A ratio below 1 or not finite counts as 1.
    void zoom(double ratio);
    // Glides the crop frame from the last zoom window's place to a frame of its size centred on
    // `centre`, over zoomMoveTime. Nothing before the first zoom.
    void moveCrop(QPointF centre);
    // Sends `rect` (overlay points, in an overlay of `overlay`) to the hub in video pixels.
    void convertCVRect(const QRectF &rect, const QSizeF &overlay);
    // A tracked face in pixels of a rWidth x rHeight picture: the zoom window jumps to it (kept
    // inside) when its centre is at least kDistanceThreshold points away, and the crop follows.
    void setCropCVRect(const QRectF &face, double rWidth, double rHeight);

    // The rectangle sent for `rect` in an overlay of `overlay` over a video of `video`: scaled,
    // its size kept within the video and its origin pushed inside. None for an overlay or video
    // without area or a result that is not finite.
    static std::optional<QRectF> videoRect(const QRectF &rect, const QSizeF &overlay, const QSize &video);

    uikit::DraggableView *draggableView() const { return draggableView_; }
    uikit::DraggableLineView *lineView() const { return lineView_; }
    CropVideoView *cropView() const { return cropView_; }
    QRectF cropFrame() const { return cropFrame_; }
    QRectF zoomFrame() const;
    std::optional<QRectF> lastFrame() const { return lastFrame_; }
    bool isGliding() const { return timer_.isActive(); }

signals:
    // Each crop rectangle as it was sent to the hub.
    void cropRectSent(const QRectF &videoRect);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setCropFrame(const QRectF &frame);
    void setZoomFrame(const QRectF &frame);
    void glide(const QRectF &from, const QRectF &to, double seconds);
    void tick();

    uikit::DraggableLineView *lineView_;
    CropVideoView *cropView_;
    uikit::DraggableView *draggableView_;
    QRectF cropFrame_;                 // exact; the widget shows it rounded
    std::optional<QRectF> zoomExact_;  // the zoom window as last placed exactly, while it stays there
    std::optional<QRectF> lastFrame_;
    bool zoomed_ = false; // before the first zoom both frames cover the overlay

    struct Glide {
        QRectF from;
        QRectF to;
        int ticks = 0; // samples after the first
        int done = 0;  // samples sent
    };
    Glide glide_;
    QTimer timer_;
};

} // namespace pravelo::screen
