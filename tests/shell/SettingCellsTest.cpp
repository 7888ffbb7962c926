// The settings row, page and slider row driven through real mouse and keyboard events.

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "shell/SettingLanternCell.h"
#include "shell/SettingSliderCell.h"
#include "uikit/MacroColor.h"

using namespace pravelo;
using namespace pravelo::shell;

namespace {

// Reads the palette role a QLabel draws plain text with, so the tests compare the colour in use
// and not just the selected flag.
QColor textColor(const QLabel *label) { return label->palette().color(QPalette::WindowText); }

// Builds a shown row of 720 by 70. The positions in the tests below rest on this size: the
// vertical middle is 35 and the right button ends at 720 - 22 = 698.
std::unique_ptr<SettingLanternCell> makeRow(const QString &icon, const QString &title, const QString &detail)
{
    auto row = std::make_unique<SettingLanternCell>(icon, title, detail);
    row->resize(720, 70);
    row->show(); // a widget lays out its parts when it is shown
    return row;
}

} // namespace

TEST(BaseSettingView, MeasuresItsFixedPageWithTitleAndSeparator)
{
    BaseSettingView page;
    page.titleLable()->setText(QStringLiteral("Recording"));
    page.resize(100, 100); // pages keep their size whatever their owner asks
    EXPECT_EQ(page.size(), QSize(720, 564));
    page.show();
    EXPECT_EQ(page.titleLable()->geometry().topLeft(), QPoint(25, 25));
    // A margin of 25 on both sides leaves 720 - 50 = 670, the same span as the separator below it,
    // which runs from 25 to 695.
    EXPECT_EQ(page.titleLable()->width(), 720 - 50);
    EXPECT_EQ(page.titleLine()->geometry(), QRect(25, 62, 670, 1));
}

TEST(SettingLanternCell, PlacesBadgeTitleAndDetailFromTheTextsItIsBuiltWith)
{
    auto plain = makeRow(QString(), QStringLiteral("Title"), QString());
    EXPECT_FALSE(plain->hasBadge());
    EXPECT_FALSE(plain->iconLabel()->isVisibleTo(plain.get()));
    EXPECT_EQ(plain->titleLable()->x(), 25);
    const QRect title = plain->titleLable()->geometry();
    // One pixel either way is allowed because QRect::center() works in whole numbers and rounds.
    EXPECT_LE(std::abs(title.center().y() - 35), 1) << "a row without detail centres its title";
    EXPECT_EQ(plain->lineV()->geometry(), QRect(25, 0, 670, 1));

    auto full = makeRow(QStringLiteral("1"), QStringLiteral("Title"), QStringLiteral("Detail"));
    EXPECT_TRUE(full->hasBadge());
    const QRect badge = full->iconLabel()->geometry();
    EXPECT_EQ(badge.x(), 25);
    EXPECT_EQ(badge.height(), 57);
    EXPECT_GE(badge.width(), 57);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 before the gap of 10. A
    // badge 57 wide at 25 has right() = 81, so the title starts at 92. The detail line below uses
    // bottom() the same way, with a gap of 6.
    EXPECT_EQ(full->titleLable()->x(), badge.right() + 1 + 10);
    EXPECT_EQ(full->titleLable()->y(), 25);
    EXPECT_EQ(full->detailLabel()->x(), full->titleLable()->x());
    EXPECT_EQ(full->detailLabel()->y(), full->titleLable()->geometry().bottom() + 1 + 6);
    EXPECT_EQ(full->rightBtn()->height(), 32);
    EXPECT_EQ(full->rightBtn()->geometry().right() + 1, 720 - 22);
}

TEST(SettingLanternCell, ToggleFlipsTheLookAndBackUnlessSelectionIsOff)
{
    auto row = makeRow(QStringLiteral("2"), QStringLiteral("Title"), QStringLiteral("Detail"));
    const QColor chosen = uikit::colorFromHexString("#3BABF5");
    row->toggleSelected();
    EXPECT_TRUE(row->selected());
    EXPECT_TRUE(row->rightBtn()->isSelected);
    EXPECT_TRUE(row->iconLabel()->isSelected);
    EXPECT_EQ(textColor(row->titleLable()), chosen);
    EXPECT_EQ(textColor(row->detailLabel()), chosen);
    row->toggleSelected();
    EXPECT_FALSE(row->selected());
    EXPECT_EQ(textColor(row->titleLable()), QColor(Qt::white));
    EXPECT_EQ(textColor(row->detailLabel()), uikit::colorFromHexString("#949597"));

    // The row is unselected at this point, and with selection off neither a direct toggle nor a
    // mouse click may change its state or its colours.
    row->setCanSelected(false);
    row->toggleSelected();
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(200, 35));
    EXPECT_FALSE(row->selected());
    EXPECT_EQ(textColor(row->titleLable()), QColor(Qt::white));
}

