/*
 * Works out how many fixed-size cells fit across a width and moves each widget to its row and
 * column, returning the total height, which for an empty list is just the two vertical insets.
 */
#include "screen/CellGrid.h"

#include <QWidget>

#include <algorithm>

namespace pravelo::screen {

int CellGrid::columns(int width) const
{
    // One extra spacing makes n cells cost exactly n * (cell + spacing): with 100 wide cells,
    // spacing 10 and 320 of room, 330 / 110 gives 3.
    const int room = width - insets.left() - insets.right() + spacing;
    return std::max(1, room / (cell.width() + spacing));
}

int CellGrid::place(const QList<QWidget *> &cells, int width) const
{
    const int across = columns(width);
    // Rounds up: 7 cells at 3 across take (7 + 2) / 3 = 3 rows.
    const int rows = static_cast<int>((cells.size() + across - 1) / across);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const int row = static_cast<int>(i / across);
        const int column = static_cast<int>(i % across);
        cells[i]->move(insets.left() + column * (cell.width() + spacing), insets.top() + row * (cell.height() + spacing));
    }
    return insets.top() + rows * cell.height() + std::max(0, rows - 1) * spacing + insets.bottom();
}

} // namespace pravelo::screen
