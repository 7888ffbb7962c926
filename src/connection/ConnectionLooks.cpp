#include "connection/ConnectionLooks.h"

#include <QImage>

#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

namespace pravelo::connection {

using namespace pravelo::uikit;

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

QBrush primaryButtonPattern()
{
    static const QImage pattern = gradientImage(
        {colorFromHexString(MacroColor::buttonGradientStart), colorFromHexString(MacroColor::buttonGradientEnd)},
        QSizeF(292, 48), 270);
    return QBrush(pattern);
}

} // namespace pravelo::connection
