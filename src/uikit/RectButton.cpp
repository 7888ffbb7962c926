/*
 * Paints a checkable push button whose icon, title, backgrounds, bottom line and border are all
 * drawn here instead of by the platform style. The cell computes where icon and title go from
 * sizes alone, and both drawing and the button's imageRect() and titleRect() use that same
 * arithmetic. Each paint first calls updateBackground(), which picks the background and line
 * colour from the pressed and checked state and remembers the background for the next paint.
 */
#include "uikit/RectButton.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

#include "uikit/ViewExtensions.h"

namespace pravelo::uikit {

namespace {

// Two colours compare equal when both are unset or both are the same colour.
bool sameColor(const std::optional<QColor> &a, const std::optional<QColor> &b)
{
    if (!a || !b)
        return !a && !b;
    // Compares the 8-bit channel values, alpha included, so the same colour given in another
    // colour model still counts as equal.
    return a->rgba() == b->rgba();
}

} // namespace

BaseButton::BaseButton(const QRect &frame, QWidget *parent)
    : QPushButton(parent)
{
    setGeometry(frame);
    setFlat(true);
    // The checked state serves as the selected state that updateBackground() reads.
    setCheckable(true);
    setAutoDefault(false);
    // Clicking the button leaves the keyboard focus where it was, for example in a text field.
    setFocusPolicy(Qt::NoFocus);
}

void BaseButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The default handler would treat this as a press and the release after it as another click,
    // toggling the checked state back.
    event->accept(); // the second click of a double click is not another press
}

// ------------------------------------------------------------------------------------------ cell

QRectF RectButtonCell::baseImageRect(const QRectF &bounds, const QSizeF &image, const QSizeF &title) const
{
    // The gap counts only between two things that are both there.
    const double gap = (image.isEmpty() || title.isEmpty()) ? 0 : imageTitleGap;
    if (imageAbove) {
        const double stack = image.height() + gap + title.height();
        return {bounds.x() + (bounds.width() - image.width()) / 2, bounds.y() + (bounds.height() - stack) / 2,
                image.width(), image.height()};
    }
    // Icon and title are centred as one group: in bounds 100 wide, a 20 wide icon, a gap of 4 and
    // a 46 wide title make 70, so the icon starts at 15 and the title at 39.
    const double total = image.width() + gap + title.width();
    const double x = bounds.x() + (bounds.width() - total) / 2;
    return {x, bounds.y() + (bounds.height() - image.height()) / 2, image.width(), image.height()};
}

QRectF RectButtonCell::baseTitleRect(const QRectF &bounds, const QSizeF &image, const QSizeF &title) const
{
    const QRectF imageRect = baseImageRect(bounds, image, title);
    const double gap = (image.isEmpty() || title.isEmpty()) ? 0 : imageTitleGap;
    if (imageAbove)
        return {bounds.x() + (bounds.width() - title.width()) / 2, imageRect.bottom() + gap, title.width(),
                title.height()};
    // QRectF::right() is x plus width, so unlike with QRect no 1 is added.
    return {imageRect.right() + gap, bounds.y() + (bounds.height() - title.height()) / 2, title.width(),
            title.height()};
}

QRectF RectButtonCell::imageRectForBounds(const QRectF &bounds, const QSizeF &image, const QSizeF &title) const
{
    // The padding is a plain offset applied after centring, and a negative one moves left or up.
    // The title is placed from the unshifted icon rectangle, so moving the icon does not move the
    // title.
    return baseImageRect(bounds, image, title).translated(horizontalImagePadding, verticalImagePadding);
}

QRectF RectButtonCell::titleRectForBounds(const QRectF &bounds, const QSizeF &image, const QSizeF &title) const
{
    return baseTitleRect(bounds, image, title).translated(horizontalTitlePadding, verticalTitlePadding);
}

void RectButtonCell::draw(QPainter &painter, const QRectF &bounds, const QIcon &icon, const QSize &iconSize,
                          const QString &title, const QColor &titleColor) const
{
    const QSizeF image = icon.isNull() ? QSizeF() : QSizeF(iconSize);
    // The title is measured in the painter's font, so the caller has to set that font before
    // drawing.
    const QSizeF text = title.isEmpty() ? QSizeF() : QFontMetricsF(painter.font()).size(Qt::TextSingleLine, title);
    if (!image.isEmpty())
        icon.paint(&painter, imageRectForBounds(bounds, image, text).toRect());
    if (!title.isEmpty()) {
        painter.setPen(titleColor);
        painter.drawText(titleRectForBounds(bounds, image, text), Qt::AlignCenter | Qt::TextSingleLine, title);
    }
}

