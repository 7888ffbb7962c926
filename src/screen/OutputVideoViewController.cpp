/*
 * Shows the studio's output picture and keeps each overlay material in step with its database rows
 * and its widget in viewArray_. Pictures arrive from the hub on its own thread and pass through
 * Link to the renderer. Material changes arrive as service callbacks, which write rows first where
 * they write any, then find the affected widgets by material uid. Moves, slideshow buttons and
 * editor cancels come back through the same Link, which the destructor cuts so that late calls do
 * nothing. Set-up order matters: widgets first, then the hub's delegate, then the callbacks, and
 * the stored materials last.
 */
#include "screen/OutputVideoViewController.h"

#include "assist/MaterialGraphicDisplayViews.h"
#include "assist/MaterialPictureInPictureDisplayView.h"
#include "assist/MaterialSlideshowDisplayView.h"
#include "uikit/RectButton.h"
#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"
#include "output/hub/MediaOutputService.h"
#include "output/material/MaterialService.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialSlideshow.h"
#include "screen/OutputMaterialRows.h"
#include "screen/VideoPaneLayout.h"
#include "output/render/VideoRenderingView.h"
#include "uikit/AppImage.h"
#include "uikit/DevicePlaceholderView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <mutex>

namespace pravelo::screen {

using assist::MaterialDisplayBaseView;
using devices::QVConnectedService;
using output::QVStreamMaterialOverlay;

namespace {

constexpr const char *kPaneColor = "#071B24";
constexpr const char *kPlaceholderImage = "camera_empty";
constexpr const char *kPlaceholderText = "camEmptyView";
// Only the size the placeholder is built with; layoutVideo stretches it over the whole mask before
// setupUI ends.
constexpr int kPlaceholderSide = 250;

// A centred quarter of the view, or all of it for a full-frame graphic.
QRectF initialFrame(std::uint64_t type, QSizeF view)
{
    if (type == QVStreamMaterialOverlay::kFullFrameGraphics)
        return {QPointF(0, 0), view};
    // In a 1280 x 720 view the box is 320 x 180 with its top-left corner at (480, 270), which
    // leaves equal margins on opposite sides.
    const double width = view.width() * 0.25, height = view.height() * 0.25;
    return {view.width() * 0.5 - width * 0.5, view.height() * 0.5 - height * 0.5, width, height};
}

} // namespace

// The pane as the hub (media thread) and the display views (main thread) reach it.
class OutputVideoViewController::Link : public output::MediaOutputServiceDelegate,
                                        public assist::MaterialDisplayBaseViewDelegate,
                                        public assist::MaterialPaneHooks,
                                        public assist::SlideshowControlBarDelegate {
public:
    // Runs while the pane is still being constructed, so it may only store the pointer and must
    // not call into the pane.
    explicit Link(OutputVideoViewController *pane) : pane_(pane) {}

    // Waits for a picture that is being handed over, since outputVideoFrame holds the same mutex
    // for its whole run. Once this returns, no later picture can reach the pane.
    void cut()
    {
        std::lock_guard lock(mutex_);
        pane_ = nullptr;
    }

    void outputVideoFrame(output::MediaOutputService &, const std::shared_ptr<media::QVFFFrameItem> &item) override
    {
        // An empty item returns before pictureArrived, so it does not count as a picture for the
        // mask.
        if (!item)
            return;
        // Held through the rendering, not just the null check: otherwise the pane could be
        // destroyed on the main thread between the check and the use of videoView_.
        std::lock_guard lock(mutex_);
        if (!pane_)
            return;
        pane_->videoView_->renderFrame(item.get());
        pane_->mask_.pictureArrived();
    }

    // The views call these on the main thread, where the pane also goes: no lock needed.
    void saveMaterialFrame(MaterialDisplayBaseView &view) override
    {
        if (pane_)
            pane_->saveMaterialFrame(view);
    }
    void updateSlideshowBar(MaterialDisplayBaseView &view) override
    {
        if (pane_)
            pane_->updateSlideshowBar(view);
    }
    // The slideshow bar calls these on the main thread.
    void showFirstSlide(int uid) override
    {
        if (pane_)
            pane_->showFirstSlide(uid);
    }
    void showPreviousSlide(int uid) override
    {
        if (pane_)
            pane_->showPreviousSlide(uid);
    }
    void showNextSlide(int uid) override
    {
        if (pane_)
            pane_->showNextSlide(uid);
    }
    void setSlideshowPlaying(int uid, bool play) override
    {
        if (pane_)
            pane_->setSlideshowPlaying(uid, play);
    }
    // The material page calls this on the main thread too.
    void restoreMaterial(const MaterialPtr &material) override
    {
        if (pane_)
            pane_->restoreMaterial(material);
    }

private:
    // Not recursive: nothing called from renderFrame or pictureArrived may end in cut() on the
    // same thread, or that thread would block on itself.
    std::mutex mutex_;
    OutputVideoViewController *pane_; // guarded by mutex_ off the main thread; null once the pane goes
};

// The parameter is moved into services_ here, so the body must read services_ and not `services`.
OutputVideoViewController::OutputVideoViewController(ScreenServices services, QWidget *parent)
    : BaseViewController(parent), services_(std::move(services)), link_(std::make_shared<Link>(this))
{
    // Must come before the hub gets its delegate: a picture may arrive from the other thread
    // straight after that, and outputVideoFrame uses videoView_ without a null check.
    setupUI();
    observeDeviceNotifications();
    if (services_.output)
        services_.output->setDelegate(link_);
    // Last, because it ends by loading the stored materials, whose views need videoView_ as parent
    // and slideshowBar_ as their control bar.
    setupMaterialBlocks();
}

// Cutting the link in the body puts it ahead of the destruction of the members and child widgets,
// which a picture still under way would be using. The destructor is defined here because
// unique_ptr needs the complete OutputMaterialRows to delete it.
OutputVideoViewController::~OutputVideoViewController()
{
    link_->cut();
}

// ------------------------------------------------------------------------------------ view tree

void OutputVideoViewController::setupUI()
{
    setObjectName(QStringLiteral("outputPane"));
    fillWithColour(this, uikit::colorFromHexString(kPaneColor));

    videoView_ = new output::VideoRenderingView(this);
    videoView_->setObjectName(QStringLiteral("outputVideoView"));
    videoView_->setupMetalView(QRect(0, 0, kVideoWidth, kVideoHeight));

    // A child of the video view, as the display views are, so the two share one stacking order and
    // addDisplayView can raise materials above the mask.
    maskView_ = new QWidget(videoView_);
    maskView_->setObjectName(QStringLiteral("outputMaskView"));
    fillWithColour(maskView_, Qt::black);
    mask_.setView(maskView_);
    placeholder_ = new uikit::DevicePlaceholderView(QRect(0, 0, kPlaceholderSide, kPlaceholderSide), maskView_);
    placeholder_->setImage(uikit::appImage(QString::fromLatin1(kPlaceholderImage)));
    // Needs placeholder_ to exist already, as does each later call on a change of language.
    retitle();
    // With the pane as the receiver, Qt drops this connection when the pane is destroyed; the
    // shared Localization object therefore never calls a pane that is gone.
    connect(&uikit::Localization::shared(), &uikit::Localization::languageChanged, this,
            &OutputVideoViewController::retitle);
    maskView_->raise();

    slideshowBar_ = new assist::SlideshowControlBar(this);
    slideshowBar_->delegate = std::static_pointer_cast<assist::SlideshowControlBarDelegate>(link_);
    slideshowBar_->hide();

    if (services_.livingBar) {
        livingBar_ = services_.livingBar();
        if (livingBar_) {
            // Reparenting hides a widget in Qt, hence the explicit show() after it. The pane owns
            // the bar from here on.
            livingBar_->setParent(this);
            livingBar_->show();
        }
    }
    layoutVideo();
}

void OutputVideoViewController::retitle()
{
    placeholder_->setText(uikit::localized(kPlaceholderText));
}

void OutputVideoViewController::resizeEvent(QResizeEvent *)
{
    layoutVideo();
}

// Places the video view first, because the mask takes its size from it and the placeholder takes
// its size from the mask. It runs at the end of setupUI and on each resize.
void OutputVideoViewController::layoutVideo()
{
    videoView_->setGeometry(fittedVideoRect(size(), kBottomSpace));
    maskView_->setGeometry(videoView_->rect());
    placeholder_->setGeometry(maskView_->rect());
    // A QPointer, so this test also covers a bar that was given but has since been deleted
    // elsewhere.
    if (livingBar_) {
        livingBar_->setGeometry(0, height() - kStripHeight, width(), kStripHeight);
        livingBar_->raise();
    }
    slideshowBar_->setGeometry(0, height() - assist::SlideshowControlBar::kHeight, width(),
                               assist::SlideshowControlBar::kHeight);
    // Raised after the status strip, since both are aligned to the bottom edge and overlap there:
    // the slideshow controls cover the strip while they are visible.
    slideshowBar_->raise();
}

void OutputVideoViewController::mouseReleaseEvent(QMouseEvent *event)
{
    BaseViewController::mouseReleaseEvent(event);
    slideshowBar_->hide();
}

// Size of the picture widget in points, the unit of the views' frames. It can be empty, so callers
// that store it or divide by it check first.
QSizeF OutputVideoViewController::videoSize() const { return QSizeF(videoView_->size()); }

// Size of the produced picture in pixels, which is independent of how large the pane is on screen.
// Materials are given both this and the widget's size, so that a frame in points can be related to
// the output.
QSizeF OutputVideoViewController::outputSize() const
{
    if (!services_.settings)
        return QSizeF(kVideoWidth, kVideoHeight);
    return QSizeF(services_.settings->videoWidth(), services_.settings->videoHeight());
}

// ------------------------------------------------------------------------------------ cameras

void OutputVideoViewController::observeDeviceNotifications()
{
    QVConnectedService *cameras = services_.cameras;
    if (!cameras)
        return;
    onPictureLost(cameras, this, [this] { showMask(); });
    connect(cameras, &QVConnectedService::connectedServiceResolutionChangedNotification, this,
            &OutputVideoViewController::resolutionChanged);
    connect(cameras, &QVConnectedService::connectedServiceDeviceConnnectedNotification, this,
            &OutputVideoViewController::rejoinPictureInPictureCameras);
}

void OutputVideoViewController::rejoinPictureInPictureCameras()
{
    // The layout is read at start-up, before any camera is back: a picture-in-picture box whose
    // camera was not connected then (or has left since) takes its stored camera once it connects.
    std::vector<MaterialPtr> waiting;
    // Materials are collected before any is restored, so the refilling and redrawing do not run
    // inside this search. A view without a material gives a null cast and is passed over. A box
    // whose camera is still absent after the restore is simply found again at the next connection.
    for (const assist::MaterialDisplayBaseView *view : viewArray_)
        if (const auto *pip = dynamic_cast<const output::QVStreamMaterialPictureInPicture *>(view->material.get());
            pip && !pip->deviceEntity())
            waiting.push_back(view->material);
    for (const MaterialPtr &material : waiting)
        restoreMaterial(material);
}

void OutputVideoViewController::showMask()
{
    mask_.show();
}

// ------------------------------------------------------------------------------------ materials

void OutputVideoViewController::setupMaterialBlocks()
{
    output::MaterialService *service = services_.materials;
    if (!service)
        return;
    // Must exist before loadData below, because loadMaterial returns at once without rows_.
    rows_ = std::make_unique<OutputMaterialRows>(service->database());
    // The service outlives any pane: each callback finds the pane gone and does nothing.
    const QPointer<OutputVideoViewController> pane(this);
    // Wraps a member function as a service callback. It also drops null materials, which
    // removeDisplayView, lockDisplayView and setDisplayViewVisible rely on: they use the pointer
    // unchecked.
    const auto onPane = [pane](void (OutputVideoViewController::*operation)(const MaterialPtr &)) {
        return [pane, operation](const MaterialPtr &material) {
            if (pane && material)
                (pane.data()->*operation)(material);
        };
    };
    service->createBlock = onPane(&OutputVideoViewController::createMaterial);
    service->updateBlock = onPane(&OutputVideoViewController::updateMaterial);
    service->deleteBlock = onPane(&OutputVideoViewController::removeDisplayView);
    service->lockedBlock = onPane(&OutputVideoViewController::lockDisplayView);
    service->visibleBlock = onPane(&OutputVideoViewController::setDisplayViewVisible);
    service->loadBlock = onPane(&OutputVideoViewController::loadMaterial);
    service->reloadBlock = onPane(&OutputVideoViewController::reloadMaterial);
    // Called once the callbacks are in place, since the stored materials reach the pane through
    // loadBlock.
    service->loadData();
}

void OutputVideoViewController::createMaterial(const MaterialPtr &material)
{
    // An empty view is refused because its size would go into the row, and loadMaterial cannot
    // scale from a stored width of zero.
    if (!material || !rows_ || videoSize().isEmpty())
        return;
    const QSizeF view = videoSize();
    // The type alone decides the first frame; the text fitting below then starts from that box and
    // replaces it.
    QRectF frame = initialFrame(material->type(), view);
    // A new text starts in a box that holds it.
    if (auto *text = dynamic_cast<output::FontSettingModelProtocol *>(material.get()))
        frame = assist::frameFittingText(*text, frame, view);
    const QSizeF output = outputSize();
    material->setViewRect(frame, QRectF(QPointF(0, 0), view), output.width(), output.height());
    // The chosen images are held in tempImageURLs; they must become imageURLs before the insert,
    // which is given only the material.
    if (auto *slideshow = dynamic_cast<output::QVStreamMaterialSlideshow *>(material.get()))
        slideshow->imageURLs = slideshow->tempImageURLs;
    // A refused material gets no view, so a widget is never added for something the rows cannot
    // describe.
    if (!rows_->insert(*material, frame, view))
        return;
    addDisplayView(material, frame);
}

void OutputVideoViewController::loadMaterial(const MaterialPtr &material)
{
    if (!material || !rows_)
        return;
    const std::optional<storage::MaterialStorageEntity> row = rows_->common(material->uid());
    if (!row)
        return;
    const QRectF stored(0, 0, row->superWidth, row->superHeight);
    // A full-frame graphic ignores its own rectangle and covers the whole stored view, so it fills
    // the picture whatever the row's geometry says.
    const QRectF place =
        material->type() == QVStreamMaterialOverlay::kFullFrameGraphics ? stored : material->rect();
    const QSizeF output = outputSize();
    // The rectangle is paired with the view size it was stored with, not the present one, so its
    // proportions to the output stay right. The scaling further down affects only the widget.
    material->setViewRect(place, stored, output.width(), output.height());
    if (!rows_->fill(*material, services_.cameras))
        return;
    // The stored points were measured on a view of the stored size: the same spot of this one.
    QRectF frame = place;
    // One factor, from the widths, serves both axes, so a box keeps its shape. Stored at (480,
    // 270, 320, 180) on a 1280-wide view and shown on a 640-wide one, the factor is 0.5 and the
    // frame becomes (240, 135, 160, 90). If either width is zero the stored frame is used
    // unscaled.
    const double now = videoSize().width();
    if (row->superWidth > 0 && now > 0) {
        const double scale = now / row->superWidth;
        frame = QRectF(place.x() * scale, place.y() * scale, place.width() * scale, place.height() * scale);
    }
    addDisplayView(material, frame);
}

void OutputVideoViewController::reloadMaterial(const MaterialPtr &material)
{
    if (!material || !rows_ || !rows_->common(material->uid()))
        return;
    rows_->fill(*material, services_.cameras);
}

// Does the same refill as reloadMaterial, then redraws. Views are matched by uid and not by
// pointer, so a view is found even if it holds another object for the same material.
void OutputVideoViewController::restoreMaterial(const MaterialPtr &material)
{
    if (!material || !rows_ || !rows_->common(material->uid()))
        return;
    rows_->fill(*material, services_.cameras);
    for (MaterialDisplayBaseView *view : viewArray_)
        if (view->material && view->material->uid() == material->uid())
            view->applyMaterial(material);
}

std::shared_ptr<assist::MaterialPaneHooks> OutputVideoViewController::materialHooks() const
{
    // The returned pointer shares ownership with link_. A holder that keeps it beyond the pane's
    // life still has a valid object, whose calls do nothing after the cut.
    return link_;
}

void OutputVideoViewController::updateMaterial(const MaterialPtr &material)
{
    if (!material)
        return;
    if (auto *slideshow = dynamic_cast<output::QVStreamMaterialSlideshow *>(material.get()))
        slideshow->imageURLs = slideshow->tempImageURLs;
    // Views are redrawn only after the row is rewritten; a refused update leaves the widgets as
    // they are.
    if (!rows_ || !rows_->update(*material))
        return;
    for (MaterialDisplayBaseView *view : viewArray_)
        if (view->material && view->material->uid() == material->uid()) {
            view->applyMaterial(material);
            // The edited slideshow starts again at its first picture, whichever one the bar shows.
            if (auto *slideshow = qobject_cast<assist::MaterialSlideshowDisplayView *>(view))
                slideshowBar_->setText(
                    assist::SlideshowControlBar::positionText(slideshow->currentIndex, slideshow->count));
        }
}

void OutputVideoViewController::saveMaterialFrame(MaterialDisplayBaseView &view)
{
    if (!view.material || !rows_ || videoSize().isEmpty())
        return;
    // Frame and view size are stored as a pair, since loadMaterial needs the size to scale the
    // frame to a view of another width.
    rows_->saveFrame(view.material->uid(), view.frame(), videoSize());
}

void OutputVideoViewController::updateSlideshowBar(MaterialDisplayBaseView &view)
{
    auto *slideshowView = qobject_cast<assist::MaterialSlideshowDisplayView *>(&view);
    if (!slideshowView) {
        slideshowBar_->hide();
        return;
    }
    slideshowBar_->setText(assist::SlideshowControlBar::positionText(slideshowView->currentIndex, slideshowView->count));
    // Binds the bar to this material: later button presses are matched against this uid. It is -1
    // when the view has no material, a value setSlideshowPlaying ignores.
    slideshowBar_->viewUid = view.material ? static_cast<int>(view.material->uid()) : -1;
    if (const output::QVStreamMaterialSlideshow *slideshow = slideshowView->slideshow()) {
        uikit::RectButton *play = slideshowBar_->buttonWithTag(assist::SlideshowControlBar::playTag);
        // The button shows as pressed only for an automatic slideshow that is running now; for a
        // manual one it is both unpressed and disabled.
        play->setChecked(slideshow->isAuto && slideshowView->isPlaying);
        play->setEnabled(slideshow->isAuto);
    }
    slideshowBar_->show();
    slideshowBar_->raise();
}

std::vector<assist::MaterialSlideshowDisplayView *> OutputVideoViewController::slideshowViews(int uid) const
{
    // The uid is compared as int because the control bar keeps and sends it in that type. The
    // result is a separate list of pointers that the views' parent still owns, so it should be
    // used at once and not kept.
    std::vector<assist::MaterialSlideshowDisplayView *> found;
    for (MaterialDisplayBaseView *view : viewArray_)
        if (auto *slideshow = qobject_cast<assist::MaterialSlideshowDisplayView *>(view))
            if (view->material && static_cast<int>(view->material->uid()) == uid)
                found.push_back(slideshow);
    return found;
}

void OutputVideoViewController::stepSlideshows(int uid,
                                               const std::function<void(assist::MaterialSlideshowDisplayView &)> &step)
{
    // The text is written after the step, so it reflects the new index. With several views of one
    // material the last one's position stays in the bar; with none, the bar is untouched.
    for (assist::MaterialSlideshowDisplayView *view : slideshowViews(uid)) {
        step(*view);
        slideshowBar_->setText(assist::SlideshowControlBar::positionText(view->currentIndex, view->count));
    }
}

void OutputVideoViewController::showFirstSlide(int uid)
{
    stepSlideshows(uid, [](assist::MaterialSlideshowDisplayView &view) {
        // A view with no current slide is left alone, though stepSlideshows still rewrites the
        // bar's text for it.
        if (view.currentIndex == -1)
            return;
        view.currentIndex = 0;
        view.showSlide(0);
    });
}

void OutputVideoViewController::showPreviousSlide(int uid)
{
    stepSlideshows(uid, [](assist::MaterialSlideshowDisplayView &view) { view.previousSlide(); });
}

void OutputVideoViewController::showNextSlide(int uid)
{
    stepSlideshows(uid, [](assist::MaterialSlideshowDisplayView &view) { view.nextSlide(); });
}

void OutputVideoViewController::setSlideshowPlaying(int uid, bool play)
{
    if (uid == -1)
        return;
    for (assist::MaterialSlideshowDisplayView *view : slideshowViews(uid)) {
        const output::QVStreamMaterialSlideshow *slideshow = view->slideshow();
        if (!slideshow || view->currentIndex == -1)
            continue;
        // Pausing goes through the whole list and stops the timer of each view that has a current
        // slide, whereas playing ends at the first such view.
        if (!play) {
            view->cancelTimer();
            continue;
        }
        // A manual slideshow does not start; the first automatic one found does, and ends the search.
        if (slideshow->isAuto) {
            view->startTimer(slideshow->imageIntervalSeconds);
            return;
        }
        return;
    }
}

// Each view is created as a child of videoView_, so Qt deletes it with the picture view;
// viewArray_ only refers to it. An unknown type gives null, which addDisplayView takes as nothing
// to add.
MaterialDisplayBaseView *OutputVideoViewController::displayViewFor(std::uint64_t type, const QRectF &frame)
{
    switch (type) {
    case QVStreamMaterialOverlay::kSmallGraphics:
        return new assist::MaterialSmallGraphicsDisplayView(frame, videoView_);
    case QVStreamMaterialOverlay::kTextFont:
        return new assist::MaterialTextFontDisplayView(frame, videoView_);
    case QVStreamMaterialOverlay::kFullFrameGraphics:
        return new assist::MaterialFullFrameGraphicsDisplayView(frame, videoView_);
    case QVStreamMaterialOverlay::kPictureInPicture:
        return new assist::MaterialPictureInPictureDisplayView(frame, videoView_);
    case QVStreamMaterialOverlay::kSlideshow: {
        auto *view = new assist::MaterialSlideshowDisplayView(frame, videoView_);
        // All slideshow views point at the one bar made in setupUI, which therefore has to exist
        // before any view is created.
        view->playBar = slideshowBar_;
        return view;
    }
    default:
        return nullptr;
    }
}

void OutputVideoViewController::addDisplayView(const MaterialPtr &material, const QRectF &frame)
{
    if (!material)
        return;
    MaterialDisplayBaseView *view = displayViewFor(material->type(), frame);
    if (!view)
        return;
    // Delegate and output size are set before applyMaterial, so they are already in place when the
    // view takes its material.
    view->delegate = std::static_pointer_cast<assist::MaterialDisplayBaseViewDelegate>(link_);
    const QSizeF output = outputSize();
    view->resolutionWidth = output.width();
    view->resolutionHeight = output.height();
    view->applyMaterial(material);
    view->raise(); // above the placeholder and the views before it
    viewArray_.push_back(view);
}

void OutputVideoViewController::removeDisplayView(const MaterialPtr &material)
{
    const auto it = std::find_if(viewArray_.begin(), viewArray_.end(), [&](MaterialDisplayBaseView *view) {
        return view->material && view->material->uid() == material->uid();
    });
    if (it == viewArray_.end())
        return;
    MaterialDisplayBaseView *view = *it;
    // Taken out of the list before the deferred deletion, so no lookup or loop can reach a view
    // that is about to go.
    viewArray_.erase(it);
    // The bar is hidden only if it is bound to the deleted material; one that serves another
    // slideshow stays.
    if (slideshowBar_->viewUid == static_cast<int>(material->uid()))
        slideshowBar_->hide();
    // The deletion waits for the event loop, so hiding makes the view disappear at once.
    view->hide();
    view->deleteLater(); // the click that led here may still be running in it
}

void OutputVideoViewController::lockDisplayView(const MaterialPtr &material)
{
    for (MaterialDisplayBaseView *view : viewArray_)
        if (view->material && view->material->uid() == material->uid()) {
            // The flag is set before updateTrackingAreas, so the refresh sees the new lock state.
            view->locked = material->locked();
            view->updateTrackingAreas();
        }
}

void OutputVideoViewController::setDisplayViewVisible(const MaterialPtr &material)
{
    for (MaterialDisplayBaseView *view : viewArray_)
        if (view->material && view->material->uid() == material->uid()) {
            view->setVisible(material->visible());
            if (material->type() == QVStreamMaterialOverlay::kSlideshow)
                slideshowBar_->setVisible(material->visible());
        }
}

// Frames on screen stay put and only the output size changes, say from 1280 x 720 to 1920 x 1080.
// Each material is given its unchanged frame again with the new size. No row is written, because
// rows hold points and the view's size, not output pixels.
void OutputVideoViewController::resolutionChanged()
{
    const QSizeF output = outputSize();
    for (MaterialDisplayBaseView *view : viewArray_) {
        view->resolutionWidth = output.width();
        view->resolutionHeight = output.height();
        if (view->parentWidget() && view->material)
            view->material->setViewRect(view->frame(), QRectF(view->parentWidget()->rect()), output.width(),
                                        output.height());
        view->applyMaterial(view->material);
    }
}

} // namespace pravelo::screen
