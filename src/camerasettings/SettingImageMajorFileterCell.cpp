/*
 * Lets one slider edit several image adjustments, with selectedIndex_ deciding which. A table
 * links an index to a button, a field of the camera's image model and a command. Choosing a button
 * loads the slider from the field; when the slider reports its end value, that value goes back
 * into the same field and out with the matching command. White balance has an extra switch, shown
 * while it is selected, which locks the slider when automatic mode is on. The model is fetched
 * from the page camera at every use, because the camera can leave while the row is on screen.
 */
#include "camerasettings/SettingImageMajorFileterCell.h"

#include "camerasettings/SettingRows.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/SettingLanternCell.h"

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::CustomButton;

namespace {
constexpr int kSideMargin = 25;
constexpr int kSliderTop = 15;
constexpr int kSliderHeight = 70;
constexpr int kButtonWidth = 90; // the whole step: "compensation" needs more than 80 in one line
constexpr int kButtonHeight = 74;
// The step equals the button width, so the buttons touch; seven of them span 630, or 680 with both
// margins.
constexpr int kButtonStep = 90;
// Measured from the bottom of the slider to the centre of the switch, so it has to clear the
// buttons, which take up the first 74 of it.
constexpr int kAutoWhiteGap = 94;

// The member pointer lets the same slider code read and write whichever adjustment is selected.
struct Adjustment {
    const char *title;
    const char *image;
    ImageFilterType QVDeviceImageInfo::*field;
    QVMsgCode code;
};
// The order is the order of the buttons, and white balance must stay at index 6 to match
// kWhiteBalance. The image name also serves the selected state, with "_sel" appended.
const Adjustment kAdjustmentTable[SettingImageMajorFileterCell::kAdjustments] = {
    {"imageBightness", "image_filter_brightness", &QVDeviceImageInfo::highLight, 6002},
    {"imageContrast", "image_filter_contrast", &QVDeviceImageInfo::contrast, 6004},
    {"imageTemperature", "image_filter_temperature", &QVDeviceImageInfo::hue, 6006},
    {"imageSaturation", "image_filter_saturation", &QVDeviceImageInfo::saturation, 6008},
    {"imageSharpness", "image_filter_sharpness", &QVDeviceImageInfo::sharpen, 6042},
    {"imageBacklightContrast", "image_filter_backlightContrast", &QVDeviceImageInfo::backLight, 6014},
    {"imageWhiteBalance", "image_filter_whitebalance", &QVDeviceImageInfo::white, 6012},
};
} // namespace

// The index must be from 0 to 6, as the table is read without a check; selectAdjustment() lets no
// other value into selectedIndex_.
ImageFilterType QVDeviceImageInfo::*SettingImageMajorFileterCell::adjustmentField(int index)
{
    return kAdjustmentTable[index].field;
}

QVMsgCode SettingImageMajorFileterCell::adjustmentCode(int index)
{
    return kAdjustmentTable[index].code;
}

// The page camera is kept by reference and must outlive the row.
SettingImageMajorFileterCell::SettingImageMajorFileterCell(const PageCamera &camera, QWidget *parent)
    : BaseButton(QRect(), parent),
      camera_(camera),
      lineV_(uikit::settingSeparator(this)),
      sliderView_(new uikit::SettingSliderCell(QString(), QString(), 0, 0, 100, 50, this)),
      autoWhiteTitleL_(uikit::settingLabel(this, 14)),
      autoWhiteBtn_(new CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), this))
{
    setText(QString());
    sliderView_->showMinMax(false);
    sliderView_->setGroupsDigits(false); // a colour temperature of 4600 reads as one number
    sliderView_->sliderEndCallback = [this](double value) { sliderEnded(value); };
    const QVDeviceImageInfo *image = camera_.imageInfo();
    for (int i = 0; i < kAdjustments; ++i) {
        const QString name = QString::fromLatin1(kAdjustmentTable[i].image);
        auto *button = new CustomButton(QRect(), uikit::localized(kAdjustmentTable[i].title),
                                        uikit::colorFromHexString("#43637C"), Qt::white, uikit::appImage(name),
                                        uikit::appImage(name + QStringLiteral("_sel")), this);
        button->setImagePosition(CustomButton::ImagePosition::above);
        button->setAlignment(Qt::AlignHCenter); // a long title takes two centred lines
        QFont small = button->font();
        small.setPixelSize(12);
        button->setFont(small);
        connect(button, &QAbstractButton::clicked, this, [this, i] { selectAdjustment(i); });
        buttons_.append(button);
    }
    // The first button is marked directly, in step with the initial selectedIndex_ of 0, so a
    // slider value reported before any click belongs to brightness.
    buttons_[0]->isSelected = true;
    buttons_[0]->refreshAppearance();
    seletButton_ = buttons_[0];
    if (image)
        configureSlider(image->highLight);

    autoWhiteTitleL_->setText(uikit::localized("imageAutoWhiteBalance"));
    // Exactly 1 counts as automatic; other values show the switch as off. Title and switch start
    // hidden because brightness is selected first.
    makeSwitch(autoWhiteBtn_, image && image->white.autoWhite == 1);
    connect(autoWhiteBtn_, &QAbstractButton::clicked, this, [this] { toggleAutoWhite(); });
    autoWhiteTitleL_->hide();
    autoWhiteBtn_->hide();
    if (!image) { // nothing to adjust
        sliderView_->setEnabled(false);
        for (CustomButton *button : std::as_const(buttons_))
            button->setEnabled(false);
    }
}

