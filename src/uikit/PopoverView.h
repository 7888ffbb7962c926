#pragma once
// The drop-down menu of the interface: rows of an icon and a title that open beside the button that
// asked for them, report the chosen row's index and close. The popover is a transparent view as
// large as the main view laid over the current window's content, so a click anywhere outside the
// menu reaches it and closes the menu without a choice. Each drop-down makes a new one and shows it
// once. Main thread only.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace pravelo::uikit {

// One row: a 20 x 20 icon 10 from the left and a white title after it. The colour picker uses it,
// with a background colour, as a swatch.
class PopoverCollectionItem : public QWidget {
    Q_OBJECT
public:
    explicit PopoverCollectionItem(QWidget *parent = nullptr);

    QLabel *imgView() const { return imgView_; }
    QLabel *titleLabel() const { return titleLabel_; }
    // The row's background; transparent by default.
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return background_; }
    // The opacity the row is drawn at (0.4 for a disabled row).
    void setAlphaValue(double alpha);
    double alphaValue() const { return alpha_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setupUI();

    QLabel *imgView_;
    QLabel *titleLabel_;
    QColor background_ = Qt::transparent;
    double alpha_ = 1.0;
};

class PopoverView : public QWidget {
    Q_OBJECT
public:
    // A popover as large as the main view (nothing is shown until show()).
    PopoverView();

    // Opens the menu beside `anchor`: one row per title, the application images named in `images`
    // on the first rows, an arrow towards the anchor when `showArrow` is set. A choice closes the
    // menu and then calls `completionHandler` with the row's index. Without a main window nothing
    // is shown.
    void show(QWidget *anchor, const QStringList &titles, const QStringList &images, bool showArrow, int itemWidth,
              std::function<void(int)> completionHandler);
    // Shows the rows again, for example after itemsUnableIndex changed.
    void reloadData();

    // Rows that are shown dimmed and cannot be chosen.
    QList<int> itemsUnableIndex;
    // Opens above the anchor even when there is room below (set before show()).
    bool opensUpwards = false;

    static constexpr int itemHeight = 40;
    static constexpr int maxMenuHeight = 200;
    static constexpr int arrowGap = 10;

    int itemWidth() const { return itemWidth_; }
    bool showInUp() const { return showInUp_; }
    bool showArrow() const { return showArrow_; }
    // The box holding the rows, in this view's coordinates; it scrolls when the rows are taller.
    QScrollArea *contentView() const { return scrollView_; }
    QList<PopoverCollectionItem *> items() const { return items_; }
    // Chooses row `index` as a click on it does.
    void chooseItem(int index);

    // The box's height for `rows` rows.
    static int menuHeight(int rows);
    // The horizontal shift of the menu's centre from the anchor's: negative when a menu centred on
    // the anchor would pass this view's right edge.
    static int horizontalShift(int viewWidth, int anchorX, int anchorWidth, int menuWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void present(QWidget *anchor);
    void close();

    QStringList itemTitles_;
    QStringList itemImages_;
    int itemWidth_ = 135;
    bool showInUp_ = false;
    bool showArrow_ = false;
    std::function<void(int)> completionHandler_;
    QScrollArea *scrollView_;
    QWidget *menuView_;
    QList<PopoverCollectionItem *> items_;
};

} // namespace pravelo::uikit
