/*
 * These tests open a PopoverView on anchor buttons placed in a main window 1000 wide and 600 high,
 * then check where the menu box lands and how it closes. The popover covers the whole central
 * widget and holds the menu as a scroll area inside it, so a click beside the menu still reaches
 * the popover. A chosen row hides the popover first, then calls the callback with the row's index,
 * and the object deletes itself once events have run. The tests watch that deletion through a
 * QPointer, which turns null by itself.
 */
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "support/MainWindowFixture.h"

#include <memory>
#include <optional>

#include "uikit/PopoverView.h"
#include "uikit/ViewUtility.h"

using namespace pravelo::uikit;
using pravelo::test::settleEvents;

namespace {

class PopoverViewTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The size is assigned before the base SetUp runs, so that it is already in place for that
        // code.
        windowSize = QSize(1000, 600);
        MainWindowFixture::SetUp();
    }

    QPushButton *anchorAt(const QRect &frame)
    {
        auto *button = new QPushButton(main->centralWidget());
        button->setGeometry(frame);
        button->show();
        return button;
    }

    // Opens a popover of `rows` rows on `anchor` and records the choice.
    QPointer<PopoverView> open(QWidget *anchor, int rows, bool arrow, const QStringList &images = {})
    {
        QStringList titles;
        for (int i = 0; i < rows; ++i)
            titles.append(QStringLiteral("Row %1").arg(i));
        // A QPointer rather than a plain pointer, because the popover may delete itself while the
        // test still holds it.
        QPointer<PopoverView> popover = new PopoverView();
        popover->show(anchor, titles, images, arrow, 135, [this](int index) { chosen = index; });
        return popover;
    }

    std::optional<int> chosen;
};

TEST(PopoverGeometryTest, HeightsAndShift)
{
    // A row takes 40 and the menu adds 10: one row gives 50, four give 170. Five would give 210,
    // so the height stops at 200 from there on.
    EXPECT_EQ(PopoverView::menuHeight(1), 50);
    EXPECT_EQ(PopoverView::menuHeight(4), 170);
    EXPECT_EQ(PopoverView::menuHeight(5), 200);
    EXPECT_EQ(PopoverView::menuHeight(9), 200);
    // The anchor's centre is at 920, so half of a 135 wide menu would reach 987.5. A shift of -27
    // brings that edge back to about 960. Around an anchor at 100 there is room enough, and the
    // shift is 0.
    EXPECT_EQ(PopoverView::horizontalShift(1000, 900, 40, 135), -27);
    EXPECT_EQ(PopoverView::horizontalShift(1000, 100, 40, 135), 0);
}

TEST_F(PopoverViewTest, OpensBelowOrAboveTheAnchor)
{
    QPushButton *top = anchorAt(QRect(100, 50, 80, 30));
    QPointer<PopoverView> below = open(top, 3, false);
    QScrollArea *box = below->contentView();
    EXPECT_EQ(below->geometry(), main->centralWidget()->rect());
    EXPECT_FALSE(below->showInUp());
    // The box is centred on the anchor: 100 + 80 / 2 = 140, less 67 by integer division, gives x
    // 73. It starts at the anchor's lower edge, 50 + 30 = 80, and three rows make it 3 * 40 + 10 =
    // 130 high.
    EXPECT_EQ(box->geometry(), QRect(140 - 135 / 2, 80, 135, 130));

    // deleteLater acts only when events are processed, hence the settling before the next popover
    // opens on the same anchor.
    below->deleteLater();
    settleEvents();
    QPointer<PopoverView> arrowed = open(top, 3, true);
    EXPECT_EQ(arrowed->contentView()->y(), 80 + 10) << "the arrow keeps 10 points off the anchor";
    arrowed->deleteLater();

    QPushButton *bottom = anchorAt(QRect(100, 500, 80, 30));
    QPointer<PopoverView> above = open(bottom, 6, true);
    EXPECT_TRUE(above->showInUp());
    // QRect::bottom() is the last row inside the box, one less than y plus height, so 1 is added
    // to get the edge. That edge stays 10 above the anchor's top at 500.
    EXPECT_EQ(above->contentView()->geometry().bottom() + 1, 500 - 10);
    EXPECT_EQ(above->contentView()->height(), 200);
    EXPECT_GT(above->contentView()->widget()->height(), 200) << "six rows scroll inside the box";

    QPushButton *right = anchorAt(QRect(900, 50, 40, 30));
    QPointer<PopoverView> shifted = open(right, 2, false);
    EXPECT_EQ(shifted->contentView()->geometry().center().x(), 920 - 27);
}

