#pragma once
// A slideshow (type 3): its view shows the current slide with displayImage; the timing of the
// slides belongs to the view. Plain settings of the editor (main thread).

#include "output/material/QVStreamMaterialOverlay.h"

#include <QList>
#include <QUrl>

namespace pravelo::output {

class QVStreamMaterialSlideshow : public QVStreamMaterialOverlay {
public:
    explicit QVStreamMaterialSlideshow(std::uint64_t type = kSlideshow) : QVStreamMaterialOverlay(type) {}

    bool isAuto = false;     // slides advance by themselves
    bool isSequence = false; // in order, else at random
    int32_t imageIntervalSeconds = 0;
    QList<QUrl> imageURLs;     // the slides (file URLs)
    QList<QUrl> tempImageURLs; // the slides being edited
};

} // namespace pravelo::output
