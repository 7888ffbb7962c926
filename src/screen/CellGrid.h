#pragma once
// Places equal cells in rows, left to right and top to bottom, as a flow layout of fixed-size
// items does: as many columns as fit the width between the insets, the given spacing between
// cells. Returns the height the cells and insets need.
//
// Threads: main thread only (it moves widgets).

#include <QList>
#include <QMargins>
#include <QSize>

class QWidget;

namespace pravelo::screen {

struct CellGrid {
    QSize cell;
    QMargins insets;
    int spacing = 0;

    int columns(int width) const;
    int place(const QList<QWidget *> &cells, int width) const;
};

} // namespace pravelo::screen
