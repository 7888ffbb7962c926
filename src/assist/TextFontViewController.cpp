#include "assist/TextFontViewController.h"

#include "assist/AssistControls.h"
#include "assist/FontSettingView.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "uikit/AlertView.h"
#include "uikit/ColorPickerView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectTextField.h"

#include <QScrollArea>
#include <QScrollBar>

namespace pravelo::assist {

namespace {
constexpr double kSide = 32.5;
constexpr int kColumnHeight = 600;
constexpr int kPanelHeight = 350;
const QColor kLineColor(49, 68, 106);

// A section title and the line 18 below it; the line's top.
int sectionHeader(QWidget *column, const char *key, int top)
{
    auto *title = plainLabel(QRect(qRound(kSide), top, 300, 19), column, 16, Qt::white);
    title->setText(uikit::localized(key));
    const int lineTop = top + 19 + 18;
    lineView(QRect(qRound(kSide), lineTop, FontSettingView::kWidth - 2 * qRound(kSide), 1), column, kLineColor);
    return lineTop;
}
} // namespace

TextFontViewController::TextFontViewController(QWidget *parent)
    : MaterialDetailViewController(output::QVStreamMaterialOverlay::kTextFont, parent),
      scrollView_(new QScrollArea(this)),
      contentView_(new QWidget())
{
    setObjectName(QStringLiteral("textFontEditor"));
    scrollView_->setGeometry(rect());
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setPalette(palette());
    contentView_->resize(kWidth, kColumnHeight);
    contentView_->setPalette(palette());
    contentView_->setAutoFillBackground(true);

    const int firstLine = sectionHeader(contentView_, "matFont", 18);
    fontView_ = new FontSettingView(contentView_);
    // The panel is shown 350 high; its line lies on the panel's top edge.
    fontView_->setGeometry(0, firstLine, kWidth, kPanelHeight);
    fontView_->lower();

    const int secondLine = sectionHeader(contentView_, "matBackground", fontView_->geometry().bottom() + 1);
    auto *fill = plainLabel(QRect(qRound(kSide), secondLine + 1 + 18, 150, 17), contentView_, 14, QColor(Qt::gray));
    fill->setText(uikit::localized("matFill"));
    const int rowCentre = fill->geometry().center().y();
    const int right = kWidth - qRound(kSide);
    colorPick_ = framedButton(QRect(right - 56, rowCentre - 12 + 1, 56, 24), contentView_, true, 12);
    showBackgroundSwatch(Qt::white);
    pureBgBtn_ = radioButton(uikit::localized("matBackgroundSolid"), contentView_);
    pureBgBtn_->move(colorPick_->x() - 8 - pureBgBtn_->width(), rowCentre - pureBgBtn_->height() / 2 + 1);
    noneBgBtn_ = radioButton(uikit::localized("matFontAnimationNormal"), contentView_);
    noneBgBtn_->move(pureBgBtn_->x() - 30 - noneBgBtn_->width(), rowCentre - noneBgBtn_->height() / 2 + 1);
    lineView(QRect(qRound(kSide), fill->geometry().bottom() + 1 + 18, right - qRound(kSide), 1), contentView_, kLineColor);
    scrollView_->setWidget(contentView_);

    connect(pureBgBtn_, &uikit::CustomButton::clicked, this, &TextFontViewController::chooseSolidBackground);
    connect(noneBgBtn_, &uikit::CustomButton::clicked, this, &TextFontViewController::chooseNoBackground);
    connect(colorPick_, &uikit::CustomButton::clicked, this, [this] {
        const output::FontSettings &settings = tfMaterial()->fontSettings();
        auto *picker = new uikit::ColorPickerView();
        picker->choseColor = uikit::colorFromHexString(settings.bgColorHex, 1.0);
        picker->alpha = settings.bgColorAlpha;
        picker->updateRGBFields();
        picker->updateHSBPicker();
        picker->updateAlphaField();
        picker->colorChosen = [this](const QColor &color, double alpha) { chooseBackgroundColor(color, alpha); };
        auto *sheet = new uikit::AlertView();
        sheet->show(QString(), QString(), picker, uikit::AlertViewTitleType::closeButtonTitle,
                    uikit::AlertViewButtonType::noButton);
    });
}

output::QVStreamMaterialTextFont *TextFontViewController::tfMaterial()
{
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
    showBackgroundSwatch(uikit::colorFromHexString(settings.bgColorHex, settings.bgColorAlpha));
    if (settings.bgType == 1)
        chooseNoBackground();
    else
        chooseSolidBackground();
    scrollView_->verticalScrollBar()->setValue(0);
}

void TextFontViewController::chooseSolidBackground()
{
    pureBgBtn_->isSelected = true;
    noneBgBtn_->isSelected = false;
    pureBgBtn_->refreshAppearance();
    noneBgBtn_->refreshAppearance();
    if (output::QVStreamMaterialTextFont *text = tfMaterial())
        text->fontSettings().bgType = 0;
}

void TextFontViewController::chooseNoBackground()
{
    pureBgBtn_->isSelected = false;
    noneBgBtn_->isSelected = true;
    pureBgBtn_->refreshAppearance();
    noneBgBtn_->refreshAppearance();
    if (output::QVStreamMaterialTextFont *text = tfMaterial())
        text->fontSettings().bgType = 1;
}

void TextFontViewController::chooseBackgroundColor(const QColor &color, double alpha)
{
    QColor shown = color;
    shown.setAlphaF(static_cast<float>(alpha));
    showBackgroundSwatch(shown);
    if (output::QVStreamMaterialTextFont *text = tfMaterial()) {
        // Six upper-case hex digits after "#"; the alpha apart.
        text->fontSettings().bgColorHex = uikit::hexString(color).toUpper();
        text->fontSettings().bgColorAlpha = alpha;
    }
}

void TextFontViewController::showBackgroundSwatch(const QColor &color) { showSwatch(colorPick_, color); }

} // namespace pravelo::assist
