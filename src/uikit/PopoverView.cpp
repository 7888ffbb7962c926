/*
 * Builds a one-shot menu, places it next to an anchor widget and hands the chosen row's index to a
 * callback. show() stores the rows, sizes the scrolling box, fills it through reloadData() and
 * lets present() attach the popover to the current window and position the box. A row's click
 * arrives in chooseItem(), which closes the popover before it calls the handler; a press outside
 * the box closes it with no call. After closing, or after a show() that could not open, the object
 * deletes itself, so callers must not keep a plain pointer to it.
 */
#include "uikit/PopoverView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

namespace pravelo::uikit {

namespace {

constexpr double kMenuRadius = 5;
constexpr double kArrowLeg = 6;
const QColor kArrowColor(12, 62, 83);
constexpr double kDisabledAlpha = 0.4;

// The rows' ground: the sheet gradient from the bottom-left to the top-right corner, rounded.
class MenuView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient spans the whole widget, including rows scrolled out of sight, so a long
        // menu shows only a slice of it and the colours move with the rows.
        QLinearGradient gradient(QPointF(0, height()), QPointF(width(), 0));
        gradient.setColorAt(0, colorFromHexString(MacroColor::sheetGradientStart));
        gradient.setColorAt(1, colorFromHexString(MacroColor::sheetGradientEnd));
        paintRoundedBox(painter, QRectF(rect()), QBrush(gradient), Qt::transparent, kMenuRadius);
    }
    // A click between or after the rows stays in the menu.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

// ------------------------------------------------------------------------------------------ row

PopoverCollectionItem::PopoverCollectionItem(QWidget *parent)
    : QWidget(parent), imgView_(new QLabel(this)), titleLabel_(whiteLabel(this))
{
    setupUI();
}

void PopoverCollectionItem::setupUI()
{
    imgView_->setScaledContents(true); // the picture is stretched to 20 x 20
}

void PopoverCollectionItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int H = height();
    imgView_->setGeometry(10, (H - 20) / 2, 20, 20);
    // In a row 135 wide the icon covers 10 to 29, the title starts at 34 and gets 135 - 10 - 34 =
    // 91, which leaves 10 free on the right.
    const int left = imgView_->geometry().right() + 1 + 4;
    const int labelHeight = titleLabel_->sizeHint().height();
    titleLabel_->setGeometry(left, (H - labelHeight) / 2, std::max(0, width() - 10 - left), labelHeight);
}

void PopoverCollectionItem::setBackgroundColor(const QColor &color)
{
    background_ = color;
    update();
}

// Only changes the look: a dimmed row still emits clicked(), and chooseItem() is what turns the
// choice down.
void PopoverCollectionItem::setAlphaValue(double alpha)
{
    alpha_ = alpha;
    setViewOpacity(this, alpha);
}

