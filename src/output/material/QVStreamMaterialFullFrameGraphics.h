#pragma once
// A full-frame graphic (type 2): one background picture, drawn by its view and handed over with
// displayImage. The picture is a file in the data folder named after its id.

#include "output/material/MaterialBackgroundFile.h"
#include "output/material/QVStreamMaterialOverlay.h"

namespace pravelo::output {

class QVStreamMaterialFullFrameGraphics : public QVStreamMaterialOverlay {
public:
    explicit QVStreamMaterialFullFrameGraphics(std::uint64_t type = kFullFrameGraphics)
        : QVStreamMaterialOverlay(type)
    {
    }

    // The picture in the file bgImageName names, read anew on every call; null without a name or file.
    QImage bgImage() const { return background_.image(); }
    // The picture the editor is about to save under bgImageName.
    void setBgImage(const QImage &image) { background_.setPending(image); }

    // Names the background file after the current id (uid 0 before the service gave one).
    void setBgImageNameByUid() { background_.nameByUid(uid()); }
    const QString &bgImageName() const { return background_.name(); }
    void setBgImageName(const QString &name) { background_.setName(name); }
    // The same file for code that serves both graphic kinds (the picture editors).
    MaterialBackgroundFile &backgroundFile() { return background_; }

private:
    MaterialBackgroundFile background_{MaterialBackgroundFile::kFullFramePattern};
};

} // namespace pravelo::output
