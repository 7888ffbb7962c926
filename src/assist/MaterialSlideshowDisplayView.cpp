/*
 * Shows one picture of a slideshow at a time and hands each shown state to the output.
 * applyMaterial shows the first slide and starts or stops the ticker; a tick runs nextSlide, which
 * picks an index, stores it, reads the file and pictures the ground. currentIndex ties these steps
 * together, with -1 meaning there is nothing to step through.
 */
#include "assist/MaterialSlideshowDisplayView.h"

#include "assist/MaterialContentViews.h"
#include "assist/SlideshowControlBar.h"
#include "assist/SlideshowTicker.h"
#include "output/material/QVStreamMaterialSlideshow.h"
#include "platform/Log.h"

#include <QImageReader>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace pravelo::assist {

namespace {

// The picture of a file URL, null when it does not read as one. QImageReader keeps to Qt's
// allocation limit, so a huge or damaged file gives no picture instead of exhausting memory.
QImage readPicture(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    QImageReader reader(url.toLocalFile());
    // Applies the orientation stored in the file, so photos taken sideways appear upright.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull())
        PV_LOG_WARN("slideshow picture not read: {} ({})", url.toString().toStdString(),
                    reader.errorString().toStdString());
    return picture;
}

} // namespace

// The slide view is a child of the black ground, so picturing the ground takes in both. The random
// source is a member that steppedIndex calls with the number of slides.
MaterialSlideshowDisplayView::MaterialSlideshowDisplayView(const QRectF &frame, QWidget *parent)
    : MaterialDisplayBaseView(frame, parent),
      scrollView_(new FilledView(FilledView::Scaling::stretch, this)),
      contentView_(new FilledView(FilledView::Scaling::stretch, scrollView_)),
      ticker_(makeTimerTicker()),
      randomIndex_([](int n) { return static_cast<int>(QRandomGenerator::global()->bounded(n)); })
{
    setClassName("MaterialSlideshowDisplayView");
    scrollView_->setFill(Qt::black);
    scrollView_->show();
    contentView_->show();
    fillWith(scrollView_);
    contentView_->setGeometry(scrollView_->rect());
}

MaterialSlideshowDisplayView::~MaterialSlideshowDisplayView() = default;

output::QVStreamMaterialSlideshow *MaterialSlideshowDisplayView::slideshow() const
{
    return dynamic_cast<output::QVStreamMaterialSlideshow *>(material.get());
}

void MaterialSlideshowDisplayView::setTicker(std::unique_ptr<SlideshowTicker> ticker)
{
    if (!ticker)
        return;
    // The old ticker is stopped before it is replaced, and the new one stays idle until startTimer
    // runs.
    ticker_->stop();
    ticker_ = std::move(ticker);
    isPlaying = false;
}

void MaterialSlideshowDisplayView::applyMaterial(const MaterialPtr &given)
{
    if (!applyBaseSteps(given))
        return;
    output::QVStreamMaterialSlideshow *show = slideshow();
    if (!show)
        return;
    // Raised before the first slide is shown, because pictureShown hands nothing over without it.
    setDrawsMaterial();
    const int n = static_cast<int>(show->imageURLs.size());
    if (n > 0) {
        currentIndex = 0;
        showSlide(0);
        count = n;
        if (show->isAuto)
            startTimer(show->imageIntervalSeconds);
        else
            cancelTimer();
        return;
    }
    // An empty list: the ground without a picture; a running ticker stays, its steps do nothing.
    currentIndex = -1;
    count = 0;
    contentView_->setImage(QImage());
    pictureShown();
}

void MaterialSlideshowDisplayView::startTimer(int seconds)
{
    // An interval outside the limits is moved to the nearer one rather than refused.
    const int kept = std::clamp(seconds, kMinIntervalSeconds, kMaxIntervalSeconds);
    // The ticker holds the callback, so the callback checks a guarded pointer and does nothing
    // once the view is gone.
    const QPointer<MaterialSlideshowDisplayView> self(this);
    ticker_->start(std::chrono::seconds(kept), [self] {
        if (self)
            self->nextSlide();
    });
    isPlaying = true;
}

void MaterialSlideshowDisplayView::cancelTimer()
{
    ticker_->stop();
    isPlaying = false;
}

// Picks the next index without changing anything; -1 means no step. In sequence both ends wrap:
// with 3 slides, forward goes 0, 1, 2, 0 and backward from 0 goes to 2.
int MaterialSlideshowDisplayView::steppedIndex(bool forward) const
{
    const output::QVStreamMaterialSlideshow *show = slideshow();
    if (!show || currentIndex == -1)
        return -1;
    const int n = static_cast<int>(show->imageURLs.size());
    if (n == 0)
        return -1;
    // Random order ignores the direction and may pick the current slide again. The clamp keeps the
    // index in the list whatever the source returns.
    if (!show->isSequence)
        return std::clamp(randomIndex_(n), 0, n - 1);
    if (forward)
        return currentIndex + 1 < n ? currentIndex + 1 : 0;
    return currentIndex - 1 >= 0 ? currentIndex - 1 : n - 1;
}

bool MaterialSlideshowDisplayView::stepTo(int index)
{
    if (index < 0)
        return false;
    currentIndex = index;
    showSlide(index);
    return true;
}

void MaterialSlideshowDisplayView::nextSlide()
{
    if (!stepTo(steppedIndex(true)))
        return;
    // A successful step proves there is a slideshow material, so slideshow() is not null here.
    const int n = static_cast<int>(slideshow()->imageURLs.size());
    const QPointer<SlideshowControlBar> bar = playBar;
    const QPointer<MaterialSlideshowDisplayView> self(this);
    // The bar is updated from the event loop, after this step has returned. It shows the index
    // current at that moment with the count taken now; either widget may be gone by then, hence
    // both guards.
    QTimer::singleShot(0, this, [bar, self, n] {
        if (bar && self)
            bar->setText(SlideshowControlBar::positionText(self->currentIndex, n));
    });
}

// Unlike nextSlide, this leaves the play bar's text alone.
void MaterialSlideshowDisplayView::previousSlide() { stepTo(steppedIndex(false)); }

void MaterialSlideshowDisplayView::showSlide(int index)
{
    const output::QVStreamMaterialSlideshow *show = slideshow();
    if (!show || index < 0 || index >= show->imageURLs.size())
        return;
    // An unreadable file gives a null image, which replaces the previous slide and is still handed
    // to the output.
    contentView_->setImage(readPicture(show->imageURLs.at(index)));
    pictureShown();
}

void MaterialSlideshowDisplayView::pictureShown()
{
    if (drawsMaterial())
        pictureForOutput(scrollView_);
}

void MaterialSlideshowDisplayView::resizeEvent(QResizeEvent *event)
{
    MaterialDisplayBaseView::resizeEvent(event);
    fillWith(scrollView_);
    // The slide view is sized from the ground, so the ground must be fitted first.
    contentView_->setGeometry(scrollView_->rect());
    // The kept picture again at the new size: no file is read for a layout pass.
    pictureShown();
}

} // namespace pravelo::assist
