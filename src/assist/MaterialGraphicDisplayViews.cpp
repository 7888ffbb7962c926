/*
 * Shows text, small-graphic and full-frame picture materials with ordinary widgets and passes the
 * drawn ground to pictureForOutput. An applyMaterial runs the base steps, casts the material to
 * the class its view handles, fills the ground, raises the drawing flag and then lays out and
 * pictures. A resize takes the same layout path, but pictures the ground only once that flag is
 * up. The two text-bearing views share their layout through a common base, and frameFittingText
 * measures with the same label share, so a starting frame agrees with the later layout.
 */
#include "assist/MaterialGraphicDisplayViews.h"

#include "output/material/QVStreamMaterialFullFrameGraphics.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "uikit/MacroColor.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace pravelo::assist {

QColor materialColor(const QString &hex, double alpha)
{
    // The hex text is read as opaque because the stored alpha is separate and replaces it on the
    // next line.
    QColor color = uikit::colorFromHexString(hex, 1.0);
    // Finiteness is tested before the clamp, since clamping NaN would give NaN again. So 1.7
    // becomes 1, -0.2 becomes 0, and NaN or either infinity becomes opaque.
    color.setAlphaF(static_cast<float>(std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0));
    return color;
}

namespace {

// The views draw their own ground: the base's white is not theirs.
void clearOwnGround(QWidget *view) { view->setAutoFillBackground(false); }

} // namespace

// --- text-bearing views

MaterialTextDisplayBase::MaterialTextDisplayBase(const QRectF &frame, QWidget *ground, QWidget *parent)
    : MaterialDisplayBaseView(frame, parent), ground_(ground), contentLabel_(new StyledTextView(ground))
{
    // The derived constructors make the ground without a parent; from here the view owns it.
    // setParent also hides a widget, hence the explicit show.
    ground_->setParent(this);
    ground_->show(); // shown with the view
    clearOwnGround(this);
    fillWith(ground_);
}

void MaterialTextDisplayBase::showText(output::FontSettingModelProtocol &textMaterial)
{
    // The label gets its text here but no place: its height depends on the text, so callers run
    // layoutAndPicture afterwards.
    FontSettingModel model;
    model.setupMaterial(&textMaterial);
    contentLabel_->setStyledText(model.makeAttributedString()); // also writes the loaded style back
}

void MaterialTextDisplayBase::layoutAndPicture()
{
    // The ground takes its new size first, because the label is measured from it. In a 400 x 200
    // ground the label is 360 wide; text 50 high puts it at (20, 75), while text needing 300 is
    // cut to 200 and starts at the top.
    fillWith(ground_);
    const double width = ground_->width() * kLabelWidthShare;
    const double height = std::min(contentLabel_->heightForWidthF(width), double(ground_->height()));
    contentLabel_->setGeometry(QRectF((ground_->width() - width) / 2, (ground_->height() - height) / 2, width, height)
                                   .toRect());
    // Resizes can arrive before a fitting material was applied; nothing is pictured then.
    if (drawsMaterial())
        pictureForOutput(ground_);
}

void MaterialTextDisplayBase::resizeEvent(QResizeEvent *event)
{
    MaterialDisplayBaseView::resizeEvent(event);
    layoutAndPicture();
}

QRectF frameFittingText(output::FontSettingModelProtocol &material, const QRectF &frame, const QSizeF &view)
{
    FontSettingModel model;
    model.setupMaterial(&material);
    const double share = MaterialTextDisplayBase::kLabelWidthShare;
    // Measured against the widest label the view could ever hold, so text wraps only when even a
    // full-width frame would be too narrow.
    const QSizeF text = StyledTextView::fittingSize(model.makeAttributedString(), view.width() * share);
    if (text.isEmpty())
        return frame;
    // A little air above and below the text, as beside it.
    const double air = std::ceil(text.height() * 0.25);
    // Dividing by the share turns a label width into a frame width, and the extra point leaves the
    // label slightly wider than the text. With a 1000 x 500 view, a 100 x 50 frame and text of 270
    // x 40, the air is 10 and the size 301 x 60.
    const QSizeF size(std::min(view.width(), std::max(frame.width(), std::ceil(text.width() / share) + 1)),
                      std::min(view.height(), std::max(frame.height(), text.height() + 2 * air)));
    QRectF grown(QPointF(0, 0), size);
    grown.moveCenter(frame.center());
    // The size was capped at the view's, so the upper bound cannot fall below 0, which std::clamp
    // requires. A 301 wide frame centred on x = 900 in a 1000 wide view would start at 749.5 and
    // is moved to 699.
    grown.moveLeft(std::clamp(grown.left(), 0.0, view.width() - size.width()));
    grown.moveTop(std::clamp(grown.top(), 0.0, view.height() - size.height()));
    return grown;
}

