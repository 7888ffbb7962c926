#pragma once
// Overlay pictures the benchmarks draw onto the output.

#include <QFont>
#include <QImage>
#include <QPainter>

namespace pravelo::bench {

// White words on a transparent ground, as a text material draws them.
inline QImage textPicture()
{
    QImage text(480, 80, QImage::Format_ARGB32);
    text.fill(Qt::transparent);
    QPainter painter(&text);
    QFont font;
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("LIVE FROM HALL B"));
    painter.end();
    return text;
}

} // namespace pravelo::bench
