/*
 * Ties one pane to whichever camera is current and to the output hub's face reports. Changes of
 * the connected cameras lead to followCurrentCamera, which moves the Link from the former camera
 * to the new one; frames then reach the renderer straight from the camera's thread, while face
 * reports are queued to the main thread. The pane pointer inside Link is what those threads share,
 * so it is read and cleared under the Link's mutex. The destructor has to clear it before anything
 * else is taken apart.
 */
#include "screen/PreviewVideoViewController.h"

#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"
#include "output/hub/MediaOutputService.h"
#include "screen/VideoPaneLayout.h"
#include "output/render/VideoRenderingView.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectSlider.h"

#include <QPointer>
#include <QResizeEvent>

#include <mutex>

namespace pravelo::screen {

using devices::QVConnectedService;
using devices::QVDeviceEntity;

namespace {

constexpr const char *kPreviewPaneColor = "#071B24";

} // namespace

// The pane as its camera and the hub reach it from their threads.
class PreviewVideoViewController::Link : public devices::QVDeviceEntityDelegate {
public:
    explicit Link(PreviewVideoViewController *pane) : pane_(pane) {}

    // Waits for a callback that already holds the mutex. Once it returns, no delivery is still
    // using the pane, and later ones find null and leave.
    void cut()
    {
        std::lock_guard lock(mutex_);
        pane_ = nullptr;
    }

    void receivedVideoFrame(QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item) override
    {
        // Held until the frame has been handed over, not just for the null check: the pane's
        // destructor then cannot get past cut() while its views are in use here.
        std::lock_guard lock(mutex_);
        if (!pane_ || !pane_->services_.cameras)
            return;
        // Frames queued before a change of the current camera are not drawn.
        const auto current = pane_->services_.cameras->currentDevice();
        if (current.get() != device)
            return;
        // The renderer gets a bare pointer; the frame stays alive during the call because item
        // holds a share of it.
        pane_->videoView_->renderFrame(item.get());
        pane_->mask_.pictureArrived();
    }

    void receivedAudioFrame(QVDeviceEntity *, std::shared_ptr<media::QVFFFrameItem>) override {}

    // The hub's face, moved to the main thread while the pane lives.
    void face(const QRectF &rect, double width, double height)
    {
        std::lock_guard lock(mutex_);
        if (!pane_)
            return;
        // The queued call runs later without the lock, so it carries its own copy of the pointer.
        // The pane is also the call's context object: Qt drops the call if the pane is destroyed
        // before it runs. Posting under the lock ensures that the pane still exists at that
        // moment.
        PreviewVideoViewController *pane = pane_;
        QMetaObject::invokeMethod(
            pane, [pane, rect, width, height] { pane->videoTransitionView_->setCropCVRect(rect, width, height); },
            Qt::QueuedConnection);
    }