// The rows of a menu that scrolls keep their whole width beside the scroll bar: a menu is sized to
// its longest title, and a bar over the rows' ends would cut that title.
TEST_F(PopoverViewTest, AScrollingMenuKeepsItsRowsWholeBesideTheScrollBar)
{
    QPointer<PopoverView> menu = open(anchorAt(QRect(100, 50, 80, 30)), 6, true);
    settleEvents();
    QScrollArea *box = menu->contentView();
    ASSERT_TRUE(box->verticalScrollBar()->isVisible());
    EXPECT_EQ(box->viewport()->width(), 135);
    for (PopoverCollectionItem *row : menu->items())
        EXPECT_EQ(row->width(), 135);
    EXPECT_EQ(box->geometry().center().x(), 140) << "the menu stays centred on its anchor";
}

TEST_F(PopoverViewTest, ChoosingClosesFirstAndDisabledRowsStayOpen)
{
    QPushButton *anchor = anchorAt(QRect(100, 50, 80, 30));
    QPointer<PopoverView> popover = open(anchor, 3, false, {QStringLiteral("setting_pwd_icon")});
    // The menu is already open at this point, so reloadData has to apply the disabled index. The
    // rows are fetched after it so that they show the new state.
    popover->itemsUnableIndex = {1};
    popover->reloadData();
    const auto items = popover->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0]->imgView()->pixmap().isNull());
    EXPECT_TRUE(items[2]->imgView()->pixmap().isNull()) << "fewer images than titles";
    EXPECT_DOUBLE_EQ(items[1]->alphaValue(), 0.4);
    EXPECT_EQ(items[2]->titleLabel()->text(), QStringLiteral("Row 2"));

    // A disabled row takes the click without closing the menu or calling the callback.
    QTest::mouseClick(items[1], Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(popover);
    EXPECT_FALSE(chosen);

    bool closedBeforeCallback = false;
    // The same popover is shown again with new rows and another callback. The callback reads
    // popover->isVisible(), so the object must be hidden but not yet deleted when it runs; the
    // pointer turns null only after the events settle.
    popover->show(anchor, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {}, false, 135,
                  [&](int index) {
                      chosen = index;
                      closedBeforeCallback = !popover->isVisible();
                  });
    QTest::mouseClick(popover->items()[2], Qt::LeftButton);
    EXPECT_EQ(chosen, 2);
    EXPECT_TRUE(closedBeforeCallback);
    settleEvents();
    EXPECT_TRUE(popover.isNull());
}

TEST_F(PopoverViewTest, ClickOutsideClosesWithoutCallback)
{
    QPushButton *anchor = anchorAt(QRect(100, 50, 80, 30));
    QPointer<PopoverView> popover = open(anchor, 2, true);
    int anchorClicks = 0;
    QObject::connect(anchor, &QPushButton::clicked, [&anchorClicks] { ++anchorClicks; });
    // The click is sent to the popover itself, far from the menu, which hangs below the anchor
    // near the left side.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(700, 400));
    settleEvents();
    EXPECT_TRUE(popover.isNull());
    EXPECT_FALSE(chosen);
    // The popover covers the anchor as well, and closing it must not pass the click on.
    EXPECT_EQ(anchorClicks, 0);
}

} // namespace