// The ground is created for the base, and labelBack_ is the same object under its real type; the
// cast holds because this constructor made it.
MaterialTextFontDisplayView::MaterialTextFontDisplayView(const QRectF &frame, QWidget *parent)
    : MaterialTextDisplayBase(frame, new FilledView(FilledView::Scaling::stretch), parent),
      labelBack_(static_cast<FilledView *>(ground_))
{
    setClassName("MaterialTextFontDisplayView");
}

void MaterialTextFontDisplayView::applyMaterial(const MaterialPtr &given)
{
    if (!applyBaseSteps(given))
        return;
    auto *text = dynamic_cast<output::QVStreamMaterialTextFont *>(given.get());
    if (!text)
        return;
    const output::FontSettings &style = text->fontSettings();
    // bgType 1: the text alone on a transparent ground; any other value a solid colour.
    labelBack_->setFill(style.bgType == 1 ? QColor(Qt::transparent)
                                          : materialColor(style.bgColorHex, style.bgColorAlpha));
    showText(*text);
    // The flag has to be up before the layout, which otherwise skips the picture for the output.
    setDrawsMaterial();
    layoutAndPicture();
}

MaterialSmallGraphicsDisplayView::MaterialSmallGraphicsDisplayView(const QRectF &frame, QWidget *parent)
    : MaterialTextDisplayBase(frame, new FilledView(FilledView::Scaling::shrinkToFit), parent),
      bgImageView_(static_cast<FilledView *>(ground_))
{
    setClassName("MaterialSmallGraphicsDisplayView");
}

void MaterialSmallGraphicsDisplayView::applyMaterial(const MaterialPtr &given)
{
    if (!applyBaseSteps(given))
        return;
    auto *graphic = dynamic_cast<output::QVStreamMaterialSmallGraphics *>(given.get());
    if (!graphic)
        return;
    graphic->setVisible(graphic->visible()); // the compositor hears the flag once more
    const output::FontSettings &style = graphic->fontSettings();
    // The colour is set for every bgType, since it also lies behind a picture.
    bgImageView_->setFill(materialColor(style.bgColorHex, style.bgColorAlpha));
    // bgType 0: the colour alone; any other value the picture over the colour.
    bgImageView_->setImage(style.bgType == 0 ? QImage() : graphic->bgImage());
    showText(*graphic);
    setDrawsMaterial();
    layoutAndPicture();
}

// --- full-frame picture

MaterialFullFrameGraphicsDisplayView::MaterialFullFrameGraphicsDisplayView(const QRectF &frame, QWidget *parent)
    : MaterialDisplayBaseView(frame, parent), bgImageView_(new FilledView(FilledView::Scaling::stretch, this))
{
    setClassName("MaterialFullFrameGraphicsDisplayView");
    clearOwnGround(this);
    bgImageView_->setFill(Qt::black);
    fillWith(bgImageView_);
}

void MaterialFullFrameGraphicsDisplayView::applyMaterial(const MaterialPtr &given)
{
    if (!applyBaseSteps(given))
        return;
    auto *graphic = dynamic_cast<output::QVStreamMaterialFullFrameGraphics *>(given.get());
    if (!graphic)
        return;
    graphic->setVisible(graphic->visible());
    bgImageView_->setImage(graphic->bgImage()); // none leaves the black ground
    setDrawsMaterial();
    layoutAndPicture();
}

void MaterialFullFrameGraphicsDisplayView::layoutAndPicture()
{
    // The picture view is resized before it is pictured, so the output gets the new size.
    fillWith(bgImageView_);
    if (drawsMaterial())
        pictureForOutput(bgImageView_);
}

void MaterialFullFrameGraphicsDisplayView::resizeEvent(QResizeEvent *event)
{
    MaterialDisplayBaseView::resizeEvent(event);
    layoutAndPicture();
}

} // namespace pravelo::assist
