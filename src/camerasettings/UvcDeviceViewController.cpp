/*
 * Lays out a column of buttons and one slider that send named UVC requests to a chosen USB camera
 * and log the results. selectDevice must find a camera first: until then uvcCtr_ is null and the
 * other actions do nothing. After the chosen camera is unplugged, uvcCtr_ is an empty helper
 * rather than null, so the actions still run but reach no device. Brightness also flows both ways
 * between the camera and the slider.
 */
#include "camerasettings/UvcDeviceViewController.h"

#include "devices/QVUsbDeviceManager.h"
#include "platform/Log.h"
#include "uikit/L10n.h"

#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace pravelo::camerasettings {

using namespace pravelo::devices;

namespace {
// Controls are aligned by their right edge at 1280 - 50 = 1230, so buttons start at x = 1140 and
// the slider at 1130.
constexpr int kRightMargin = 50;
constexpr int kUvcButtonWidth = 90;
constexpr int kUvcButtonHeight = 30;
constexpr int kSliderWidth = 100;
constexpr int kUvcSliderHeight = 20;
constexpr int kFirstTop = 100;
constexpr int kStep = 50;

// These names are the keys the helper looks controls up by, not display text.
constexpr const char *kPowerLine = "power-line-frequency";
constexpr const char *kBrightness = "brightness";
constexpr const char *kAutoFocus = "auto-focus";

void logValue(const char *name, const QVUvcValue &value)
{
    PV_LOG_DEBUG("UVC {}: min {} max {} default {} current {}", name, value.minValue, value.maxValue, value.defValue,
                 value.curValue);
}
} // namespace

UvcDeviceViewController::UvcDeviceViewController(Environment environment, QWidget *parent)
    : BaseViewController(parent), env_(std::move(environment))
{
    resize(kWidth, kHeight);
    // One row of the column, top to bottom. A null run marks the slider's place, so the loop must
    // test it before making a button.
    struct Action {
        QString title;
        void (UvcDeviceViewController::*run)();
    };
    // The captions are the page's fixed developer texts.
    const Action actions[] = {
        {uikit::localized("matSelect"), &UvcDeviceViewController::selectDevice},
        {QStringLiteral("获取电力线"), &UvcDeviceViewController::getPlf},
        {QStringLiteral("设置电力线"), &UvcDeviceViewController::setPlf},
        {QStringLiteral("恢复电力线"), &UvcDeviceViewController::resetPlf},
        {QStringLiteral("获取亮度"), &UvcDeviceViewController::getBrightness},
        {QString(), nullptr}, // the brightness slider's place
        {QStringLiteral("重置亮度"), &UvcDeviceViewController::retBrightness},
        {QStringLiteral("获取自动曝光"), &UvcDeviceViewController::getAutoFocus},
        {QStringLiteral("设置自动曝光"), &UvcDeviceViewController::setAutoFocus},
    };
    int top = kFirstTop;
    for (const Action &action : actions) {
        if (!action.run) {
            brightnessSlider_ = new QSlider(Qt::Horizontal, this);
            // A placeholder range; getBrightness replaces it with the camera's own limits.
            brightnessSlider_->setRange(0, 1);
            brightnessSlider_->setGeometry(kWidth - kRightMargin - kSliderWidth, top, kSliderWidth, kUvcSliderHeight);
            connect(brightnessSlider_, &QSlider::valueChanged, this, &UvcDeviceViewController::setBrightnessWithSlider);
        } else {
            auto *button = new QPushButton(action.title, this);
            button->setGeometry(kWidth - kRightMargin - kUvcButtonWidth, top, kUvcButtonWidth, kUvcButtonHeight);
            connect(button, &QPushButton::clicked, this, action.run);
            // The slider isn't in this list, so from there on the indexes are one behind the rows:
            // retBrightness is row 6 but button 5.
            buttons_.append(button);
        }
        // The slider uses up a step as well: it sits at 100 + 5 * 50 = 350, and the last button at
        // 500.
        top += kStep;
    }
    auto *preview = new QWidget(this);
    // A plain QWidget doesn't paint its palette's background as a child unless this is set, so the
    // grey would not show.
    preview->setAutoFillBackground(true);
    QPalette palette = preview->palette();
    palette.setColor(QPalette::Window, Qt::gray);
    preview->setPalette(palette);
    preview->setGeometry(30, 60, 640, 480);

    // The manager is used unchecked here and in selectDevice, so the environment must supply it.
    // Qt drops the connection when the page is destroyed.
    connect(env_.usbManager, &QVUsbDeviceManager::usbDeviceRemoveNotification, this, &UvcDeviceViewController::deviceRemoved);
}

