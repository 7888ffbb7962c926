/*
 * Builds the small styled parts the connect screens are put together from: fonts, colours, labels,
 * button titles, a gradient brush and a scrolling list. Colours go in by taking a copy of the
 * widget's palette, changing one role and setting it back, so the other roles stay as they were.
 */
#include "connection/ConnectionLooks.h"

#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>

#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

namespace pravelo::connection {

using namespace pravelo::uikit;

QColor greyOf(int level) { return QColor(level, level, level); }

QFont systemFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

RectTextField *displayLabel(QWidget *parent, int fontSize, const QColor &color, const QString &text)
{
    auto *label = new RectTextField({}, parent);
    label->setReadOnly(true);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFont(systemFont(fontSize));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    label->setText(text);
    return label;
}

void setButtonTitle(RectButton *button, const QString &title, int fontSize, const QColor &color)
{
    button->setFont(systemFont(fontSize));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    button->setText(title);
}

QBrush primaryButtonPattern(const QSizeF &size)
{
    return QBrush(gradientImage(
        {colorFromHexString(MacroColor::buttonGradientStart), colorFromHexString(MacroColor::buttonGradientEnd)},
        size, 270));
}

QVBoxLayout *makeRowsTable(QWidget *parent, const QRect &frame, const QColor &background, QScrollArea **area)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setGeometry(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, background);
    // Made without a parent: setWidget() below hands the holder to the scroll area, which then
    // deletes it.
    auto *holder = new QWidget();
    holder->setAutoFillBackground(true);
    holder->setPalette(palette);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch takes the spare height, so a short list stays at the top. A row must be inserted
    // before it: with two rows present, index 2 is the place.
    layout->addStretch(1);
    scroll->setWidget(holder);
    // The viewport gets the same colour as the holder, so no other shade shows wherever the holder
    // leaves it uncovered.
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(palette);
    // A caller that only needs the layout may pass null.
    if (area)
        *area = scroll;
    return layout;
}

} // namespace pravelo::connection
