#pragma once
// A widget drawn as it paints itself, over a plain ground of the test's choosing (so that "no
// background" shows as that ground), without the window background Qt would add.

#include <QImage>
#include <QWidget>

namespace pravelo::test {

inline QImage drawnOver(QWidget &view, const QColor &ground)
{
    QImage picture(view.size(), QImage::Format_ARGB32);
    picture.fill(ground);
    view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace pravelo::test
