/*
 * Builds the text editor's column from top to bottom, each position worked out from the part above
 * it, and then ties its controls to the material's font settings. Construction only makes and
 * places widgets; viewDidLoad fetches the material and fills the panel, the swatch and the radio
 * pair from it. The handlers fetch the material again through tfMaterial and write into the
 * settings it holds, so the view keeps no second copy of the background state.
 */
#include "assist/TextFontViewController.h"

#include "assist/AssistControls.h"
#include "assist/FontSettingView.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectTextField.h"

#include <QScrollArea>
#include <QScrollBar>

namespace pravelo::assist {

namespace {
constexpr int kColumnHeight = 600;
constexpr int kPanelHeight = 350;
constexpr int kFontSide = kEditorSide;

// Gives the top of the section's line, not the row below it, so what is placed at the result
// overlaps the line.
int sectionHeader(QWidget *column, const char *key, int top)
{
    return editorSection(column, key, top).line->y();
}
} // namespace

TextFontViewController::TextFontViewController(QWidget *parent)
    : MaterialDetailViewController(output::QVStreamMaterialOverlay::kTextFont, parent),
      scrollView_(new QScrollArea(this)),
      contentView_(new QWidget())
{
    setObjectName(QStringLiteral("textFontEditor"));
    prepareEditorColumn(scrollView_, contentView_, kColumnHeight);

    const int firstLine = sectionHeader(contentView_, "matFont", 18);
    fontView_ = new FontSettingView(contentView_);
    // The panel is shown 350 high; its line lies on the panel's top edge.
    fontView_->setGeometry(0, firstLine, kWidth, kPanelHeight);
    // The panel starts on the same row as the section's line; behind its siblings it leaves the
    // line visible.
    fontView_->lower();

    // QRect::bottom() is the last row inside the panel, so the + 1 gives the first row below it:
    // firstLine + 350.
    const int secondLine = sectionHeader(contentView_, "matBackground", fontView_->geometry().bottom() + 1);
    auto *fill = plainLabel(QRect(kFontSide, secondLine + 1 + 18, 150, 17), contentView_, 14, QColor(Qt::gray));
    fill->setText(uikit::localized("matFill"));
    const int rowCentre = fill->geometry().center().y();
    const int right = kWidth - kFontSide;
    colorPick_ = framedButton(QRect(right - 56, rowCentre - 12 + 1, 56, 24), contentView_, true, 12);
    showSwatch(colorPick_, Qt::white);
    pureBgBtn_ = radioButton(uikit::localized("matBackgroundSolid"), contentView_);
    // The row is laid out from right to left, because the radio buttons' widths follow their
    // translated titles while the swatch is fixed at 56.
    pureBgBtn_->move(colorPick_->x() - 8 - pureBgBtn_->width(), rowCentre - pureBgBtn_->height() / 2 + 1);
    noneBgBtn_ = radioButton(uikit::localized("matFontAnimationNormal"), contentView_);
    noneBgBtn_->move(pureBgBtn_->x() - 30 - noneBgBtn_->width(), rowCentre - noneBgBtn_->height() / 2 + 1);
    lineView(QRect(kFontSide, fill->geometry().bottom() + 1 + 18, right - kFontSide, 1), contentView_, kEditorLineColor);
    scrollView_->setWidget(contentView_);

    connect(pureBgBtn_, &uikit::CustomButton::clicked, this, &TextFontViewController::chooseSolidBackground);
    connect(noneBgBtn_, &uikit::CustomButton::clicked, this, &TextFontViewController::chooseNoBackground);
    connect(colorPick_, &uikit::CustomButton::clicked, this, [this] {
        showBackgroundColorDialog(tfMaterial()->fontSettings(),
                                  [this](const QColor &color, double alpha) { chooseBackgroundColor(color, alpha); });
    });
}

output::QVStreamMaterialTextFont *TextFontViewController::tfMaterial()
{
    // The cast gives null when the material is of another class.
    return dynamic_cast<output::QVStreamMaterialTextFont *>(ensureMaterial().get());
}

void TextFontViewController::viewDidLoad()
{
    output::QVStreamMaterialTextFont *text = tfMaterial();
    if (!text)
        return; // never given anything but a text material
    FontSettingModel model;
    model.setupMaterial(text);
    fontView_->setupModel(model);
    const output::FontSettings &settings = text->fontSettings();
    showBackgroundSwatch(colorPick_, settings);
    // Only 1 means no background; any other value counts as solid. The chosen method also writes
    // the type back, so a stored 2 would become 0 on loading, while 0 and 1 stay as they are.
    if (settings.bgType == 1)
        chooseNoBackground();
    else
        chooseSolidBackground();
    scrollView_->verticalScrollBar()->setValue(0);
}

void TextFontViewController::chooseSolidBackground()
{
    // The radio pair is switched even when there is no text material to store the choice in.
    selectRadio(pureBgBtn_, noneBgBtn_);
    if (output::QVStreamMaterialTextFont *text = tfMaterial())
        text->fontSettings().bgType = 0;
}

void TextFontViewController::chooseNoBackground()
{
    selectRadio(noneBgBtn_, pureBgBtn_);
    if (output::QVStreamMaterialTextFont *text = tfMaterial())
        text->fontSettings().bgType = 1;
}

void TextFontViewController::chooseBackgroundColor(const QColor &color, double alpha)
{
    // Only the swatch and the settings are handed on, so the radio pair keeps its state when a
    // colour is picked.
    if (output::QVStreamMaterialTextFont *text = tfMaterial())
        applyBackgroundColor(colorPick_, text->fontSettings(), color, alpha);
}

} // namespace pravelo::assist
