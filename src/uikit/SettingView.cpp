/*
 * Builds a column of menu buttons beside a set of pages and swaps which page is visible. The
 * constructor adopts, sizes and hides the pages, then builds a button for each title; building the
 * one at the starting index already runs selectItem, as later clicks do. The row number stored on
 * a button picks the page at the same position in contentViews_, so titles and pages must share
 * one order.
 */
#include "uikit/SettingView.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/MacroColor.h"
#include "uikit/SettingLanternCell.h"

namespace pravelo::uikit {

SettingView::SettingView(const QStringList &itemTitles, const QStringList &itemImages,
                         const QStringList &itemSelImages, const QList<bool> &itemEnableSets,
                         const QList<BaseSettingView *> &contentViews, int currentIndex, QWidget *parent)
    : BaseView(QRect(0, 0, BaseSettingView::pageWidth, BaseSettingView::pageHeight), parent),
      itemTitles_(itemTitles),
      itemImages_(itemImages),
      itemSelImages_(itemSelImages),
      itemEnableSets_(itemEnableSets),
      contentViews_(contentViews),
      currentIndex_(currentIndex),
      menuView_(new QTableWidget(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(BaseSettingView::pageWidth, BaseSettingView::pageHeight);
    const QSize pageArea(width() - itemWidth, height());
    // The pages are hidden before the rows are built, because rowView may show the starting page;
    // hiding them afterwards would blank it.
    for (BaseSettingView *page : contentViews_) {
        page->setParent(this);
        page->setFixedSize(pageArea); // the page fills the area right of the menu
        page->hide();
    }

    menuView_->setGeometry(0, 0, itemWidth, height());
    menuView_->setColumnCount(1);
    menuView_->setRowCount(static_cast<int>(itemTitles_.size()));
    menuView_->setColumnWidth(0, itemWidth);
    menuView_->horizontalHeader()->hide();
    menuView_->verticalHeader()->hide();
    menuView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    menuView_->verticalHeader()->setDefaultSectionSize(itemHeight);
    menuView_->setSelectionMode(QAbstractItemView::NoSelection);
    menuView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    menuView_->setFocusPolicy(Qt::NoFocus);
    menuView_->setShowGrid(false);
    menuView_->setFrameShape(QFrame::NoFrame);
    menuView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    menuView_->setAutoFillBackground(true);
    QPalette palette = menuView_->palette();
    palette.setColor(QPalette::Base, colorFromHexString(menuColor));
    palette.setColor(QPalette::Window, colorFromHexString(menuColor));
    menuView_->setPalette(palette);
    for (int row = 0; row < menuView_->rowCount(); ++row)
        menuView_->setCellWidget(row, 0, rowView(row));
}

bool SettingView::itemEnabled(int row) const
{
    // Rows are counted from the titles, so equal sizes also keep at(row) in range.
    if (itemEnableSets_.size() != itemTitles_.size())
        return true;
    return itemEnableSets_.at(row);
}

QWidget *SettingView::rowView(int row)
{
    auto *view = new QWidget();
    view->resize(itemWidth, itemHeight);
    // value(row) gives an empty name where an image list is shorter than the titles.
    auto *button = new CustomButton(QRect(0, 0, buttonWidth, itemHeight), itemTitles_.at(row), Qt::white,
                                           colorFromHexString(selectedTitleColor),
                                           appImage(itemImages_.value(row)),
                                           appImage(itemSelImages_.value(row)), view);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    button->setFont(font);
    button->setProperty("tag", row);
    // Rows are built from 0 upwards, so a button's position here equals its row, which itemButton
    // relies on.
    buttons_.append(button);
    connect(button, &QAbstractButton::clicked, this, [this, button] { selectItem(button); });
    // Runs before the enabling below, so a disabled starting item still shows its page. An index
    // matching no row, such as -1, leaves nothing chosen.
    if (row == currentIndex_)
        selectItem(button);
    button->setEnabled(itemEnabled(row));
    return view;
}

void SettingView::selectItem(CustomButton *button)
{
    if (!button)
        return;
    // When the old and new button are the same, the two toggles cancel out: true becomes false,
    // then true again.
    if (seleletedBtn_) {
        seleletedBtn_->isSelected = !seleletedBtn_->isSelected;
        seleletedBtn_->refreshAppearance();
    }
    seleletedBtn_ = button;
    button->isSelected = !button->isSelected;
    button->refreshAppearance();
    if (contentView_)
        contentView_->hide();
    // Cleared before the range check, so an item without a page leaves contentView() null: with
    // three pages, tag 3 hides the old page and stops here.
    contentView_ = nullptr;
    const int tag = button->property("tag").toInt();
    if (tag < 0 || tag >= contentViews_.size())
        return;
    contentView_ = contentViews_.at(tag);
    contentView_->titleLable()->setText(button->title());
    contentView_->move(itemWidth, 0);
    contentView_->show();
    contentView_->raise();
}

} // namespace pravelo::uikit
