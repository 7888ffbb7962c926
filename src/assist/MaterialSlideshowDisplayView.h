#pragma once
// The view of a slideshow (type 3) on the output pane: shows the current picture of the
// material's list stretched to the view and hands a picture of it to the material, and steps
// through the list in order or at random, automatically on a ticker or when the owner asks.
//
// Each application of the material starts again at the first picture and, for an automatic
// slideshow, restarts the ticker, so the next change comes a full interval later. The interval
// is kept to 1..60 seconds whatever the material holds: a stored 0 would tick without pause.
// A picture file is read only when the shown index or the list changes; a layout pass pictures
// the kept picture again. A file that does not read as a picture shows the empty ground for that
// step and the slideshow goes on. An automatic step writes its own position into the bar (queued,
// so it lands after the current event), whichever slideshow the bar is bound to.
//
// Threads: GUI thread only.

#include "assist/MaterialDisplayBaseView.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

namespace pravelo::output {
class QVStreamMaterialSlideshow;
}

namespace pravelo::assist {

class FilledView;
class SlideshowControlBar;
class SlideshowTicker;

class MaterialSlideshowDisplayView : public MaterialDisplayBaseView {
    Q_OBJECT
public:
    static constexpr int kMinIntervalSeconds = 1;
    static constexpr int kMaxIntervalSeconds = 60;

    explicit MaterialSlideshowDisplayView(const QRectF &frame, QWidget *parent = nullptr);
    ~MaterialSlideshowDisplayView() override;

    void applyMaterial(const MaterialPtr &material) override;

    // Starts the automatic change every `seconds` (kept to 1..60); isPlaying is then true.
    void startTimer(int seconds);
    // Stops the automatic change; isPlaying is then false.
    void cancelTimer();
    void nextSlide();
    void previousSlide();
    // Reads and shows picture `index` and hands it to the material; nothing for an index outside
    // the list.
    void showSlide(int index);

    int count = 0;
    bool isPlaying = false;
    int currentIndex = 0; // -1 while the material has no pictures
    QPointer<SlideshowControlBar> playBar;

    // The slideshow material, or null.
    output::QVStreamMaterialSlideshow *slideshow() const;
    // The pictured part and the picture in it.
    FilledView *scrollView() const { return scrollView_; }
    FilledView *contentView() const { return contentView_; }

    // The clock of the automatic change (a QTimer unless replaced); the running one stops.
    void setTicker(std::unique_ptr<SlideshowTicker> ticker);
    const SlideshowTicker &ticker() const { return *ticker_; }
    // Draws the random index below n (n > 0); uniform by default.
    void setRandomIndex(std::function<int(int)> draw) { randomIndex_ = std::move(draw); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The index after a step of `forward` in the current order; -1 when there is none.
    int steppedIndex(bool forward) const;
    // Shows picture `index`; false (nothing done) for -1.
    bool stepTo(int index);
    void pictureShown();

    FilledView *scrollView_;
    FilledView *contentView_;
    std::unique_ptr<SlideshowTicker> ticker_;
    std::function<int(int)> randomIndex_;
};

} // namespace pravelo::assist
