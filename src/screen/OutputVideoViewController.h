#pragma once
// The edit tab's output pane: the studio's output picture (the current camera after face
// following, crop and zoom, before the overlays are composed in) with one display view per
// overlay material laid over it, the "no camera" placeholder while no picture arrives, and the
// live status strip along the bottom.
//
// Materials: the pane sets the material service's seven callbacks and loads the stored materials.
// A new material gets its rows and a view centred at a quarter of the picture; a moved or resized
// view stores its new place; a changed material rewrites its row and redraws its views; delete,
// lock and hide only change the views (the material page writes those rows). Rows go through
// OutputMaterialRows: rectangles are top-left in memory, bottom-left in the rows.
//
// Geometry: a view's frame is in the output picture view's points, and the material gets the same
// rectangle with that view's size (setViewRect); a stored frame is scaled from the view size it was
// stored with. Slideshows share one control bar, bound to the slideshow whose view the mouse was
// last released on, hidden otherwise.
//
// Threads: the main thread, except the picture path: the hub calls the pane on its
// "media-video-thread", each picture goes straight to the video view's renderer, and the link the
// hub and the views use is cut first thing when the pane goes.

#include "assist/MaterialDisplayBaseView.h"
#include "assist/MaterialPaneHooks.h"
#include "assist/SlideshowControlBar.h"
#include "output/material/QVStreamMaterialOverlay.h"
#include "screen/ScreenServices.h"
#include "screen/VideoPaneLayout.h"
#include "uikit/BaseView.h"

#include <QPointer>

#include <functional>

#include <memory>
#include <vector>

namespace pravelo::uikit {
class DevicePlaceholderView;
}

namespace pravelo::assist {
class MaterialSlideshowDisplayView;
}

namespace pravelo::output {
class VideoRenderingView;
}
namespace pravelo::screen {

class OutputMaterialRows;

class OutputVideoViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    using MaterialPtr = std::shared_ptr<output::QVStreamMaterialOverlay>;

    static constexpr int kBottomSpace = 54;
    static constexpr int kStripHeight = 50;
    static constexpr int kVideoWidth = 1280; // without settings
    static constexpr int kVideoHeight = 720;

    explicit OutputVideoViewController(ScreenServices services, QWidget *parent = nullptr);
    ~OutputVideoViewController() override;

    output::VideoRenderingView *videoView() const { return videoView_; }
    QWidget *maskView() const { return maskView_; }
    uikit::DevicePlaceholderView *placeholder() const { return placeholder_; }
    // The live status strip, when the services give one.
    QWidget *livingBar() const { return livingBar_; }
    // The display views, in the order they were made.
    const std::vector<assist::MaterialDisplayBaseView *> &viewArray() const { return viewArray_; }

    // --- the material service's callbacks (main thread)
    // Rows of a new material, then its view.
    void createMaterial(const MaterialPtr &material);
    // Fills a stored material from its rows, places it, then adds its view.
    void loadMaterial(const MaterialPtr &material);
    // Fills a material from its rows again (before its editor opens); no view changes.
    void reloadMaterial(const MaterialPtr &material);
    // Puts a material back as its rows have it and redraws its views (an editor cancelled).
    void restoreMaterial(const MaterialPtr &material);
    // A camera connected: each picture-in-picture box without its camera takes its stored one.
    void rejoinPictureInPictureCameras();
    // What the material page asks of the pane; the page keeps it weakly, the pane owns it.
    std::shared_ptr<assist::MaterialPaneHooks> materialHooks() const;
    // Rewrites a material's own row, then redraws its views.
    void updateMaterial(const MaterialPtr &material);
    void removeDisplayView(const MaterialPtr &material);
    void lockDisplayView(const MaterialPtr &material);
    void setDisplayViewVisible(const MaterialPtr &material);

    // --- the display views' delegate (main thread)
    // Stores the view's frame and the output picture view's size in the common row.
    void saveMaterialFrame(assist::MaterialDisplayBaseView &view);
    // Shows the slideshow bar for a slideshow's view, hides it for any other.
    void updateSlideshowBar(assist::MaterialDisplayBaseView &view);

    // --- the slideshow bar's delegate (main thread); each acts on the views of material `uid`
    void showFirstSlide(int uid);
    void showPreviousSlide(int uid);
    void showNextSlide(int uid);
    // Play starts an automatic slideshow's change (a full interval from now); pause stops it.
    void setSlideshowPlaying(int uid, bool play);
    assist::SlideshowControlBar *slideshowBar() const { return slideshowBar_; }

    // Makes, places and keeps the view of a material at `frame` (the output picture view's points).
    void addDisplayView(const MaterialPtr &material, const QRectF &frame);
    // The output size changed: every material's pixel rectangle from its view again, and redrawn.
    void resolutionChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A release outside every display view (they take their own) hides the slideshow bar.
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Link;

    void setupUI();
    void observeDeviceNotifications();
    void setupMaterialBlocks();
    void showMask();
    void layoutVideo();
    void retitle();
    QSizeF videoSize() const;
    QSizeF outputSize() const;
    // The view class of a material's type; none for a type without one.
    assist::MaterialDisplayBaseView *displayViewFor(std::uint64_t type, const QRectF &frame);
    // The slideshow views of material `uid`.
    std::vector<assist::MaterialSlideshowDisplayView *> slideshowViews(int uid) const;
    // Steps each slideshow view of `uid`, then writes its position into the bar.
    void stepSlideshows(int uid, const std::function<void(assist::MaterialSlideshowDisplayView &)> &step);

    ScreenServices services_;
    std::shared_ptr<Link> link_;
    std::unique_ptr<OutputMaterialRows> rows_; // with a material service only
    std::vector<assist::MaterialDisplayBaseView *> viewArray_;
    PictureMask mask_;
    output::VideoRenderingView *videoView_ = nullptr;
    QWidget *maskView_ = nullptr;
    uikit::DevicePlaceholderView *placeholder_ = nullptr;
    assist::SlideshowControlBar *slideshowBar_ = nullptr;
    QPointer<QWidget> livingBar_;
};

} // namespace pravelo::screen
