#pragma once
// Finds the texts of a window that are cut: a label, button, placeholder, list row or toast whose text,
// measured with the font it is drawn in, needs more room than the widget gives it (its margins,
// indent, word wrap and the parents that clip it taken into account). A text already shortened
// with an ellipsis, or a widget marked as eliding its text itself (uikit::setElidesText), counts
// as fitting: that cut is meant.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "uikit/CustomButton.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"
#include "uikit/TextUtility.h"
#include "uikit/ToastView.h"

namespace pravelo::test {

struct CutText {
    QString widget; // the widget's class and name, with its nearest named ancestors
    QString text;
    QString why;    // "needs 120 x 17 px, has 100 x 17 px"
};


// Sub-pixel rounding and the blank line under a font's descent are not a cut.
inline constexpr int kSlack = 1;

inline QString describe(const QWidget *widget)
{
    QStringList parts;
    for (const QWidget *w = widget; w && parts.size() < 4; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (w == widget || !name.isEmpty())
            parts.prepend(name.isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : QStringLiteral("%1#%2").arg(QString::fromLatin1(w->metaObject()->className()), name));
        if (w->isWindow())
            break;
    }
    return parts.join(QStringLiteral(" > "));
}

// The part of `widget` that its ancestors up to its window leave visible, in its own coordinates.
// What a scroll area hides is not cut: the user scrolls to it; but what it hides at its sides when
// it never scrolls sideways (under its vertical scroll bar) is.
inline QRect unclippedRect(const QWidget *widget)
{
    QRect visible = widget->rect();
    QPoint offset;
    for (const QWidget *w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (area && parent == area->viewport()) {
            if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
                constexpr int kTall = 1 << 20;
                visible &= QRect(0, -kTall, parent->width(), 2 * kTall).translated(-(offset + w->pos()));
            }
            break;
        }
        offset += w->pos();
        visible &= parent->rect().translated(-offset);
    }
    return visible;
}

// A text shortened on purpose ends (or breaks off) with the ellipsis character, as
// QFontMetrics::elidedText leaves it.
inline bool elided(const QString &text)
{
    return text.contains(QChar(0x2026));
}

// Whether `need` placed in `room` by `alignment` stays inside `visible`.
inline bool fits(const QSize &need, const QRect &room, Qt::Alignment alignment, const QRect &visible)
{
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, alignment, need, room);
    return placed.adjusted(kSlack, kSlack, -kSlack, -kSlack).intersected(visible) ==
           placed.adjusted(kSlack, kSlack, -kSlack, -kSlack);
}

// Where the ink of `text` lands when drawn in `room` with `flags` (alignment, word wrap), as
// QPainter::drawText and QStyle::drawItemText draw it. The lines' boxes come from the font's
// metrics; when they pass `visible`, the text is drawn on a canvas larger than the room and its
// letters are found there, since every font keeps blank space above its tallest and below its
// lowest letter (a CJK fallback font a lot) and only a cut into the letters counts.
inline QRect inkRect(const QFont &font, const QString &text, int flags, const QRect &room, const QRect &visible)
{
    const QFontMetrics metrics(font);
    const QRect box = metrics.boundingRect(room, flags, text);
    if (visible.contains(box))
        return box;
    const int border = metrics.height() + box.width();
    const QRect canvas = (room | box).adjusted(-border, -border, border, border);
    QImage picture(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(room.translated(-canvas.topLeft()), flags, text);
    }
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(row[x]) < 96) // the faint edge of anti-aliasing is no letter
                continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(canvas.topLeft());
}

// How far down the lines of `text` reach with their descent (that of the fonts they are drawn in,
// a fallback font's included), placed in `room` as QPainter::drawText places them.
inline double descentBottom(const QFont &font, const QString &text, int flags, const QRect &room)
{
    return QFontMetricsF(font).boundingRect(QRectF(room), flags, text).bottom();
}