TEST(SettingLanternCell, RadioGroupKeepsExactlyOneChosenRow)
{
    std::vector<std::unique_ptr<SettingLanternCell>> rows;
    SettingLanternCell *chosen = nullptr;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(makeRow(QString(), QStringLiteral("Choice %1").arg(i), QString()));
        SettingLanternCell *row = rows.back().get();
        // The owner's handler comes after the row's own toggle, as every owner's does.
        QObject::connect(row, &QAbstractButton::clicked, row, [row, &chosen] {
            // The click has already toggled the chosen row off by the time this runs, so a second
            // toggle turns it on again.
            if (chosen == row) {
                row->toggleSelected();
                return;
            }
            // The clicked row has just switched itself on, so the previous one is all that is left
            // to switch off.
            if (chosen)
                chosen->toggleSelected();
            chosen = row;
        });
    }
    // Toggling from code sends no click, so the handler does not run and chosen must be set by
    // hand. Left null, the first click on another row would not switch row 0 off and two rows
    // would be selected.
    rows[0]->toggleSelected();
    chosen = rows[0].get();

    QTest::mouseClick(rows[1].get(), Qt::LeftButton, {}, QPoint(200, 35));
    EXPECT_FALSE(rows[0]->selected());
    EXPECT_TRUE(rows[1]->selected());
    rows[2]->rightBtn()->click(); // the right button stands for the row
    EXPECT_TRUE(rows[2]->selected());
    EXPECT_FALSE(rows[1]->selected());
    // Row 2 is on; its own toggle turns it off, the handler sees that it is the chosen row and
    // turns it back on, and chosen stays as it was.
    rows[2]->click();
    EXPECT_TRUE(rows[2]->selected()) << "clicking the chosen row keeps it chosen";
    EXPECT_EQ(chosen, rows[2].get());
}

TEST(SettingLanternCell, TurnedOffRowIgnoresItsClicksButItsRightButtonWorks)
{
    auto row = makeRow(QString(), QStringLiteral("Record"), QString());
    int rowClicks = 0;
    int buttonClicks = 0;
    QObject::connect(row.get(), &QAbstractButton::clicked, [&] { ++rowClicks; });
    QObject::connect(row->rightBtn(), &QAbstractButton::clicked, [&] { ++buttonClicks; });
    row->rightBtn()->setTitle(QStringLiteral("Open"));
    // makeRow() already gave the row a height of 70, and Qt sends no resize event for an unchanged
    // size. The one extra pixel is what triggers a new layout for the button's title.
    row->resize(720, 71); // lays the titled button out
    row->show();
    // Qt disables child widgets together with their parent, so turning the row off has to leave
    // the right button usable. Its click is counted once and is not passed on as a click of the
    // row.
    row->setRowEnabled(false);

    QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(200, 35));
    QTest::mouseClick(row->rightBtn(), Qt::LeftButton, {}, row->rightBtn()->rect().center());
    EXPECT_EQ(rowClicks, 0);
    EXPECT_FALSE(row->selected());
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_TRUE(row->rightBtn()->isEnabled());
}

// ---------------------------------------------------------------------------------------- slider