    // The hub's word that tracking sees nobody (or somebody again), moved to the main thread.
    void faceMissing(bool missing)
    {
        std::lock_guard lock(mutex_);
        if (!pane_)
            return;
        PreviewVideoViewController *pane = pane_;
        QMetaObject::invokeMethod(
            pane, [pane, missing] { pane->videoTransitionView_->setFaceMissing(missing); }, Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    PreviewVideoViewController *pane_; // guarded by mutex_; null once the pane goes
};

// The mask and the overlay take videoView_ as their parent, so it must stay declared before them
// in the class: members are initialised in declaration order.
PreviewVideoViewController::PreviewVideoViewController(ScreenServices services, QWidget *parent)
    : BaseViewController(parent),
      services_(std::move(services)),
      link_(std::make_shared<Link>(this)),
      transitionBar_(new VideoTransitionBar(this)),
      videoView_(new output::VideoRenderingView(this)),
      maskView_(new QWidget(videoView_)),
      videoTransitionView_(new VideoTransitionView(videoView_))
{
    setObjectName(QStringLiteral("previewPane"));
    fillWithColour(this, uikit::colorFromHexString(kPreviewPaneColor));

    transitionBar_->delegate = this;
    transitionBar_->showGlobalSettings = services_.showGlobalSettings;
    devices::StudioSettings *settings = services_.settings;
    // Asked at each call, so a zoom size changed in the settings counts without binding again. It
    // holds the settings pointer, not the pane.
    transitionBar_->zoomSize = [settings] { return settings ? settings->zoomSize() : 2.0; };

    videoView_->setupMetalView(QRect(0, 0, kVideoWidth, kVideoHeight));
    fillWithColour(maskView_, Qt::black);
    mask_.setView(maskView_);
    maskView_->raise();
    // Raised after the mask, so the overlay stays on top of the black placeholder.
    videoTransitionView_->raise();
    videoTransitionView_->resolution = videoResolution();
    videoTransitionView_->globalMgr = settings;
    videoTransitionView_->delegate = this;

    setupObservers();
    // The signals only tell of later changes; a camera that is already connected is picked up
    // here.
    followCurrentCamera();
    if (services_.output) {
        // The hub may keep its callbacks longer than the pane lives. A weak pointer lets the link
        // go with its pane, after which the callbacks do nothing.
        std::weak_ptr<Link> weak = link_;
        services_.output->setFaceDetectionBlk([weak](double x, double y, double w, double h, double rw, double rh) {
            if (auto link = weak.lock())
                link->face(QRectF(x, y, w, h), rw, rh);
        });
        services_.output->setFaceMissingBlk([weak](bool missing) {
            if (auto link = weak.lock())
                link->faceMissing(missing);
        });
    }
}

PreviewVideoViewController::~PreviewVideoViewController()
{
    link_->cut();
    if (auto camera = followed_.lock())
        camera->removeDelegate(link_);
    // The child widgets are deleted by the QWidget destructor, after this class's part is gone, so
    // they must not keep a delegate pointer to it.
    videoTransitionView_->delegate = nullptr;
    transitionBar_->delegate = nullptr;
}

QSize PreviewVideoViewController::videoResolution() const
{
    if (!services_.settings)
        return {kVideoWidth, kVideoHeight};
    return {services_.settings->videoWidth(), services_.settings->videoHeight()};
}

void PreviewVideoViewController::setupObservers()
{
    QVConnectedService *cameras = services_.cameras;
    if (!cameras)
        return;
    connect(cameras, &QVConnectedService::connectedServiceDeviceConnnectedNotification, this,
            &PreviewVideoViewController::followCurrentCamera);
    connect(cameras, &QVConnectedService::connectedServiceDeviceChangedNotification, this,
            &PreviewVideoViewController::followCurrentCamera);
    connect(cameras, &QVConnectedService::connectedServiceDeviceRemoveNotification, this,
            &PreviewVideoViewController::followCurrentCamera);
    onPictureLost(cameras, this, [this] { showMask(); });
    connect(cameras, &QVConnectedService::connectedServiceResolutionChangedNotification, this,
            &PreviewVideoViewController::resolutionChanged);
}

void PreviewVideoViewController::followCurrentCamera()
{
    const auto current = services_.cameras ? services_.cameras->currentDevice() : nullptr;
    const auto former = followed_.lock();
    // Several signals may report one change; comparing first keeps the link from being registered
    // twice with the same camera.
    if (former == current)
        return;
    if (former)
        former->removeDelegate(link_);
    if (current)
        current->setDelegate(link_);
    followed_ = current;
}

void PreviewVideoViewController::showMask()
{
    mask_.show();
}

void PreviewVideoViewController::resolutionChanged()
{
    videoTransitionView_->resolution = videoResolution();
    transitionBar_->trackBtn()->setChecked(false);
    transitionBar_->setSliderValue(transitionBar_->slider()->minValue());
    transitionBar_->sliderValueChanged();
}

void PreviewVideoViewController::resizeEvent(QResizeEvent *)
{
    // In a pane 774 high the bar starts at 774 - 54 = 720 and fills the rest.
    transitionBar_->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    layoutVideo();
}

void PreviewVideoViewController::layoutVideo()
{
    videoView_->setGeometry(fittedVideoRect(size(), kBarHeight));
    // The mask and the overlay are children of the video view, so they take its rect(), which
    // starts at 0,0, and only after the view has its new size.
    maskView_->setGeometry(videoView_->rect());
    videoTransitionView_->setGeometry(videoView_->rect());
}

} // namespace pravelo::screen