// ---------------------------------------------------------------------------------------- button

RectButton::RectButton(const QRect &frame, QWidget *parent)
    : BaseButton(frame, parent)
{
}

void RectButton::setHorizontalImagePadding(double value)
{
    // The cell is plain data and cannot ask for a repaint, so every setter here does it.
    cell_.horizontalImagePadding = value;
    update();
}

void RectButton::setVerticalImagePadding(double value)
{
    cell_.verticalImagePadding = value;
    update();
}

void RectButton::setHorizontalTitlePadding(double value)
{
    cell_.horizontalTitlePadding = value;
    update();
}

void RectButton::setVerticalTitlePadding(double value)
{
    cell_.verticalTitlePadding = value;
    update();
}

void RectButton::setImageAbove(bool above)
{
    cell_.imageAbove = above;
    update();
}

QSizeF RectButton::imageSize() const
{
    // Follows the same rule as RectButtonCell::draw(), so that imageRect() and titleRect() report
    // where things are really painted.
    return icon().isNull() ? QSizeF() : QSizeF(iconSize());
}

QSizeF RectButton::titleSize() const
{
    return text().isEmpty() ? QSizeF() : QFontMetricsF(font()).size(Qt::TextSingleLine, text());
}

QRectF RectButton::imageRect() const
{
    return cell_.imageRectForBounds(QRectF(rect()), imageSize(), titleSize());
}

QRectF RectButton::titleRect() const
{
    return cell_.titleRectForBounds(QRectF(rect()), imageSize(), titleSize());
}

// Changes background_ as well as returning the line colour, so it may run only once per paint.
// Take normal A and selected B on an unchecked button: the first paint while pressed turns A into
// B and returns no line, a second one turns B back into A with the selected line. Once released,
// the checked state decides again.
std::optional<QColor> RectButton::updateBackground()
{
    if (isDown()) {
        // While pressed each draw flips between the two backgrounds, so a press on a button that
        // shows its normal colour shows the selected one.
        if (!sameColor(background_, normalBackgroundColor)) {
            if (normalBackgroundColor)
                background_ = normalBackgroundColor;
        } else if (selectedBackgroundColor) {
            background_ = selectedBackgroundColor;
        }
        if (sameColor(background_, normalBackgroundColor))
            return lineSelectedBackgroundColor;
        return std::nullopt;
    }
    const bool on = isChecked();
    const std::optional<QColor> &wanted = on ? selectedBackgroundColor : normalBackgroundColor;
    // An unset colour keeps the last background, so a button with only a normal colour does not
    // lose it when checked.
    if (wanted)
        background_ = wanted;
    return on ? lineSelectedBackgroundColor : lineNormalBackgroundColor;
}

void RectButton::paintEvent(QPaintEvent *)
{
    const std::optional<QColor> lineColor = updateBackground();
    QPainter painter(this);
    const QRectF bounds(rect());
    // The order is back to front: layer, state background, line, icon and title, and the border
    // last so that nothing covers it.
    paintRoundedBox(painter, bounds, layerBackground, Qt::transparent, layerCornerRadius);
    if (background_ && layerCornerRadius > 0)
        paintRoundedBox(painter, bounds, *background_, Qt::transparent, layerCornerRadius);
    else if (background_)
        painter.fillRect(rect(), *background_);
    if (isHasLine && lineColor) {
        painter.setPen(QPen(*lineColor, lineWidth, Qt::SolidLine, Qt::FlatCap));
        // The pen is centred on y: at height 40 and width 2 the line covers 37 to 39. The flat
        // caps end it exactly at the sides.
        const double y = height() - lineWidth;
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
    painter.setFont(font());
    cell_.draw(painter, bounds, icon(), iconSize(), text(), palette().color(QPalette::ButtonText));
    paintRoundedBox(painter, bounds, Qt::NoBrush, layerBorderColor, layerCornerRadius, layerBorderWidth);
}

} // namespace pravelo::uikit
