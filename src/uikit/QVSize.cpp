/*
 * Measures text in two ways, with font metrics for a plain string in a bounded box and with a
 * temporary text document for a string that carries its own line spacing.
 */
#include "uikit/QVSize.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pravelo::uikit {

QSizeF QVSize::sizeWithString(const QString &text, const QFont *font, const QSizeF &maxSize)
{
    if (text.isEmpty() || font == nullptr)
        return {0, 0};
    const QFontMetricsF metrics(*font);
    const QRectF box = metrics.boundingRect(QRectF(QPointF(0, 0), maxSize), Qt::AlignLeft | Qt::TextWordWrap, text);
    // A word wider than the box or too many lines can exceed it: text needing 100 x 60 in a 100 x
    // 40 box is reported as 100 x 40.
    return box.size().boundedTo(maxSize);
}

QVSize::StyledText QVSize::attributedStringWithString(const QString &text, const QFont &font, qreal lineSpacing)
{
    return StyledText{text, font, lineSpacing};
}

QSizeF QVSize::sizeOfAttributedString(const StyledText &styled, qreal maxWidth)
{
    QTextDocument document;
    // A text document has a margin by default, which would be added to the measured size.
    document.setDocumentMargin(0);
    document.setDefaultFont(styled.font);
    document.setPlainText(styled.text);
    QTextCursor cursor(&document);
    // Each line break in the text starts a new block, so the spacing is merged over the whole
    // document and not just the first block.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft);
    format.setLineHeight(styled.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    document.setTextWidth(maxWidth);
    return document.size();
}

} // namespace pravelo::uikit
