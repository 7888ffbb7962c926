#pragma once
// Counting and cutting text by the characters a user sees (grapheme clusters), so that an emoji
// made of several code points or a letter with combining marks counts as one.

#include <QFont>
#include <QString>

class QWidget;

namespace pravelo::uikit {

// The number of user-perceived characters in `text`.
int characterCount(const QString &text);

// The first `count` user-perceived characters of `text`; the whole text when it has no more than
// `count`; empty for a count of 0 or less.
QString prefixSubstring(const QString &text, int count);

// The largest pixel size from `largest` down to `smallest` at which `text` in `font` takes no more
// than `width` on one line; `smallest` when none does. Translations run longer than the texts a
// control was drawn for.
int largestFittingPixelSize(QFont font, const QString &text, double width, int largest, int smallest);

// The height one line of text in `font` takes in any of the interface's languages. Japanese and
// Chinese letters are drawn in a fallback font whose ascent and descent exceed those of a Latin
// font, so a height taken from `font`'s own metrics (QFontMetrics::height, or the size hint of a
// label that is still empty or in English) cuts their lower part. For a label placed before its
// text is known, or retitled when the language changes.
int lineHeight(const QFont &font);

// Marks a widget that shortens its own text with an ellipsis when the text does not fit (and so
// shows the whole text some other way, such as a tooltip): a cut there is meant.
void setElidesText(QWidget *widget);
bool elidesText(const QWidget *widget);

} // namespace pravelo::uikit
