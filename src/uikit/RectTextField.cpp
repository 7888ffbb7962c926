#include "uikit/RectTextField.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace pravelo::uikit {

namespace {

// The editor keeps this much room around its text (as Qt's own line edit does).
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// Fills the part of `line` (drawn in `box` with `alignment`) that shows the highlighted characters.
void fillHighlight(QPainter &painter, const QTextLine &line, const QRectF &box, Qt::Alignment alignment,
                   const RectTextField::Highlight &highlight)
{
    const int from = std::max(highlight.start, line.textStart());
    const int to = std::min(highlight.start + highlight.length, line.textStart() + line.textLength());
    if (highlight.length <= 0 || from >= to)
        return;
    const double spare = box.width() - line.naturalTextWidth();
    const double offset = (alignment & Qt::AlignRight) ? spare : (alignment & Qt::AlignHCenter) ? spare / 2 : 0;
    const double left = box.left() + offset + line.cursorToX(from) - line.cursorToX(line.textStart());
    const double right = box.left() + offset + line.cursorToX(to) - line.cursorToX(line.textStart());
    const QRectF area(left, box.top(), right - left, box.height());
    QBrush brush = highlight.brush;
    brush.setTransform(QTransform::fromTranslate(area.left(), area.top()));
    painter.fillRect(area, brush);
}

// Draws one line of text in its slot with its baseline where the field's font puts it. Letting
// the line sit lower for a taller fallback font (CJK) would push the descenders of its Latin
// letters below the field, where they are cut.
void drawLine(QPainter &painter, const QRectF &box, Qt::Alignment alignment, const QString &text)
{
    const QFontMetricsF metrics(painter.font());
    const double spare = box.width() - metrics.horizontalAdvance(text);
    const double offset = (alignment & Qt::AlignRight) ? spare : (alignment & Qt::AlignHCenter) ? spare / 2 : 0;
    painter.drawText(QPointF(box.left() + offset, box.top() + metrics.ascent()), text);
}

// Lays `text` out in `rect` wrapped at any character, as many lines as fit (at least one), the
// last visible line cut with an ellipsis when text remains; the highlight behind its characters.
void drawWrapped(QPainter &painter, const QRectF &rect, const QString &text, Qt::Alignment alignment,
                 const RectTextField::Highlight &highlight)
{
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height();
    const int maxLines = std::max(1, static_cast<int>(std::floor(rect.height() / lineHeight)));
    QTextLayout layout(text, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int index = 0; index < maxLines; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        const QRectF box(rect.left(), rect.top() + index * lineHeight, rect.width(), lineHeight);
        const bool more = line.textStart() + line.textLength() < text.size();
        fillHighlight(painter, line, box, alignment, highlight);
        const bool last = more && index == maxLines - 1;
        drawLine(painter, box, alignment,
                 last ? metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width())
                      : text.mid(line.textStart(), line.textLength()));
        if (last)
            break;
    }
    layout.endLayout();
}

} // namespace

QRectF RectTextFieldCell::titleRectForBounds(const QRectF &bounds, double naturalHeight)
{
    // Half a pixel rounds down, as in the editor, so drawn and edited text lie on the same rows.
    return bounds.translated(0, std::floor((bounds.height() - naturalHeight + 1) / 2));
}

QRectF RectTextFieldCell::baseTitleRect(const QLineEdit &field)
{
    const QMargins margins = field.textMargins();
    return QRectF(field.contentsRect()
                      .marginsRemoved(margins)
                      .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin));
}

double RectTextFieldCell::naturalHeight(const QLineEdit &field)
{
    return QFontMetrics(field.font()).height();
}

double RectTextFieldCell::firstLineBottom(const QLineEdit &field)
{
    // Latin, Japanese and Chinese letters: the line takes the largest descent of their fonts.
    QTextLayout layout(QStringLiteral("Agy \u5857\u308a\u56fe"), field.font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const QRectF title = titleRectForBounds(baseTitleRect(field), naturalHeight(field));
    return title.top() + QFontMetricsF(field.font()).ascent() + line.descent();
}

void RectTextFieldCell::applyLook(QLineEdit &field)
{
    field.setFrame(false);
    field.setAttribute(Qt::WA_MacShowFocusRect, false);
    field.setAutoFillBackground(false);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(palette);
    field.setAlignment((field.alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

QLineEdit *editableWhiteLabel(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    RectTextFieldCell::applyLook(*field);
    QFont font = field->font();
    font.setPixelSize(14);
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, Qt::white);
    field->setPalette(palette);
    return field;
}

RectTextField::RectTextField(const QRect &frame, QWidget *parent)
    : QLineEdit(parent)
{
    setGeometry(frame);
    RectTextFieldCell::applyLook(*this);
}

void RectTextField::setHighlight(int start, int length, const QBrush &brush)
{
    highlight_ = Highlight{start, std::max(length, 0), brush};
    update();
}

void RectTextField::paintEvent(QPaintEvent *event)
{
    // While editing the editor draws (it centres its line the same way); otherwise the text may
    // need more than one line, which the editor cannot show.
    if (isEditing()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const bool placeholder = text().isEmpty();
    const QString shown = placeholder ? placeholderText() : displayText();
    if (shown.isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(palette().color(placeholder ? QPalette::PlaceholderText : QPalette::Text));
    const QRectF title = RectTextFieldCell::titleRectForBounds(RectTextFieldCell::baseTitleRect(*this),
                                                               RectTextFieldCell::naturalHeight(*this));
    drawWrapped(painter, QRectF(title.left(), title.top(), title.width(), rect().bottom() + 1 - title.top()), shown,
                alignment(), placeholder ? Highlight{} : highlight_);
}

RectSecureTextField::RectSecureTextField(const QRect &frame, QWidget *parent)
    : QLineEdit(parent)
{
    setGeometry(frame);
    RectTextFieldCell::applyLook(*this);
    setEchoMode(QLineEdit::Password);
    setCompleter(nullptr);
    setInputMethodHints(inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

} // namespace pravelo::uikit