// Reports `text` (of what `name` names) when its ink, drawn in `room`, passes `visible`, or when
// the widget does not hold its lines down to the font's descent (where descenders go: a "g" cut
// there reads as an "a").
inline void checkInk(const QString &name, const QFont &font, const QString &text, int flags, const QRect &room,
                     const QRect &visible, std::vector<CutText> &cuts, bool descent = false)
{
    const double bottom = descentBottom(font, text, flags, room);
    if (descent && bottom > visible.bottom() + 1 + kSlack) {
        cuts.push_back({name, text,
                        QStringLiteral("its lines reach %1 px down with the font's descent, the widget shows %2 px")
                            .arg(qCeil(bottom)).arg(visible.bottom() + 1)});
        return;
    }
    const QRect ink = inkRect(font, text, flags, room, visible);
    if (!ink.isEmpty() && !visible.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(ink))
        cuts.push_back({name, text,
                        QStringLiteral("its letters take %1 x %2 px at (%3, %4), the widget shows %5 x %6 px at (%7, %8)")
                            .arg(ink.width()).arg(ink.height()).arg(ink.left()).arg(ink.top())
                            .arg(visible.width()).arg(visible.height()).arg(visible.left()).arg(visible.top())});
}

// The same for a widget's own text, against what its parents leave of it.
inline void checkInk(const QWidget *widget, const QFont &font, const QString &text, int flags, const QRect &room,
                     std::vector<CutText> &cuts, bool descent = false)
{
    checkInk(describe(widget), font, text, flags, room, unclippedRect(widget), cuts, descent);
}

inline QString sizes(const QSize &need, const QRect &room)
{
    return QStringLiteral("needs %1 x %2 px, has %3 x %4 px").arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height());
}

inline void checkLabel(const QLabel *label, std::vector<CutText> &cuts, bool descent)
{
    const QString text = label->text();
    if (text.trimmed().isEmpty() || label->hasScaledContents())
        return;
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const Qt::Alignment alignment = label->alignment();
    if (label->indent() > 0) {
        if (alignment & Qt::AlignLeft)
            room.setLeft(room.left() + label->indent());
        if (alignment & Qt::AlignRight)
            room.setRight(room.right() - label->indent());
        if (alignment & Qt::AlignTop)
            room.setTop(room.top() + label->indent());
        if (alignment & Qt::AlignBottom)
            room.setBottom(room.bottom() - label->indent());
    }
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        const QString plain = document.toPlainText();
        if (label->wordWrap())
            document.setTextWidth(room.width());
        const QSize need(qCeil(document.idealWidth()), qCeil(document.size().height()));
        if (!elided(plain) && !fits(need, room, alignment, unclippedRect(label)))
            cuts.push_back({describe(label), plain, sizes(need, room & unclippedRect(label))});
        return;
    }
    if (elided(text))
        return;
    checkInk(label, label->font(), text, int(alignment) | (label->wordWrap() ? Qt::TextWordWrap : 0), room, cuts, descent);
}

// A framed button's title keeps clear of its frame: letters that touch the line are hard to read.
inline constexpr int kFrameGap = 4;