// The range is set before the value, so when the value arrives the slider already has this
// adjustment's limits and not those of the one shown before.
void SettingImageMajorFileterCell::configureSlider(const ImageFilterType &adjustment)
{
    sliderView_->setMinValue(static_cast<double>(adjustment.minValue));
    sliderView_->setMaxValue(static_cast<double>(adjustment.maxValue));
    // The value as reported, even where the range cannot hold it (a camera that gave no range).
    sliderView_->setValue(static_cast<double>(adjustment.value));
}

void SettingImageMajorFileterCell::selectAdjustment(int index)
{
    if (index < 0 || index >= kAdjustments)
        return;
    CustomButton *clicked = buttons_[index];
    // Going from button 0 to 3 flips 3 on and 0 off. Clicking 3 again flips it off here and on
    // again below, since it is then also seletButton_.
    clicked->isSelected = !clicked->isSelected;
    clicked->refreshAppearance();
    if (seletButton_) {
        // Flipping it back also keeps a clicked chosen button chosen.
        seletButton_->isSelected = !seletButton_->isSelected;
        seletButton_->refreshAppearance();
    }
    QLabel *sliderTitle = sliderView_->titleLable();
    sliderTitle->setText(clicked->title());
    sliderTitle->resize(sliderTitle->sizeHint()); // the slider row sized it for the empty title
    seletButton_ = clicked;
    selectedIndex_ = index;
    const QVDeviceImageInfo *image = camera_.imageInfo();
    if (image)
        configureSlider(image->*adjustmentField(index));
    autoWhiteTitleL_->hide();
    autoWhiteBtn_->hide();
    // The slider is enabled first and locked again below if white balance is automatic. This order
    // releases the lock when the user moves on to another adjustment.
    sliderView_->setEnabled(image != nullptr);
    if (index == kWhiteBalance) {
        autoWhiteTitleL_->show();
        autoWhiteBtn_->show();
        // The switch's own state decides here, not the model's autoWhite, which was read into the
        // switch when the row was built.
        if (autoWhiteBtn_->isSelected)
            sliderView_->setEnabled(false);
    }
}

void SettingImageMajorFileterCell::sliderEnded(double value)
{
    QVDeviceImageInfo *image = camera_.imageInfo();
    if (!image)
        return;
    // The cast drops the fraction towards zero, so 49.9 is stored and sent as 49. Model and
    // command use the same whole number.
    const auto whole = static_cast<std::intptr_t>(value);
    (image->*adjustmentField(selectedIndex_)).value = whole;
    camera_.send(adjustmentCode(selectedIndex_), QJsonObject{{QStringLiteral("value"), static_cast<qint64>(whole)}});
}

void SettingImageMajorFileterCell::toggleAutoWhite()
{
    // Switch and slider follow the click even when the camera has left; the model and the commands
    // are skipped in that case.
    const bool on = flipSwitch(autoWhiteBtn_);
    sliderView_->setEnabled(!on);
    QVDeviceImageInfo *image = camera_.imageInfo();
    if (!image)
        return;
    image->white.autoWhite = on ? 1 : 0;
    camera_.send(6044, QJsonObject{{QStringLiteral("mode"), static_cast<qint64>(image->white.autoWhite)}});
    // The slider is locked during automatic mode, so the value in the model is what brings the
    // camera back to a manual setting.
    if (!on)
        camera_.send(6012, QJsonObject{{QStringLiteral("value"), static_cast<qint64>(image->white.value)}});
}

void SettingImageMajorFileterCell::resizeEvent(QResizeEvent *event)
{
    BaseButton::resizeEvent(event);
    // The clamp keeps the width from going negative in a row narrower than its two margins.
    const int inner = std::max(0, width() - 2 * kSideMargin);
    lineV_->setGeometry(kSideMargin, 0, inner, 1);
    sliderView_->setGeometry(kSideMargin, kSliderTop, inner, kSliderHeight);
    const int buttonsTop = kSliderTop + kSliderHeight;
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(kSideMargin + kButtonStep * i, buttonsTop, kButtonWidth, kButtonHeight);
    // With the constants above the centre is at 15 + 70 + 94 = 179, while the buttons end at 85 +
    // 74 = 159.
    const int switchCentre = kSliderTop + kSliderHeight + kAutoWhiteGap;
    // The switch takes the size of its picture in device-independent units, so a high-resolution
    // picture does not enlarge it. A 50 by 30 picture in a row 700 wide lands at x = 25 + 650 - 50
    // = 625 and y = 179 - 15 = 164.
    const QSize switchSize = autoWhiteBtn_->defaultImage.deviceIndependentSize().toSize();
    autoWhiteBtn_->setGeometry(kSideMargin + inner - switchSize.width(), switchCentre - switchSize.height() / 2,
                               switchSize.width(), switchSize.height());
    // Half the label's height of 24 is taken off, which puts the title on the same centre line as
    // the switch.
    autoWhiteTitleL_->setGeometry(kSideMargin, switchCentre - 12, 300, 24);
}

void SettingImageMajorFileterCell::paintEvent(QPaintEvent *)
{
    // The row shows only its parts.
}

} // namespace pravelo::camerasettings
