#pragma once
// The looks the connect screens share: the system font at a size, the read-only labels, titled
// plain buttons and the fill of the primary buttons.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

class QWidget;

class QScrollArea;
class QVBoxLayout;

namespace pravelo::uikit {
class RectButton;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::connection {

// The grey whose red, green and blue are all `level` (0-255).
QColor greyOf(int level);

// The system font at `size` points (pixels on this canvas).
QFont systemFont(int size);

// A RectTextField that only shows text: left-aligned, neither editable nor selectable, never
// focused, and letting clicks through to what lies under it.
uikit::RectTextField *displayLabel(QWidget *parent, int fontSize, const QColor &color, const QString &text = {});

// The title of a plain button in the system font of `fontSize`, in `color`, centred.
void setButtonTitle(uikit::RectButton *button, const QString &title, int fontSize, const QColor &color);

// The fill of the primary buttons: a picture (292 x 48 unless told) of the gradient from "#5B81FF"
// to "#84CCE6" running top to bottom, laid as a pattern from the button's top-left corner.
QBrush primaryButtonPattern(const QSizeF &size = QSizeF(292, 48));

// A list of rows stacked from the top in a scroll area at `frame` without scroll bars, over the
// colour `background`; rows go into the returned layout before its final stretch.
QVBoxLayout *makeRowsTable(QWidget *parent, const QRect &frame, const QColor &background, QScrollArea **area);

} // namespace pravelo::connection
