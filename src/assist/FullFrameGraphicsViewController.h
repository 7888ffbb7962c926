#pragma once
// The editor of a full-frame graphic: one picture over the whole output, chosen in a 16:9 well
// (495 x 278 under the "matBackground" title). The picture's way to its file is the base's.
//
// Threads: GUI thread only.

#include "assist/GraphicMaterialEditor.h"

namespace pravelo::output {
class QVStreamMaterialFullFrameGraphics;
}

namespace pravelo::assist {

class FullFrameGraphicsViewController : public GraphicMaterialEditor {
    Q_OBJECT
public:
    explicit FullFrameGraphicsViewController(QWidget *parent = nullptr);

    // The well shows the material's stored picture (the material made when there is none).
    void viewDidLoad() override;

    // The edited material (made of type 2 on first use).
    output::QVStreamMaterialFullFrameGraphics *fullMaterial();
};

} // namespace pravelo::assist
