#pragma once
// The editor of a text material: the font panel (text, font, size, colour, case, styles,
// alignment, outline) and the text's background, none or a solid colour with its opacity, in a
// scrolling column of 560 x 600 in the 560 x 568 page. Every change goes into the material at
// once; the material page decides on confirm or cancel.
//
// Threads: GUI thread only.

#include "assist/MaterialDetailViewController.h"

class QScrollArea;

namespace pravelo::output {
class QVStreamMaterialTextFont;
}

namespace pravelo::uikit {
class CustomButton;
}

namespace pravelo::assist {

class FontSettingView;

class TextFontViewController : public MaterialDetailViewController {
    Q_OBJECT
public:
    explicit TextFontViewController(QWidget *parent = nullptr);

    // setupData: the material (made when there is none) shown in the panel and the background.
    void viewDidLoad() override;

    // The user's background choices.
    void chooseSolidBackground();
    void chooseNoBackground();
    void chooseBackgroundColor(const QColor &color, double alpha);

    // The edited material (made of type 1 on first use).
    output::QVStreamMaterialTextFont *tfMaterial();
    FontSettingView *fontView() const { return fontView_; }
    uikit::CustomButton *pureBgBtn() const { return pureBgBtn_; }
    uikit::CustomButton *noneBgBtn() const { return noneBgBtn_; }
    uikit::CustomButton *colorPick() const { return colorPick_; }
    QScrollArea *scrollView() const { return scrollView_; }

private:
    QScrollArea *scrollView_;
    QWidget *contentView_;
    uikit::CustomButton *pureBgBtn_;
    uikit::CustomButton *noneBgBtn_;
    uikit::CustomButton *colorPick_;
    FontSettingView *fontView_;
};

} // namespace pravelo::assist
