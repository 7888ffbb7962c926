#include "camerasettings/CameraSettingLightView.h"

#include "camerasettings/SettingRows.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::SettingLanternCell;

namespace {
constexpr int kTop = 63;
constexpr int kImageWidth = 168;
constexpr int kIconInset = 25;
constexpr int kIconSize = 20;
constexpr int kSliderGap = 5;
const char *const kLightTitleColor = "#A0A0A0";

uikit::CustomButton *iconButton(const QString &image, QWidget *parent)
{
    auto *icon = new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, uikit::appImage(image),
                                         uikit::appImage(image), parent);
    icon->setFocusPolicy(Qt::NoFocus);
    return icon;
}
} // namespace

CameraSettingLightView::CameraSettingLightView(CameraSettingManager &manager, const EntityPtr &camera,
                                               QWidget *parent)
    : BaseSettingView(parent), camera_(manager, camera)
{
    setupUI();
    connect(&camera_, &PageCamera::left, this, &CameraSettingLightView::disableControls);
}

void CameraSettingLightView::setupUI()
{
    makeLightView(QStringLiteral("camera_set_front_light"), uikit::localized("camSetLightsFront"), 0);
    separator_ = uikit::settingSeparator(this);
    makeLightView(QStringLiteral("camera_set_back_light"), uikit::localized("camSetLightsBack"), 1);
    layoutLights();
    if (!camera_.camera())
        disableControls();
}

void CameraSettingLightView::resizeEvent(QResizeEvent *event)
{
    BaseSettingView::resizeEvent(event);
    layoutLights();
}

void CameraSettingLightView::layoutLights()
{
    if (!separator_)
        return;
    const int shownWidth = width(); // what the settings dialog gives the page
    separator_->setGeometry(25, kTop + kBlockHeight, shownWidth - 50, 1);
    const int rowWidth = shownWidth - kImageWidth;
    const int iconY = 2 * kSettingRowHeight + (kBlockHeight - 2 * kSettingRowHeight - kIconSize) / 2;
    const int sliderLeft = kImageWidth + kIconInset + kIconSize + kSliderGap;
    for (size_t index = 0; index < lights_.size(); ++index) {
        const Light &light = lights_[index];
        light.block->setGeometry(0, kTop + static_cast<int>(index) * (kBlockHeight + 1), shownWidth, kBlockHeight);
        light.switchRow->setGeometry(kImageWidth, 0, rowWidth, kSettingRowHeight);
        light.nameRow->setGeometry(kImageWidth, kSettingRowHeight, rowWidth, kSettingRowHeight);
        light.down->setGeometry(kImageWidth + kIconInset, iconY, kIconSize, kIconSize);
        light.up->setGeometry(shownWidth - kIconInset - kIconSize, iconY, kIconSize, kIconSize);
        light.slider->setGeometry(sliderLeft, iconY - 2,
                                  shownWidth - kIconInset - kIconSize - kSliderGap - sliderLeft, kIconSize + 4);
    }
}

void CameraSettingLightView::makeLightView(const QString &image, const QString &title, int index)
{
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    Light &light = lights_[static_cast<size_t>(index)];
    light.block = new QWidget(this);
    auto *picture = new uikit::AppImageView(image, light.block);
    picture->setGeometry(0, 0, kImageWidth, kBlockHeight);

    light.switchRow = makeSettingRow(uikit::localized("camSetLightsSwitch"), QString(), light.block, kLightTitleColor);
    light.switchRow->setRowEnabled(false); // only the switch reacts
    light.switchRow->lineV()->hide();       // the title line or the separator is right above it
    light.nameRow = makeSettingRow(title, QString(), light.block, kLightTitleColor);
    light.nameRow->setRowEnabled(false);
    light.down = iconButton(QStringLiteral("camera_set_ligth_down"), light.block);
    light.up = iconButton(QStringLiteral("camera_set_ligth_up"), light.block);
    light.slider = new QSlider(Qt::Horizontal, light.block);
    light.slider->setRange(0, 100 * kSliderScale);

    const bool on = info && (index == 1 ? info->backLedMode : info->frontLedMode) != 0;
    makeSwitch(light.switchRow->rightBtn(), on);
    if (info)
        light.slider->setValue((index == 1 ? info->backLedValue : info->frontLedValue) * kSliderScale);

    connect(light.switchRow->rightBtn(), &QAbstractButton::clicked, this, [this, index] { lightSwitchTapped(index); });
    connect(light.slider, &QSlider::valueChanged, this, [this, index] { sliderValueChanged(index); });
    connect(light.slider, &QSlider::sliderReleased, this, [this, index] { sliderValueChanged(index); });
}

void CameraSettingLightView::lightSwitchTapped(int index)
{
    const int state = flipSwitch(lights_[static_cast<size_t>(index)].switchRow->rightBtn()) ? 1 : 0;
    if (QVDeviceBaseInfo *info = camera_.baseInfo())
        (index == 1 ? info->backLedMode : info->frontLedMode) = state;
    camera_.send(15003, QJsonObject{{QStringLiteral("mode"), state}, {QStringLiteral("ledIndex"), index}});
}

void CameraSettingLightView::sliderValueChanged(int index)
{
    const QSlider *slider = lights_[static_cast<size_t>(index)].slider;
    // Held: the drag goes on, and its end sends once.
    if (slider->isSliderDown())
        return;
    const double brightness = static_cast<double>(slider->value()) / kSliderScale;
    if (QVDeviceBaseInfo *info = camera_.baseInfo())
        (index == 1 ? info->backLedValue : info->frontLedValue) = static_cast<int>(brightness);
    camera_.send(15005, QJsonObject{{QStringLiteral("brightness"), brightness}, {QStringLiteral("ledIndex"), index}});
}

void CameraSettingLightView::disableControls()
{
    for (const Light &light : lights_) {
        light.switchRow->rightBtn()->setEnabled(false);
        light.slider->setEnabled(false);
    }
}

} // namespace pravelo::camerasettings
