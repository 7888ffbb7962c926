#pragma once
// The crop and zoom overlay over the preview picture. It shows the zoom window (which the user
// drags and face following moves) and the crop frame, which glides after the zoom window; while
// the crop frame glides, its place is sent to the output hub as the crop rectangle every 10 ms.
//
// Coordinates: the zoom window, the crop frame and their glides are kept in pixels of the video
// (`resolution`, top-left origin), so the crop never depends on the pane's layout; the overlay's
// points (one factor s = video width / overlay width) only draw them and read drags. Face
// rectangles are scaled from the detector's picture to the video's. Distances in points are
// measured at the overlay's scale once shown, else at kReferenceWidth points.
//
// Glides: over `zoomTime` (a zoom) or `zoomMoveTime` (a drag), eased, sampled by the 10 ms timer and
// ending exactly on the zoom window; a followed face moves the crop frame on the steady clock
// (output::CropFollower). A new target during a glide bends it from where the frame stands. While
// face following finds nobody, a quiet marker lies on the zoom window. Main thread only.

#include "output/hub/CropFollower.h"

#include <QElapsedTimer>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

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
    static constexpr double kReferenceWidth = 640.0; // points, before the overlay is shown

    explicit VideoTransitionView(QWidget *parent = nullptr);

    // The video size the crop rectangle refers to; none: no crop is sent.
    std::optional<QSize> resolution;
    // The glide times; none: zooms and moves do nothing.
    devices::StudioSettings *globalMgr = nullptr;
    // Not owned; the host clears it before it goes.
    VideoTransitionViewDelegate *delegate = nullptr;
    // Written by the control bar after each zoom; stored only.
    double zoomRatio = 1.0;

    // Sizes the zoom window to 1/ratio of the video, centred, and glides the crop frame there
    // over zoomTime. A ratio below 1 or not finite counts as 1. Nothing without a resolution.
    void zoom(double ratio);
    // Moves the zoom window to `centre` (overlay points) and glides the crop frame after it,
    // over zoomMoveTime. Nothing before the first zoom.
    void moveCrop(QPointF centre);
    // Sends `rect` (overlay points, in an overlay of `overlay`) to the hub in video pixels.
    void convertCVRect(const QRectF &rect, const QSizeF &overlay);
    // A tracked face in pixels of a rWidth x rHeight picture: the zoom window jumps to it (kept
    // inside) when its centre is at least kDistanceThreshold points away, and the crop follows.
    void setCropCVRect(const QRectF &face, double rWidth, double rHeight);
    // Shows or hides the marker that face following finds nobody.
    void setFaceMissing(bool missing);
    bool faceMissingShown() const;

    // The rectangle sent for `rect` in an overlay of `overlay` over a video of `video`: scaled,
    // its size kept within the video and its origin pushed inside. None for an overlay or video
    // without area or a result that is not finite.
    static std::optional<QRectF> videoRect(const QRectF &rect, const QSizeF &overlay, const QSize &video);

    uikit::DraggableView *draggableView() const { return draggableView_; }
    uikit::DraggableLineView *lineView() const { return lineView_; }
    CropVideoView *cropView() const { return cropView_; }
    // The two frames as drawn, in overlay points.
    QRectF cropFrame() const { return toPoints(crop_); }
    QRectF zoomFrame() const { return toPoints(window_); }
    // The two frames in video pixels.
    QRectF cropWindow() const { return crop_; }
    QRectF zoomWindow() const { return window_; }
    std::optional<QRectF> lastFrame() const { return lastFrame_; }
    bool isGliding() const { return timer_.isActive(); }

signals:
    // Each crop rectangle as it was sent to the hub.
    void cropRectSent(const QRectF &videoRect);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Brings the frames to the current resolution; false when there is none.
    bool syncVideo();
    // Video pixels per overlay point: the shown overlay's, else the reference width's.
    double pointScale() const;
    QRectF toPoints(const QRectF &video) const;
    // Draws both frames where the model has them.
    void layoutFrames();
    // Places the zoom window centred on `centre` (video pixels), inside the video; false when no
    // zoom has set its size yet.
    bool placeWindow(QPointF centre);
    // Places the zoom window and glides the crop frame there over zoomMoveTime (a drag).
    void moveWindowTo(QPointF centre);
    // Places the zoom window and lets the crop frame follow it (a tracked face).
    void followWindowTo(QPointF centre);
    void glide(const QRectF &to, double seconds);
    void tick();
    void sendCrop(const QRectF &video);

    uikit::DraggableLineView *lineView_;
    CropVideoView *cropView_;
    uikit::DraggableView *draggableView_;
    QLabel *missingMarker_;
    QSize video_;                     // the size the frames below refer to; empty until known
    QRectF window_;                   // the zoom window, video pixels
    QRectF crop_;                     // the crop frame, video pixels
    std::optional<QRectF> lastFrame_; // the zoom window at the last zoom or move, video pixels
    double shownWidth_ = 0.0;         // the overlay's width once shown

    struct Glide {
        QRectF from;
        QRectF to;
        int ticks = 0; // samples after the first
        int done = 0;  // samples sent
    };
    Glide glide_;
    output::CropFollower follower_;
    bool following_ = false; // the timer samples follower_ rather than glide_
    QElapsedTimer clock_;    // the follower's clock, started with the view
    QTimer timer_;
};

} // namespace pravelo::screen
