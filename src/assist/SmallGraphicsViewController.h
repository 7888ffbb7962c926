#pragma once
// The editor of a small graphic: its background, a solid colour (with its opacity) or a picture
// in a 140-high well, and its text in the font panel, in a scrolling column of 560 x 700. The
// font section sits below the well in the picture state and moves up to the line above it in
// the colour state. Every choice goes into the material at once; the picture's way to its file is
// the base's. A picture picked in the colour state is still written on confirm; the material
// keeps bgType 0.
//
// Threads: GUI thread only.

#include "assist/AssistControls.h"
#include "assist/GraphicMaterialEditor.h"

class QScrollArea;

namespace pravelo::output {
class QVStreamMaterialSmallGraphics;
}

namespace pravelo::uikit {
class CustomButton;
}

namespace pravelo::assist {

class FontSettingView;

class SmallGraphicsViewController : public GraphicMaterialEditor {
    Q_OBJECT
public:
    static constexpr int kColumnHeight = 700;
    static constexpr int kWellHeight = 140;

    explicit SmallGraphicsViewController(QWidget *parent = nullptr);

    // setupData: the material (made when there is none) in the font panel, the well, the swatch
    // and the background state.
    void viewDidLoad() override;

    // The user's background choices.
    void chooseSolidBackground();
    void choosePictureBackground();
    void chooseBackgroundColor(const QColor &color, double alpha);

    // The edited material (made of type 0 on first use).
    output::QVStreamMaterialSmallGraphics *sgMaterial();
    FontSettingView *fontView() const { return fontView_; }
    uikit::CustomButton *pureBgBtn() const { return pureBgBtn_; }
    uikit::CustomButton *imageBgBtn() const { return imageBgBtn_; }
    uikit::CustomButton *colorPick() const { return colorPick_; }
    QWidget *fontTitle() const { return fontSection_.title; }
    QScrollArea *scrollView() const { return scrollView_; }

private:
    // The font title 16 below the well (picture state) or below line 2 (colour state), line 3
    // and the panel after it, down to the column's bottom.
    void placeFontSection(bool belowWell);

    QScrollArea *scrollView_;
    QWidget *contentView_;
    QWidget *line2_ = nullptr;
    uikit::CustomButton *pureBgBtn_ = nullptr;
    uikit::CustomButton *imageBgBtn_ = nullptr;
    uikit::CustomButton *colorPick_ = nullptr;
    EditorSection fontSection_;
    FontSettingView *fontView_ = nullptr;
};

} // namespace pravelo::assist
