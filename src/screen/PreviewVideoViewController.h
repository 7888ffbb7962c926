#pragma once
// The preview pane: the current camera's picture in 16:9 (black until a picture arrives), the
// crop and zoom overlay over it and the crop and zoom bar below; it also moves the overlay to
// the face the output hub follows.
//
// Pictures: the pane is a frame consumer of the current camera only (it leaves the former one on
// a change). On the camera's delivery thread each picture of the current camera goes to the
// video view's renderer (one latest picture, one repaint); the black placeholder is hidden by a
// queued call only while it shows, so no work reaches the main thread per picture.
//
// Life: the pane's consumer and the hub's face callback reach the pane through one link that the
// pane cuts first thing when it goes, under the lock the picture path holds; after that they do
// nothing. Main thread, but for the picture path.

#include "screen/ScreenServices.h"
#include "screen/VideoPaneLayout.h"
#include "screen/VideoTransitionBar.h"
#include "screen/VideoTransitionView.h"
#include "uikit/BaseView.h"

#include <memory>

namespace pravelo::devices {
class QVDeviceEntity;
}

namespace pravelo::output {
class VideoRenderingView;
}
namespace pravelo::screen {


class PreviewVideoViewController : public uikit::BaseViewController, public VideoTransitionBarDelegate {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 54;
    static constexpr int kVideoWidth = 1280; // without settings
    static constexpr int kVideoHeight = 720;

    explicit PreviewVideoViewController(ScreenServices services, QWidget *parent = nullptr);
    ~PreviewVideoViewController() override;

    output::MediaOutputService *outputService() const override { return services_.output; }
    VideoTransitionView *videoTransitionView() const override { return videoTransitionView_; }

    output::VideoRenderingView *videoView() const { return videoView_; }
    QWidget *maskView() const { return maskView_; }
    VideoTransitionBar *transitionBar() const { return transitionBar_; }
    // The camera whose pictures the pane takes now.
    std::shared_ptr<devices::QVDeviceEntity> followedCamera() const { return followed_.lock(); }

    // The pull quality changed: the overlay takes the new video size, the bar goes back to 1.0x
    // with tracking and zoom off.
    void resolutionChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Link;

    void setupObservers();
    void followCurrentCamera();
    void showMask();
    void layoutVideo();
    QSize videoResolution() const;

    ScreenServices services_;
    std::shared_ptr<Link> link_;
    std::weak_ptr<devices::QVDeviceEntity> followed_;
    PictureMask mask_;
    VideoTransitionBar *transitionBar_;
    output::VideoRenderingView *videoView_;
    QWidget *maskView_;
    VideoTransitionView *videoTransitionView_;
};

} // namespace pravelo::screen
