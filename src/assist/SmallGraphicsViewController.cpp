/*
 * Edits a small graphic's background, a solid colour or a picture, and its font settings in one
 * scrolling column. The constructor lays the column out; viewDidLoad then loads the material's
 * settings and applies the stored background type. Both choices go through one function each,
 * which sets the radio buttons, shows or hides the picture well, moves the font section and writes
 * bgType. Access to the material goes through sgMaterial, which makes it when needed.
 */
#include "assist/SmallGraphicsViewController.h"

#include "assist/FontSettingView.h"
#include "assist/ImagePickView.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/RectTextField.h"

#include <QScrollArea>
#include <QScrollBar>

namespace pravelo::assist {

namespace {
constexpr int kGraphicsGap = 16;
constexpr int kRowGap = 18;
} // namespace

SmallGraphicsViewController::SmallGraphicsViewController(QWidget *parent)
    : GraphicMaterialEditor(output::QVStreamMaterialOverlay::kSmallGraphics, parent),
      scrollView_(new QScrollArea(this)),
      contentView_(new QWidget())
{
    setObjectName(QStringLiteral("smallGraphicsEditor"));
    prepareEditorColumn(scrollView_, contentView_, kColumnHeight);

    const EditorSection background = editorSection(contentView_, "matBackground", 18);
    const int line1 = background.line->y();
    auto *fill = plainLabel(QRect(kEditorSide, line1 + 1 + kRowGap, 150, 17), contentView_, 14, QColor(Qt::gray));
    fill->setText(uikit::localized("matFill"));
    const int rowCentre = fill->geometry().center().y();
    const int right = kWidth - kEditorSide;
    // The row is laid out from the right edge leftwards, because the radio buttons' widths depend
    // on their translated titles: picture option, 30 gap, 56 wide swatch, 8 gap, solid option.
    imageBgBtn_ = radioButton(uikit::localized("matBackgroundImage"), contentView_);
    imageBgBtn_->move(right - imageBgBtn_->width(), rowCentre - imageBgBtn_->height() / 2 + 1);
    colorPick_ = framedButton(QRect(imageBgBtn_->x() - 30 - 56, rowCentre - 12 + 1, 56, 24), contentView_, true, 12);
    showSwatch(colorPick_, Qt::white);
    pureBgBtn_ = radioButton(uikit::localized("matBackgroundSolid"), contentView_);
    pureBgBtn_->move(colorPick_->x() - 8 - pureBgBtn_->width(), rowCentre - pureBgBtn_->height() / 2 + 1);
    line2_ = lineView(QRect(kEditorSide, fill->geometry().bottom() + 1 + kRowGap, right - kEditorSide, 1), contentView_,
                      kEditorLineColor);

    // Moved into the column so that it scrolls with it. Qt hides a widget when its parent changes,
    // so it appears only once choosePictureBackground shows it.
    imgPickView_->setParent(contentView_);
    imgPickView_->setGeometry(kEditorSide, line2_->y() + 1 + kGraphicsGap, right - kEditorSide + 1, kWellHeight);
    imgPickView_->setScalesToFit(false);

    fontSection_ = editorSection(contentView_, "matFont", 0);
    fontView_ = new FontSettingView(contentView_);
    // The panel starts on the same pixel row as the section's line, so it is put beneath its
    // siblings to keep the line visible.
    fontView_->lower();
    placeFontSection(false);
    // Hands the column, created without a parent, to the scroll area, which owns it from here on.
    scrollView_->setWidget(contentView_);

    connect(pureBgBtn_, &uikit::CustomButton::clicked, this, &SmallGraphicsViewController::chooseSolidBackground);
    connect(imageBgBtn_, &uikit::CustomButton::clicked, this, &SmallGraphicsViewController::choosePictureBackground);
    // Both the click and the later colour callback ask for the material anew, so no pointer to it
    // is kept while the dialog is open.
    connect(colorPick_, &uikit::CustomButton::clicked, this, [this] {
        if (output::QVStreamMaterialSmallGraphics *graphic = sgMaterial())
            showBackgroundColorDialog(graphic->fontSettings(),
                                      [this](const QColor &color, double alpha) { chooseBackgroundColor(color, alpha); });
    });
}

output::QVStreamMaterialSmallGraphics *SmallGraphicsViewController::sgMaterial()
{
    backgroundFile(); // makes the material and listens to it
    return dynamic_cast<output::QVStreamMaterialSmallGraphics *>(material.get());
}

void SmallGraphicsViewController::viewDidLoad()
{
    output::QVStreamMaterialSmallGraphics *graphic = sgMaterial();
    if (!graphic)
        return; // never given anything but a small graphic
    FontSettingModel model;
    model.setupMaterial(graphic);
    fontView_->setupModel(model);
    showStoredPicture();
    showBackgroundSwatch(colorPick_, graphic->fontSettings());
    // The chosen function writes the type back: 1 stays 1, and any other stored value is shown as
    // solid and becomes 0.
    if (graphic->fontSettings().bgType == 1)
        choosePictureBackground();
    else
        chooseSolidBackground();
    scrollView_->verticalScrollBar()->setValue(0);
}

void SmallGraphicsViewController::placeFontSection(bool belowWell)
{
    // QRect's bottom is its last row, so 1 is added to get the first free one: a line at y 100, 1
    // high, puts the section at 100 + 1 + 16 = 117.
    const int top = (belowWell ? imgPickView_->geometry().bottom() : line2_->y()) + 1 + kGraphicsGap;
    moveEditorSection(fontSection_, top);
    const int panelTop = fontSection_.line->y();
    // The panel takes what is left of the fixed column height, so it gets shorter when the well
    // pushes it down and the column itself does not grow.
    fontView_->setGeometry(0, panelTop, kWidth, kColumnHeight - panelTop);
}

// Only hides the well; the picture is not touched here, so switching back can show it again.
void SmallGraphicsViewController::chooseSolidBackground()
{
    selectRadio(pureBgBtn_, imageBgBtn_);
    imgPickView_->hide();
    placeFontSection(false);
    if (output::QVStreamMaterialSmallGraphics *graphic = sgMaterial())
        graphic->fontSettings().bgType = 0;
}

void SmallGraphicsViewController::choosePictureBackground()
{
    selectRadio(imageBgBtn_, pureBgBtn_);
    imgPickView_->show();
    placeFontSection(true);
    if (output::QVStreamMaterialSmallGraphics *graphic = sgMaterial())
        graphic->fontSettings().bgType = 1;
}

void SmallGraphicsViewController::chooseBackgroundColor(const QColor &color, double alpha)
{
    if (output::QVStreamMaterialSmallGraphics *graphic = sgMaterial())
        applyBackgroundColor(colorPick_, graphic->fontSettings(), color, alpha);
}

} // namespace pravelo::assist