inline void checkFramedTitle(const uikit::CustomButton *button, std::vector<CutText> &cuts)
{
    const QColor frame = button->isSelected ? button->selectedBorderColor : button->defaultBorderColor;
    const QLabel *title = button->titleLable();
    const QString text = title->text();
    // A title of block glyphs is a colour sample drawn as text, meant to fill its frame.
    const bool words = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    if (button->borderWidth <= 0 || frame.alpha() == 0 || !title->isVisible() || !words)
        return;
    const int flags = int(title->alignment()) | (title->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect ink = inkRect(title->font(), text, flags, title->geometry(), QRect());
    const int inset = qCeil(button->borderWidth) + kFrameGap;
    const QRect clear = button->rect().adjusted(inset, 0, -inset, 0);
    if (!ink.isEmpty() && (ink.left() < clear.left() || ink.right() > clear.right()))
        cuts.push_back({describe(button), text,
                        QStringLiteral("its letters take %1 px from x %2, %3 px inside a frame %4 px wide")
                            .arg(ink.width()).arg(ink.left()).arg(std::min(ink.left(), button->width() - 1 - ink.right()))
                            .arg(button->width())});
}

inline void checkButton(const QAbstractButton *button, std::vector<CutText> &cuts, bool descent)
{
    const QString text = button->text();
    if (const auto *custom = qobject_cast<const uikit::CustomButton *>(button)) {
        checkFramedTitle(custom, cuts);
        return; // its title is a label of its own, checked as one
    }
    if (text.trimmed().isEmpty() || elided(text))
        return;
    Qt::Alignment alignment = Qt::AlignCenter;
    if (const auto *rect = qobject_cast<const uikit::RectButton *>(button)) {
        // The button's cell places its title at the title's full size: it must lie inside.
        const QRectF title = rect->titleRect();
        const QRect visible = button->rect() & unclippedRect(button);
        if (!QRectF(visible).adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(title))
            cuts.push_back({describe(button), text, sizes(title.size().toSize(), visible)});
        return;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(button))
        element = QStyle::SE_CheckBoxContents, alignment = Qt::AlignLeft | Qt::AlignVCenter;
    else if (qobject_cast<const QRadioButton *>(button))
        element = QStyle::SE_RadioButtonContents, alignment = Qt::AlignLeft | Qt::AlignVCenter;
    else if (!qobject_cast<const QPushButton *>(button))
        return;
    QRect room = button->style()->subElementRect(element, &option, button);
    if (room.isEmpty())
        room = button->rect();
    // The icon goes first (a centred pair centres the text in what the icon leaves).
    if (!button->icon().isNull())
        room.setLeft(room.left() + button->iconSize().width() + 4);
    checkInk(button, button->font(), text, int(alignment) | Qt::TextShowMnemonic, room, cuts, descent);
}

// The interface's text fields draw their text themselves, wrapped at any character over as many
// lines as their height holds, and cut the last with an ellipsis as a last resort: the studio's
// own texts must not need it.
inline void checkTextField(const uikit::RectTextField *field, std::vector<CutText> &cuts, bool descent)
{
    if (field->isEditing())
        return;
    const QString text = field->text().isEmpty() ? field->placeholderText() : field->displayText();
    if (text.trimmed().isEmpty() || elided(text))
        return;
    const QRectF title = uikit::RectTextFieldCell::titleRectForBounds(uikit::RectTextFieldCell::baseTitleRect(*field),
                                                                      uikit::RectTextFieldCell::naturalHeight(*field));
    const QRectF room(title.left(), title.top(), title.width(), field->rect().bottom() + 1 - title.top());
    const double lineHeight = QFontMetricsF(field->font()).height();
    const int lines = std::max(1, static_cast<int>(std::floor(room.height() / lineHeight)));
    QTextLayout layout(text, field->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int needed = 0;
    // Each line's baseline lies at the field font's ascent in its slot; its letters reach down to
    // the descent of the fonts it uses (a fallback font's included).
    double lowest = room.top();
    const double ascent = QFontMetricsF(field->font()).ascent();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        if (needed < lines)
            lowest = std::max(lowest, room.top() + needed * lineHeight + ascent + line.descent());
        ++needed;
    }
    layout.endLayout();
    const QRect visible = unclippedRect(field);
    const QSize need(qCeil(needed > 1 ? room.width() : QFontMetricsF(field->font()).horizontalAdvance(text)),
                     qCeil(needed * lineHeight));
    if (needed > lines || !fits(need, room.toAlignedRect(), (field->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop, visible))
        cuts.push_back({describe(field), text, QStringLiteral("%1 lines, room for %2; ").arg(needed).arg(lines) + sizes(need, room.toRect())});
    else if (descent && lowest > std::min<double>(visible.bottom() + 1, room.bottom()) + kSlack)
        cuts.push_back({describe(field), text,
                        QStringLiteral("its descent reaches %1 px down, the field shows %2 px")
                            .arg(qCeil(lowest)).arg(std::min<int>(visible.bottom() + 1, qFloor(room.bottom())))});
}

inline void checkPlaceholder(const QLineEdit *edit, std::vector<CutText> &cuts, bool descent)
{
    const QString text = edit->placeholderText();
    if (!edit->text().isEmpty() || text.trimmed().isEmpty() || elided(text))
        return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    room = room.marginsRemoved(margins).adjusted(2, 0, -2, 0); // the line edit's own side margin
    checkInk(edit, edit->font(), text, int(edit->alignment()), room, cuts, descent);
}

// The rows a list shows, each against the cell its view gives it (less the icon and the style's
// text margins).
inline void checkRows(const QAbstractItemView *view, std::vector<CutText> &cuts)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const QRect shown = view->viewport()->rect();
    const int textMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QRect cell = view->visualRect(index);
            if (!cell.intersects(shown) || view->indexWidget(index))
                continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty() || elided(text))
                continue;
            QRect room = cell.adjusted(textMargin, 0, -textMargin, 0);
            if (!index.data(Qt::DecorationRole).isNull())
                room.setLeft(room.left() + view->iconSize().width() + 2 * textMargin);
            QFont font = view->font();
            if (const QVariant own = index.data(Qt::FontRole); own.canConvert<QFont>())
                font = own.value<QFont>();
            checkInk(QStringLiteral("%1 row %2").arg(describe(view)).arg(row), font, text, Qt::AlignLeft | Qt::AlignVCenter,
                     room, room, cuts, true);
        }
    }
}