UvcDeviceViewController::~UvcDeviceViewController() = default;

void UvcDeviceViewController::selectDevice()
{
    QVHidDevice *found = nullptr;
    for (QVBaseDevice *device : env_.usbManager->devices()) {
        // If the first device of type 1 isn't a QVHidDevice, the cast gives null and the search
        // still ends, with nothing found.
        if (device && device->deviceType() == 1) {
            found = qobject_cast<QVHidDevice *>(device); // the search stops at the first camera
            break;
        }
    }
    hidDevice_ = found;
    if (!found)
        return; // an earlier camera's helper stays
    PV_LOG_DEBUG("Found device!");
    // The assignment also destroys the helper of the camera chosen before.
    uvcCtr_ = QVUvcHelper::UvcHelperWithDevice(*found, env_.uvcSystem);
}

void UvcDeviceViewController::deviceRemoved(QVHidDevice *device)
{
    // Removal is reported for any device of the manager; only the chosen one may cost the page its
    // helper.
    if (!device || device != hidDevice_)
        return;
    hidDevice_ = nullptr;
    // The gone camera's controller closes its node now; later requests answer zeros.
    uvcCtr_ = std::make_unique<QVUvcHelper>();
}

void UvcDeviceViewController::getPlf()
{
    if (uvcCtr_)
        logValue(kPowerLine, uvcCtr_->getValueWithName(kPowerLine));
}

void UvcDeviceViewController::setPlf()
{
    // Always writes the fixed value 2; the log shows the call's result as 1 or 0.
    if (uvcCtr_)
        PV_LOG_DEBUG("UVC {} set to 2: {}", kPowerLine, uvcCtr_->setValueWithName(kPowerLine, 2) ? 1 : 0);
}

// Doesn't read the value back; getPlf shows what the camera holds afterwards.
void UvcDeviceViewController::resetPlf()
{
    if (uvcCtr_)
        PV_LOG_DEBUG("UVC {} reset: {}", kPowerLine, uvcCtr_->resetWithName(kPowerLine) ? 1 : 0);
}

void UvcDeviceViewController::getBrightness()
{
    if (!uvcCtr_)
        return;
    const QVUvcValue value = uvcCtr_->getValueWithName(kBrightness);
    logValue(kBrightness, value);
    if (brightnessSlider_) {
        const QSignalBlocker quiet(brightnessSlider_); // showing the value is no write
        // The range must come before the value, because QSlider clamps to its present range: with
        // the initial 0..1, a current value of 120 would end up as 1. Both calls can change the
        // value, so both lie under the blocker; otherwise valueChanged would send the number back
        // to the camera through setBrightnessWithSlider.
        brightnessSlider_->setRange(value.minValue, value.maxValue);
        brightnessSlider_->setValue(value.curValue);
    }
}

// Runs on each valueChanged, so dragging sends a request for every step, and each blocks the main
// thread until it is answered.
void UvcDeviceViewController::setBrightnessWithSlider(int value)
{
    if (uvcCtr_)
        uvcCtr_->setValueWithName(kBrightness, value);
}

// Resets the camera only. The slider keeps its old position until getBrightness is run.
void UvcDeviceViewController::retBrightness()
{
    if (uvcCtr_)
        uvcCtr_->resetWithName(kBrightness);
}

void UvcDeviceViewController::getAutoFocus()
{
    // Asks for support first, so a camera without a readable auto-focus logs nothing; the
    // power-line and brightness actions send their requests without asking.
    if (uvcCtr_ && uvcCtr_->supportsGetValueWithName(kAutoFocus))
        logValue(kAutoFocus, uvcCtr_->getValueWithName(kAutoFocus));
}

void UvcDeviceViewController::setAutoFocus()
{
    // Reading and writing are asked about separately, as a control may allow one and not the
    // other.
    if (uvcCtr_ && uvcCtr_->supportsSetValueWithName(kAutoFocus))
        PV_LOG_DEBUG("UVC {} set to 1: {}", kAutoFocus, uvcCtr_->setValueWithName(kAutoFocus, 1) ? 1 : 0);
}

} // namespace pravelo::camerasettings
