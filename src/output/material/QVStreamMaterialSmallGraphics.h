#pragma once
// A small graphic (type 0): text on a background colour or picture, drawn by its view and handed
// over with displayImage. Its background picture is a file in the data folder named after its id.

#include "output/material/FontSettingModelProtocol.h"
#include "output/material/MaterialBackgroundFile.h"
#include "output/material/QVStreamMaterialOverlay.h"

namespace pravelo::output {

class QVStreamMaterialSmallGraphics : public QVStreamMaterialOverlay, public FontSettingModelProtocol {
public:
    explicit QVStreamMaterialSmallGraphics(std::uint64_t type = kSmallGraphics) : QVStreamMaterialOverlay(type) {}

    FontSettings &fontSettings() override { return font_; }
    const FontSettings &fontSettings() const override { return font_; }
    // The picture in the file bgImageName names, read anew on every call; null without a name or file.
    QImage bgImage() const override { return background_.image(); }
    // The picture the editor is about to save under bgImageName.
    void setBgImage(const QImage &image) override { background_.setPending(image); }

    // Names the background file after the current id (uid 0 before the service gave one).
    void setBgImageNameByUid() { background_.nameByUid(uid()); }
    const QString &bgImageName() const { return background_.name(); }
    void setBgImageName(const QString &name) { background_.setName(name); }
    // The same file for code that serves both graphic kinds (the picture editors).
    MaterialBackgroundFile &backgroundFile() { return background_; }

    // Plain settings of the editor (main thread).
    QImage pickedImage;
    QString bgColorHexNew = QStringLiteral("ffffff");
    double bgColorAlphaNew = 1.0;
    QString fontColorHexNew = QStringLiteral("ffffff");
    double fontColorAlphaNew = 1.0;

private:
    FontSettings font_;
    MaterialBackgroundFile background_{MaterialBackgroundFile::kSmallGraphicsPattern};
};

} // namespace pravelo::output