// A toast draws its message itself: its bubble must lie inside the toast (which covers its host),
// and the message, wrapped as the toast wraps it, inside the bubble's text room.
inline void checkToast(const uikit::ToastView *toast, std::vector<CutText> &cuts)
{
    const QRectF text = toast->textRect();
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(toast->style().fontSize + 0.5)));
    const int wrap = text.width() + kSlack < toast->labelSize().width() ? int(Qt::TextWordWrap) : 0;
    QSizeF need = QFontMetricsF(font).boundingRect(QRectF(0, 0, text.width(), 1e6), Qt::AlignCenter | wrap, toast->message()).size();
    if (need.width() > text.width() + kSlack) // a word longer than the room wraps anywhere
        need = QFontMetricsF(font).boundingRect(QRectF(0, 0, text.width(), 1e6), Qt::AlignCenter | Qt::TextWrapAnywhere, toast->message()).size();
    const QRectF host = QRectF(toast->rect()).adjusted(-kSlack, -kSlack, kSlack, kSlack);
    if (!host.contains(toast->bubbleRect()) || need.width() > text.width() + kSlack || need.height() > text.height() + kSlack)
        cuts.push_back({describe(toast), toast->message(),
                        QStringLiteral("needs %1 x %2 px in a bubble of %3 x %4 px at %5,%6 in %7 x %8 px")
                            .arg(qCeil(need.width())).arg(qCeil(need.height()))
                            .arg(qRound(toast->bubbleRect().width())).arg(qRound(toast->bubbleRect().height()))
                            .arg(qRound(toast->bubbleRect().left())).arg(qRound(toast->bubbleRect().top()))
                            .arg(toast->width()).arg(toast->height())});
}


// Every cut text among the visible widgets of `window` (itself included), not of the windows
// that open over it. A text also counts as cut when its widget does not hold its lines down to
// the descent of the fonts they are drawn in (a descender cut there turns a "g" into an "a"),
// whether or not the letters of this text reach that far.
inline std::vector<CutText> cutTexts(QWidget *window)
{
    constexpr bool descent = true;
    std::vector<CutText> cuts;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0 || uikit::elidesText(widget))
            continue;
        if (widget->window() != window)
            continue; // a dialog's own window, checked as a window of its own
        if (pravelo::test::unclippedRect(widget).isEmpty())
            continue; // scrolled out of sight
        if (auto *toast = qobject_cast<uikit::ToastView *>(widget))
            pravelo::test::checkToast(toast, cuts);
        else if (auto *label = qobject_cast<QLabel *>(widget))
            pravelo::test::checkLabel(label, cuts, descent);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            pravelo::test::checkButton(button, cuts, descent);
        else if (auto *field = qobject_cast<uikit::RectTextField *>(widget))
            pravelo::test::checkTextField(field, cuts, descent);
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            pravelo::test::checkPlaceholder(edit, cuts, descent);
        else if (auto *list = qobject_cast<QListWidget *>(widget))
            pravelo::test::checkRows(list, cuts);
        else if (auto *table = qobject_cast<QTableWidget *>(widget))
            pravelo::test::checkRows(table, cuts);
    }
    return cuts;
}

} // namespace pravelo::test
