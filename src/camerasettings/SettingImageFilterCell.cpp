/*
 * Shows the colour presets as picture tiles and applies the one that is clicked. The constructor
 * builds the tiles and lights the caption of the preset found in the camera's image model, without
 * sending anything. A click goes through selectPreset(), which moves the highlight, converts the
 * index to a filter type in the model and sends that type. The highlight lives in the caption's
 * palette colour, which isHighlighted() reads back.
 */
#include "camerasettings/SettingImageFilterCell.h"

#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/SettingLanternCell.h"

#include <QPainter>

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::CustomButton;

namespace {
constexpr int kFilterSideMargin = 25;
constexpr int kTitleHeight = 30;
constexpr int kTileWidth = 100;
constexpr int kTileHeight = 74;
// The tile width of 100 plus a gap of 10.
constexpr int kTileStep = 110;
// Picture and caption fill the tile exactly: 50 + 24 = 74.
constexpr int kPictureHeight = 50;
constexpr int kCaptionHeight = 24;

struct Preset {
    const char *caption;
    const char *image;
};
// An entry's position is the preset index handed to the image model, so reordering the entries
// changes which filter a tile sends. The captions are keys for localized(), not display text.
constexpr Preset kPresetTiles[SettingImageFilterCell::kPresets] = {
    {"imageNormal", "image_filter_origin"}, {"imageSunny", "image_filter_sunshine"},
    {"imageBright", "image_filter_colorful"}, {"imageCloudy", "image_filter_cloudy"},
    {"imageBlackWhite", "image_filter_gray"},
};

// The colour becomes visible because the captions fill their background from the Window role.
void setCaptionBackground(QLabel *caption, const char *color)
{
    QPalette palette = caption->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString(color));
    caption->setPalette(palette);
}
} // namespace

// The row keeps a reference to the page camera, which must therefore outlive it.
SettingImageFilterCell::SettingImageFilterCell(const QString &title, const PageCamera &camera, QWidget *parent)
    : BaseButton(QRect(), parent),
      camera_(camera),
      lineV_(uikit::settingSeparator(this)),
      titleLable_(uikit::settingLabel(this, 14))
{
    setText(QString());
    titleLable_->setText(title);
    for (int i = 0; i < kPresets; ++i) {
        auto *tile = new CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), this);
        tile->cornerRadius = 10;
        auto *picture = new uikit::AppImageView(QString::fromLatin1(kPresetTiles[i].image), tile);
        picture->setScaledContents(true); // both axes stretched to the tile
        picture->setGeometry(0, 0, kTileWidth, kPictureHeight);
        QLabel *caption = uikit::settingLabel(tile, 12);
        caption->setText(uikit::localized(kPresetTiles[i].caption));
        caption->setAlignment(Qt::AlignCenter);
        caption->setAutoFillBackground(true);
        caption->setBackgroundRole(QPalette::Window);
        setCaptionBackground(caption, kCaptionColor);
        caption->setGeometry(0, kTileHeight - kCaptionHeight, kTileWidth, kCaptionHeight);
        connect(tile, &QAbstractButton::clicked, this, [this, i] { selectPreset(i); });
        tiles_.append(tile);
        captions_.append(caption);
    }
    if (const QVDeviceImageInfo *image = camera_.imageInfo())
        highlight(static_cast<int>(image->getFilterTypeIndex()));
}

bool SettingImageFilterCell::isHighlighted(int index) const
{
    // value() returns null for an index without a caption, which ends the test before the list is
    // indexed directly.
    return captions_.value(index) &&
           captions_[index]->palette().color(QPalette::Window) == uikit::colorFromHexString(kChosenCaptionColor);
}

void SettingImageFilterCell::highlight(int index)
{
    if (index < 0 || index >= kPresets)
        return;
    // The old caption is reset before the new one is coloured. When both are the same caption, the
    // reverse order would leave it without a highlight.
    if (seletTitle_)
        setCaptionBackground(seletTitle_, kCaptionColor);
    setCaptionBackground(captions_[index], kChosenCaptionColor);
    seletTitle_ = captions_[index];
    selectedIndex_ = index;
}

void SettingImageFilterCell::selectPreset(int index)
{
    highlight(index);
    QVDeviceImageInfo *image = camera_.imageInfo();
    // Without a camera the highlight has still moved, but nothing is stored or sent.
    if (!image)
        return;
    image->transfromIndexToFilterType(index);
    // The type is read back from the model after the conversion, so the camera is sent the same
    // value that was stored.
    camera_.send(6040, QJsonObject{{QStringLiteral("filterType"), static_cast<qint64>(image->filterType)}});
}

void SettingImageFilterCell::resizeEvent(QResizeEvent *event)
{
    BaseButton::resizeEvent(event);
    lineV_->setGeometry(kFilterSideMargin, 0, std::max(0, width() - 2 * kFilterSideMargin), 1);
    titleLable_->setGeometry(kFilterSideMargin, 10, width() - 2 * kFilterSideMargin, kTitleHeight);
    // The tiles start at x = 25, 135, 245, 355 and 465 whatever the row's width, so showing them
    // with the same margin on the right takes 465 + 100 + 25 = 590. Their top is at 10 + 30 + 15 =
    // 55.
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setGeometry(kFilterSideMargin + kTileStep * i, 10 + kTitleHeight + 15, kTileWidth, kTileHeight);
}

void SettingImageFilterCell::paintEvent(QPaintEvent *)
{
    // The row shows only its parts.
}

} // namespace pravelo::camerasettings
