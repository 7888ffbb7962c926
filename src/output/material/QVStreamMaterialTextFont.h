#pragma once
// A text over the output (type 1): its view draws the text with these settings and hands the
// picture over with displayImage. It has no background picture.

#include "output/material/FontSettingModelProtocol.h"
#include "output/material/QVStreamMaterialOverlay.h"

namespace pravelo::output {

class QVStreamMaterialTextFont : public QVStreamMaterialOverlay, public FontSettingModelProtocol {
public:
    explicit QVStreamMaterialTextFont(std::uint64_t type = kTextFont) : QVStreamMaterialOverlay(type) {}

    FontSettings &fontSettings() override { return font_; }
    const FontSettings &fontSettings() const override { return font_; }
    // A text has no background picture: null, and a picture given is not kept.
    QImage bgImage() const override { return {}; }
    void setBgImage(const QImage &) override {}

private:
    FontSettings font_;
};

} // namespace pravelo::output