void PopoverCollectionItem::paintEvent(QPaintEvent *)
{
    if (background_.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

void PopoverCollectionItem::mousePressEvent(QMouseEvent *event)
{
    // An ignored press would travel on to the parent widget.
    event->accept();
}

void PopoverCollectionItem::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Letting go outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// -------------------------------------------------------------------------------------- popover

PopoverView::PopoverView()
    : scrollView_(new QScrollArea(this)), menuView_(new MenuView())
{
    if (QWidget *main = ViewUtility::mainView())
        resize(main->size());
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area must not resize the rows' widget, because show() gives it a height of its
    // own that may exceed the box.
    scrollView_->setWidgetResizable(false);
    makeTransparent(scrollView_);
    // The scroll area takes ownership of menuView_, which was created without a parent.
    scrollView_->setWidget(menuView_);
}

int PopoverView::menuHeight(int rows)
{
    // Three rows give 130, the 10 being free space below them; five would give 210 and are held at
    // 200.
    return std::min(rows * itemHeight + 10, maxMenuHeight);
}

int PopoverView::horizontalShift(int viewWidth, int anchorX, int anchorWidth, int menuWidth)
{
    // Room is tested for the whole menu width right of the anchor's centre, not half of it, so the
    // shift sets in before a centred menu touches the edge. View 400 wide, anchor at 300 and 40
    // wide, menu 135: the centre is 320, the overflow 400 - 455 = -55 and the shift -27.
    const double a = anchorX + anchorWidth / 2.0;
    if (viewWidth >= a + menuWidth)
        return 0;
    const int overflow = static_cast<int>(viewWidth - (a + menuWidth)); // truncates toward zero
    return overflow / 2;
}

void PopoverView::show(QWidget *anchor, const QStringList &titles, const QStringList &images, bool showArrow,
                       int itemWidth, std::function<void(int)> completionHandler)
{
    if (!anchor || !ViewUtility::mainView()) {
        PV_LOG_WARN("PopoverView::show: no anchor or no application window, menu not shown");
        deleteLater();
        return;
    }
    itemTitles_ = titles;
    itemImages_ = images;
    showArrow_ = showArrow;
    itemWidth_ = itemWidth;
    const int rows = static_cast<int>(titles.size());
    const int boxHeight = menuHeight(rows);
    // Rows that scroll get the scroll bar beside them, not over their ends.
    const bool scrolls = rows * itemHeight > boxHeight;
    scrollView_->resize(itemWidth_ + (scrolls ? scrollView_->verticalScrollBar()->sizeHint().width() : 0), boxHeight);
    // With few rows the ground fills the box, so its lower 10 are painted too.
    menuView_->resize(itemWidth_, std::max(rows * itemHeight, boxHeight));
    reloadData();
    present(anchor);
    completionHandler_ = std::move(completionHandler);
}

void PopoverView::reloadData()
{
    // The old rows are destroyed at once, so this must not be called while one of them is still
    // delivering its click.
    qDeleteAll(items_);
    items_.clear();
    for (int i = 0; i < itemTitles_.size(); ++i) {
        auto *item = new PopoverCollectionItem(menuView_);
        item->setGeometry(0, i * itemHeight, itemWidth_, itemHeight);
        item->setAlphaValue(itemsUnableIndex.contains(i) ? kDisabledAlpha : 1.0);
        // There may be fewer images than titles; the remaining rows keep an empty icon space and
        // their titles stay aligned.
        if (i < itemImages_.size())
            item->imgView()->setPixmap(appImage(itemImages_[i]));
        item->titleLabel()->setText(itemTitles_[i]);
        connect(item, &PopoverCollectionItem::clicked, this, [this, i] { chooseItem(i); });
        // A child added to a visible parent stays hidden until shown, which matters when the rows
        // are reloaded in an open menu. The row's pending resize event also comes only now, so its
        // label is measured with the title already set.
        item->show();
        items_.append(item);
    }
}

void PopoverView::present(QWidget *anchor)
{
    QWidget *host = ViewUtility::lastWindowLastView();
    // The new parent has to be set before the anchor is mapped into this view's coordinates.
    // Changing the parent also hides the widget, so it is shown again at the end.
    setParent(host);
    if (QWidget *main = ViewUtility::mainView())
        setGeometry(0, 0, main->width(), main->height());
    const QRect anchorRect(mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0))), anchor->size());
    const int boxHeight = scrollView_->height();
    const int gap = showArrow_ ? arrowGap : 0;
    // Above the anchor when the menu would pass the bottom edge below it.
    if (opensUpwards || anchorRect.y() + anchorRect.height() + gap + boxHeight > height())
        showInUp_ = true;
    const int boxWidth = scrollView_->width();
    const int shift = horizontalShift(width(), anchorRect.x(), anchorRect.width(), boxWidth);
    const double centreX = anchorRect.x() + anchorRect.width() / 2.0 + shift;
    // The shift keeps the menu off the right edge; it is kept off the left edge as well, so no row
    // is ever cut.
    const int x = std::max(0, static_cast<int>(std::lround(centreX - boxWidth / 2.0)));
    // Anchor at y 500 and 30 high, gap 10, box 200: below, the menu would end at 740, so in a view
    // 700 high it goes to 500 - 10 - 200 = 290.
    const int y = showInUp_ ? anchorRect.y() - gap - boxHeight : anchorRect.y() + anchorRect.height() + gap;
    scrollView_->move(x, y);
    // The class's own show() hides the inherited one, so the base has to be named.
    QWidget::show();
    raise();
}

void PopoverView::chooseItem(int index)
{
    // A click on a disabled row is ignored and the menu stays open.
    if (index < 0 || index >= itemTitles_.size() || itemsUnableIndex.contains(index))
        return;
    // The handler is called through a local copy, which stays valid even if the handler destroys
    // this popover.
    const auto handler = completionHandler_;
    close();
    if (handler)
        handler(index);
}

void PopoverView::close()
{
    hide();
    // Deletion waits for the event loop because close() is reached from inside this view's or a
    // row's own mouse event.
    deleteLater();
}

void PopoverView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    close(); // a click outside the menu closes it without a choice
}

void PopoverView::paintEvent(QPaintEvent *)
{
    if (!showArrow_)
        return;
    const QRect box = scrollView_->geometry();
    const double baseX = box.x() + box.width() / 2.0;
    const double baseY = showInUp_ ? box.y() + box.height() : box.y();
    const double tipY = showInUp_ ? baseY + kArrowLeg : baseY - kArrowLeg;
    QPainterPath arrow;
    // The triangle has one upright side on the box's centre line and extends 6 to the right and 6
    // into the gap of 10.
    arrow.moveTo(baseX, baseY);
    arrow.lineTo(baseX + kArrowLeg, baseY);
    arrow.lineTo(baseX, tipY);
    arrow.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrow, kArrowColor);
}

} // namespace pravelo::uikit
