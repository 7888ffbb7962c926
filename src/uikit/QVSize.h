#pragma once
// Measuring text as the interface lays it out: a plain string in one font within a box, and a
// styled text (one font, left-aligned, a given line spacing) within a width.
//
// Main thread only (the font engine).

#include <QFont>
#include <QSizeF>
#include <QString>

namespace pravelo::uikit {

class QVSize {
public:
    QVSize() = delete;

    // A text in one font, left-aligned, with extra space between its lines.
    struct StyledText {
        QString text;
        QFont font;
        qreal lineSpacing = 0;
    };

    // The size of the text's bounding box, wrapped at the box's width and no larger than the box;
    // the zero size for a null or empty text or a missing font.
    static QSizeF sizeWithString(const QString &text, const QFont *font, const QSizeF &maxSize);
    static StyledText attributedStringWithString(const QString &text, const QFont &font, qreal lineSpacing);
    // The size of a styled text wrapped at `maxWidth`, as tall as it needs (the font's leading
    // included).
    static QSizeF sizeOfAttributedString(const StyledText &styled, qreal maxWidth);
};

} // namespace pravelo::uikit
