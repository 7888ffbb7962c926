#pragma once
// One row of the slideshow editor's list, 30 high: the picture small (stretched, black while it
// loads or when the file does not read as a picture), the file URL's text, a more button (tag 1)
// for the move menu and a delete button (tag 2). The delete button disables itself on the first
// click, so however quickly the user clicks, the row is deleted once. The picture is decoded on
// a pool thread and lands only if the row is still there.
//
// Threads: GUI thread; the thumbnail's decoding on Qt's global thread pool.

#include <QUrl>
#include <QWidget>

namespace pravelo::uikit {
class RectButton;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::assist {

class FilledView;
class SliderFileCellView;

class SliderFileCellViewDelegate {
public:
    virtual ~SliderFileCellViewDelegate() = default;
    virtual void sliderFileCellViewMore(SliderFileCellView *cell) = 0;
    virtual void sliderFileCellViewDelete(SliderFileCellView *cell) = 0;
};

class SliderFileCellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbnailWidth = 48;
    static constexpr int kButtonSide = 25;
    enum Tag { moreTag = 1, deleteTag = 2 };

    explicit SliderFileCellView(QWidget *parent = nullptr);

    // Shows the file's text and starts loading its picture; an empty URL leaves the row as it is.
    void configure(const QUrl &url);

    SliderFileCellViewDelegate *delegate = nullptr; // the editor, which outlives its rows
    bool selected = false;

    uikit::RectTextField *titleLabel() const { return titleLabel_; }
    FilledView *thumbnailView() const { return thumbnailView_; }
    uikit::RectButton *buttonWithTag(int tag) const;
    // The decoded thumbnail has arrived (null when the file is not a picture).
    bool thumbnailLoaded() const { return thumbnailLoaded_; }

signals:
    void thumbnailArrived();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showThumbnail(const QImage &picture);

    FilledView *thumbnailView_;
    uikit::RectTextField *titleLabel_;
    uikit::RectButton *moreButton_;
    uikit::RectButton *deleteButton_;
    bool thumbnailLoaded_ = false;
};

} // namespace pravelo::assist
