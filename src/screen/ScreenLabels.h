#pragma once
// The white label of the screen's views at a given pixel size.

#include "uikit/ViewExtensions.h"

#include <QLabel>

namespace pravelo::screen {

inline QLabel *whiteLabelOfSize(QWidget *parent, int pixelSize)
{
    QLabel *label = uikit::whiteLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

} // namespace pravelo::screen
