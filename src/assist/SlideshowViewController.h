#pragma once
// The editor of a slideshow: a list of up to 60 picture files (open dialog, drop area, move menu
// and delete per row, clear), the order (in sequence or at random), the mode (automatic or
// manual) and the time per picture (1 to 60 seconds). A new slideshow starts automatic, in
// sequence, 30 seconds. Every change goes into the material at once (the list as its
// tempImageURLs; its played list stays until the material page confirms); the page decides what
// a confirm or a cancel does with it.
//
// An addition that would take the list past 60 is refused whole, silently. The open dialog offers
// PNG, JPEG and BMP files of at most 8 MiB (a name typed into it is measured too); the drop area
// checks extensions only. The list takes
// what it is given, duplicates included; a file that is no picture stays listed with a black
// thumbnail.
//
// Threads: GUI thread only (thumbnails decode on Qt's pool, see SliderFileCellView).

#include "assist/MaterialDetailViewController.h"
#include "assist/SlideDragDropView.h"
#include "assist/SliderFileCellView.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>

#include "uikit/PopoverView.h"

#include <QFileDialog>
class QListWidget;

namespace pravelo::output {
class QVStreamMaterialSlideshow;
}

namespace pravelo::uikit {
class RectButton;
class RectSlider;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::assist {

class SlideshowViewController : public MaterialDetailViewController,
                                public SliderFileCellViewDelegate,
                                public SlideDragDropViewDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 60;
    static constexpr int kRowHeight = 30;
    static constexpr int kNewIntervalSeconds = 30;
    enum MoveItem { moveTop = 0, moveUp = 1, moveDown = 2, moveBottom = 3 };

    explicit SlideshowViewController(QWidget *parent = nullptr);

    // Makes a new slideshow when there is none, then shows the material.
    void viewDidLoad() override;
    void showMaterial(const MaterialPtr &material);

    // Appends the files (open dialog, drop, opening); refused whole past 60.
    void reloadURL(const QList<QUrl> &urls) override;
    void openImagePanel();
    void clearImages();
    void selectPlayOrder(bool isSequence);
    void selectPlayMode(bool isAuto);
    void setDuration(int seconds);
    // Moves row `row` by a move menu item; nothing at the ends or for a row outside the list.
    void moveImage(int item, int row);

    void sliderFileCellViewMore(SliderFileCellView *cell) override;
    void sliderFileCellViewDelete(SliderFileCellView *cell) override;

    output::QVStreamMaterialSlideshow *slideshow() const;
    const QList<QUrl> &dataArray() const { return dataArray_; }
    // The row view at `row`, null outside the list.
    SliderFileCellView *cellAt(int row) const;

    uikit::RectTextField *countLabel() const { return countLabel_; }
    QWidget *editView() const { return editView_; }
    uikit::RectButton *addButton() const { return addButton_; }
    uikit::RectButton *clearButton() const { return clearButton_; }
    uikit::RectButton *plusButton() const { return plusButton_; }
    SlideDragDropView *dropView() const { return dropView_; }
    uikit::RectTextField *hintLabel() const { return hintLabel_; }
    uikit::RectButton *randomButton() const { return randomButton_; }
    uikit::RectButton *sequenceButton() const { return sequenceButton_; }
    uikit::RectButton *autoButton() const { return autoButton_; }
    uikit::RectButton *manualButton() const { return manualButton_; }
    uikit::RectTextField *durationLabel() const { return durationLabel_; }
    uikit::RectSlider *durationSlider() const { return durationSlider_; }
    QListWidget *tableView() const { return tableView_; }
    // The open dialog while it is shown; the move menu while it is open.
    QFileDialog *imagePanel() const { return imagePanel_; }
    uikit::PopoverView *moveMenu() const { return moveMenu_; }

    // The count title for `count` entries.
    static QString countText(int count);

private:
    void buildPage();
    void retitle();
    void insertRow(int row, const QUrl &url, const QImage &shownThumbnail = {});
    int rowForView(const SliderFileCellView *cell) const;
    void refreshCount();
    void updateRowSelection();
    void showListLook(bool withEntries);

    QList<QUrl> dataArray_;
    uikit::RectTextField *countLabel_;
    QWidget *editView_;
    uikit::RectButton *clearButton_;
    uikit::RectButton *addButton_;
    SlideDragDropView *dropView_;
    uikit::RectButton *plusButton_;
    uikit::RectTextField *hintLabel_;
    uikit::RectTextField *orderTitle_;
    uikit::RectTextField *modeTitle_;
    uikit::RectTextField *timeTitle_;
    uikit::RectButton *randomButton_;
    uikit::RectButton *sequenceButton_;
    uikit::RectButton *autoButton_;
    uikit::RectButton *manualButton_;
    uikit::RectTextField *durationLabel_;
    uikit::RectSlider *durationSlider_;
    QListWidget *tableView_;
    QPointer<QFileDialog> imagePanel_;
    QPointer<uikit::PopoverView> moveMenu_;
};

} // namespace pravelo::assist