TEST(SettingSliderCell, ShowsLimitsAndSettingValueCallsNothing)
{
    // The default locale is shared by the whole process and decides how the cell writes its
    // numbers, so it is fixed before the cell is built.
    QLocale::setDefault(QLocale::c());
    // After the title and the unit come the decimal places, the minimum, the maximum and the
    // number shown at first.
    SettingSliderCell cell(QStringLiteral("Time"), QStringLiteral("s"), 0, 3, 600, 30);
    EXPECT_EQ(cell.minLabel()->text(), QStringLiteral("3s"));
    EXPECT_EQ(cell.maxLabel()->text(), QStringLiteral("600s"));
    EXPECT_EQ(cell.valueLabel()->text(), QStringLiteral("30s"));
    // value() and the shown number are separate: the label already reads 30s while value() is
    // still 10. The slider's own position is read with sliderValue().
    EXPECT_EQ(cell.value(), 10) << "the owner's value stays until the owner sets it";
    int calls = 0;
    cell.slidingCallback = [&](double) { ++calls; };
    cell.sliderEndCallback = [&](double) { ++calls; };
    // The callbacks report what the user does, so an owner may set a value from code without being
    // called back. Lowering the maximum to 100 below is silent too, with 45 still inside the
    // range.
    cell.setValue(45);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(cell.sliderValue(), 45);
    EXPECT_EQ(cell.valueLabel()->text(), QStringLiteral("45s"));
    cell.setMaxValue(100);
    EXPECT_EQ(cell.maxLabel()->text(), QStringLiteral("100s"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(cell.valueLabel()->isReadOnly());
}

// parseTyped() reads the number at the start of the text by the rules of the given locale, rounds
// it to the given decimal places and keeps it between the minimum and the maximum. Text without a
// number gives the minimum.
TEST(SettingSliderCell, TypedValueIsTheLeadingNumberInTheUsersLocale)
{
    struct Case {
        const char *text;
        QLocale::Language language;
        int places;
        double expected;
    };
    // All cases run with the range 3 to 600. "4.56" with one place becomes 4.6, and "4.5" with
    // none becomes 5. In German the point groups thousands, so "1.234,5" is 1234.5 and is cut to
    // 600. "abc", the empty text and "-20" all end at 3.
    const Case cases[] = {
        {"45s", QLocale::C, 0, 45},
        {"abc", QLocale::C, 0, 3},
        {"", QLocale::C, 0, 3},
        {"1000", QLocale::C, 0, 600},
        {"1.5", QLocale::C, 1, 3}, // below the minimum of 3
        {"4.5s", QLocale::C, 1, 4.5},
        {"4.5", QLocale::C, 0, 5},
        {"4.56", QLocale::C, 1, 4.6},
        {"4,5", QLocale::German, 1, 4.5},
        {"1.234,5", QLocale::German, 1, 600},
        {"12,5x", QLocale::French, 1, 12.5},
        {"-20", QLocale::C, 0, 3},
    };
    for (const Case &c : cases) {
        const QLocale locale(c.language);
        EXPECT_DOUBLE_EQ(SettingSliderCell::parseTyped(QString::fromUtf8(c.text), locale, c.places, 3, 600),
                         c.expected)
            << c.text << " in " << locale.name().toStdString();
    }
    // With a minimum of 1 the same "1.5" lies in the range: it stays 1.5 with one place and rounds
    // up to 2 with none.
    EXPECT_DOUBLE_EQ(SettingSliderCell::parseTyped(QStringLiteral("1.5"), QLocale::c(), 1, 1, 4), 1.5);
    EXPECT_DOUBLE_EQ(SettingSliderCell::parseTyped(QStringLiteral("1.5"), QLocale::c(), 0, 1, 4), 2);
}

TEST(SettingSliderCell, TypingAValueMovesTheSliderAndEndsOnce)
{
    // Set before the cell is built, so that both the first text, "2,0x", and the reading of the
    // typed comma follow German rules.
    QLocale::setDefault(QLocale(QLocale::German));
    SettingSliderCell cell(QStringLiteral("Zoom"), QStringLiteral("x"), 1, 1, 4, 2);
    EXPECT_EQ(cell.valueLabel()->text(), QStringLiteral("2,0x"));
    std::vector<double> ends;
    int sliding = 0;
    cell.slidingCallback = [&](double) { ++sliding; };
    cell.sliderEndCallback = [&](double v) { ends.push_back(v); };
    // Without this the value field is read-only and the keys below would change nothing.
    cell.setCanInputValue(true);
    cell.resize(400, 100);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    cell.valueLabel()->setFocus();
    // The selection makes the typed text replace "2,0x" instead of being added to it.
    cell.valueLabel()->selectAll();
    QTest::keyClicks(cell.valueLabel(), QStringLiteral("1,5"));
    QTest::keyClick(cell.valueLabel(), Qt::Key_Return);
    // Put back before the checks, because a failing ASSERT leaves the test at once and later tests
    // would then run with German numbers. The cell's text was written before this, so it still
    // shows a comma.
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_DOUBLE_EQ(ends[0], 1.5);
    EXPECT_EQ(sliding, 0);
    EXPECT_EQ(cell.valueLabel()->text(), QStringLiteral("1,5x"));
    EXPECT_DOUBLE_EQ(cell.sliderValue(), 1.5);
}

TEST(SettingSliderCell, DragSlidesManyTimesAndEndsOnceWithWholeNumbers)
{
    QLocale::setDefault(QLocale::c());
    SettingSliderCell cell(QStringLiteral("Time"), QStringLiteral("s"), 0, 0, 100, 0);
    std::vector<double> sliding;
    std::vector<double> ends;
    cell.slidingCallback = [&](double v) { sliding.push_back(v); };
    cell.sliderEndCallback = [&](double v) { ends.push_back(v); };
    cell.resize(400, 100);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    QSlider *slider = cell.slider();
    // The knob sits at the left end; press it, move in steps, release.
    const QPoint start(4, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    // Eight moves, from 40 to 320 in steps of 40. The release happens at the last of these points,
    // so it brings no new value and the end callback must report the same number as the last
    // slide.
    for (int x = 40; x <= 320; x += 40)
        QTest::mouseMove(slider, QPoint(x, start.y()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(320, start.y()));
    EXPECT_GE(sliding.size(), 3u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], sliding.back());
    // With no decimal places the pixel positions must be rounded to whole steps before they are
    // reported, not only when they are shown.
    for (double v : sliding)
        EXPECT_EQ(v, std::round(v));

    // Emptied because the drag has already left one entry; the count below is then that of the key
    // press alone.
    ends.clear();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right); // a keyboard step is a finished change
    EXPECT_EQ(ends.size(), 1u);
}
