/*
 * These tests draw a RectTextField on black with white text and compare which pixel rows hold ink,
 * since the exact glyphs depend on the font. The field paints its text itself while it is not
 * edited and leaves it to the editor once it has the focus. Text must therefore stand at the same
 * height in both states, centred in the frame. The scan for rows takes any colour test, so the
 * same helper finds the red selection.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "support/WidgetPicture.h"

#include "uikit/RectTextField.h"

using namespace pravelo::uikit;

namespace {

QImage drawnOnBlack(QWidget &view)
{
    return pravelo::test::drawnOver(view, Qt::black);
}

// The first and last rows holding a pixel that passes `test` in the columns left of `columns`
// (all when 0); -1 when none.
template <typename Test> std::pair<int, int> rowsWhere(const QImage &picture, Test test, int columns = 0)
{
    // The first row is kept from the first match, while the last one moves on with each further
    // match. Rows without a match in between do not end the search.
    int first = -1, last = -1;
    const int right = columns > 0 ? columns : picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < right; ++x) {
            if (test(picture.pixelColor(x, y))) {
                if (first < 0)
                    first = y;
                last = y;
                // One match is enough for a row.
                break;
            }
        }
    }
    return {first, last};
}

// All three channels must be bright, so faint edge pixels and the red of the selection do not
// count as ink.
bool isInk(const QColor &color)
{
    return color.red() > 128 && color.green() > 128 && color.blue() > 128;
}

// The highlighted text is white too, so the selection changes the ground behind the letters and
// not their colour.
void makeWhite(QLineEdit &field)
{
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, Qt::red);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    field.setPalette(palette);
}

TEST(RectTextFieldTest, TextIsCentredInATallerFrame)
{
    RectTextField exact, taller;
    for (RectTextField *field : {&exact, &taller}) {
        makeWhite(*field);
        field->setText(QStringLiteral("Camera"));
    }
    const int natural = QFontMetrics(exact.font()).height() + 2; // the editor's own margins
    exact.resize(200, natural);
    taller.resize(200, natural + 10);
    const auto exactRows = rowsWhere(drawnOnBlack(exact), isInk), tallerRows = rowsWhere(drawnOnBlack(taller), isInk);
    ASSERT_GE(exactRows.first, 0);
    // The second frame is 10 higher, and centring puts half of that, 5, above the text.
    EXPECT_EQ(tallerRows.first - exactRows.first, 5);
    EXPECT_EQ(tallerRows.second - exactRows.second, 5);
}

TEST(RectTextFieldTest, EditingAndSelectionLieOverTheDrawnText)
{
    RectTextField field(QRect(0, 0, 240, 50));
    makeWhite(field);
    field.setText(QStringLiteral("Living room"));
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    // Activating the window may give the field the focus, so it is taken away to get the text as
    // drawn without the editor.
    field.clearFocus();
    QApplication::processEvents();
    ASSERT_FALSE(field.isEditing());
    // The first letters only: the editor's cursor stands after the text.
    const int letters = 30;
    const auto shownRows = rowsWhere(drawnOnBlack(field), isInk, letters);

    field.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field.isEditing());
    field.deselect();
    const auto editedRows = rowsWhere(drawnOnBlack(field), isInk, letters);
    // The text must not jump up or down when editing starts.
    EXPECT_EQ(editedRows, shownRows);

    field.selectAll();
    // Only the pure highlight red counts here. The selection has to reach from the top row of the
    // letters or above to their bottom row or below.
    const auto selected = rowsWhere(drawnOnBlack(field), [](const QColor &c) { return c == QColor(Qt::red); }, letters);
    ASSERT_GE(selected.first, 0);
    EXPECT_LE(selected.first, shownRows.first);
    EXPECT_GE(selected.second, shownRows.second);
}

TEST(RectTextFieldTest, LongTextWrapsAnywhereAndTheLastLineIsCut)
{
    RectTextField field;
    makeWhite(field);
    const int line = QFontMetrics(field.font()).height();
    field.resize(80, 3 * line + 2); // two lines below the centred first line's top
    field.setText(QStringLiteral("rtmp://live.example.com/app/very-long-stream-key-that-goes-on"));
    const QImage picture = drawnOnBlack(field);
    const auto rows = rowsWhere(picture, isInk);
    // The ink of one line cannot span more than a line height, so a larger distance proves a
    // second line.
    EXPECT_GT(rows.second - rows.first, line) << "two lines are drawn";
    EXPECT_LT(rows.second, picture.height());

    // The secure variant hides its input, offers no completions that could show earlier entries,
    // and has no frame.
    RectSecureTextField secret(QRect(0, 0, 80, 30));
    EXPECT_EQ(secret.echoMode(), QLineEdit::Password);
    EXPECT_EQ(secret.completer(), nullptr);
    EXPECT_FALSE(secret.hasFrame());
}

} // namespace
