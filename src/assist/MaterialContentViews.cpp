/*
 * Draws styled text and picture grounds for the material views. Measuring and painting of text go
 * through one layout helper that builds a fresh document on each call, so a height asked for and
 * the text painted at the same width agree. Setters only store the value and schedule a repaint;
 * nothing laid out is cached.
 */
#include "assist/MaterialContentViews.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pravelo::assist {

namespace {

// The text laid out as one document at a width.
std::unique_ptr<QTextDocument> layOut(const StyledText &text, double width)
{
    auto document = std::make_unique<QTextDocument>();
    // Qt's default margin of 4 would pad the text on every side and add to the measured sizes.
    document->setDocumentMargin(0);
    document->setDefaultFont(text.format.font());
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    block.setAlignment(text.alignment.value_or(Qt::AlignLeft));
    cursor.setBlockFormat(block);
    cursor.insertText(text.text, text.format);
    document->setTextWidth(width);
    return document;
}

} // namespace

StyledTextView::StyledTextView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StyledTextView::setStyledText(const StyledText &text)
{
    text_ = text;
    update();
}

double StyledTextView::heightForWidthF(double width) const
{
    if (text_.text.isEmpty())
        return 0;
    return layOut(text_, width)->size().height();
}

QSizeF StyledTextView::fittingSize(const StyledText &text, double maxWidth)
{
    if (text.text.isEmpty())
        return {};
    // Width -1 turns wrapping off, so idealWidth is the longest line's; 80.3 becomes 81 before the
    // cap, since a width rounded down could wrap the last word.
    const double width = std::min(std::ceil(layOut(text, -1)->idealWidth()), maxWidth);
    return {width, layOut(text, width)->size().height()};
}

void StyledTextView::paintEvent(QPaintEvent *)
{
    if (text_.text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(rect());
    layOut(text_, width())->drawContents(&painter, QRectF(rect()));
}

FilledView::FilledView(Scaling scaling, QWidget *parent) : QWidget(parent), scaling_(scaling)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FilledView::setFill(const QColor &color)
{
    fill_ = color;
    update();
}

void FilledView::setImage(const QImage &image)
{
    image_ = image;
    update();
}

void FilledView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    if (image_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (scaling_ == Scaling::stretch) {
        painter.drawImage(QRectF(rect()), image_);
        return;
    }
    // Only shrinks: a 400 x 100 picture in a 200 x 200 view becomes 200 x 50 at (0, 75), a 100 x
    // 50 one keeps its size.
    QSizeF shown = image_.size();
    if (shown.width() > width() || shown.height() > height())
        shown.scale(size(), Qt::KeepAspectRatio);
    const QRectF place(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.drawImage(place, image_);
}

} // namespace pravelo::assist
