/*
 * Sets up the full-frame picture editor: a titled section with the base's picture well under it,
 * sized to 16:9 and scaling its picture to fit, which shows the stored picture once the view has
 * loaded.
 */
#include "assist/FullFrameGraphicsViewController.h"

#include "assist/AssistControls.h"
#include "assist/ImagePickView.h"
#include "output/material/QVStreamMaterialFullFrameGraphics.h"

namespace pravelo::assist {

FullFrameGraphicsViewController::FullFrameGraphicsViewController(QWidget *parent)
    : GraphicMaterialEditor(output::QVStreamMaterialOverlay::kFullFrameGraphics, parent)
{
    setObjectName(QStringLiteral("fullFrameGraphicsEditor"));
    const EditorSection section = editorSection(this, "matBackground", 18);
    // 16:9 across the line's width: 495 x 278.4375 points.
    const int wellWidth = kWidth - 2 * kEditorSide + 1;
    imgPickView_->setGeometry(kEditorSide, section.line->y() + 1 + 16, wellWidth, qRound(wellWidth * 0.5625));
    imgPickView_->setScalesToFit(true);
}

output::QVStreamMaterialFullFrameGraphics *FullFrameGraphicsViewController::fullMaterial()
{
    backgroundFile(); // makes the material and listens to it
    // Null when the edited material is of another class. The call above must stay first, as
    // material may still be empty before it.
    return dynamic_cast<output::QVStreamMaterialFullFrameGraphics *>(material.get());
}

void FullFrameGraphicsViewController::viewDidLoad() { showStoredPicture(); }

} // namespace pravelo::assist
