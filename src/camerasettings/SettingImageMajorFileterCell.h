#pragma once
// The manual adjustments of the image page: one slider edits one of seven adjustments (brightness,
// contrast, colour temperature, saturation, sharpness, backlight, white balance), chosen by a row
// of buttons under it. The slider's range and value are the adjustment's own; letting go of the
// slider (or a change without a drag) stores the whole value and sends its command once, never
// while the handle is held. White balance has its automatic switch: on, the slider is off and
// 6044 {"mode": 1} goes out; off, 6044 {"mode": 0} and then the manual value (6012).
//
// Threads: main thread.

#include "camerasettings/PageCamera.h"
#include "uikit/CustomButton.h"
#include "uikit/RectButton.h"
#include "uikit/SettingSliderCell.h"

#include <QLabel>
#include <QList>
#include <QPointer>

namespace pravelo::camerasettings {

class SettingImageMajorFileterCell : public uikit::BaseButton {
    Q_OBJECT
public:
    static constexpr int kAdjustments = 7;
    static constexpr int kWhiteBalance = 6;

    explicit SettingImageMajorFileterCell(const PageCamera &camera, QWidget *parent = nullptr);

    // The adjustment of each index and its command.
    static devices::ImageFilterType devices::QVDeviceImageInfo::*adjustmentField(int index);
    static devices::QVMsgCode adjustmentCode(int index);

    int selectedIndex() const { return selectedIndex_; }
    uikit::SettingSliderCell *sliderView() const { return sliderView_; }
    const QList<uikit::CustomButton *> &buttons() const { return buttons_; }
    uikit::CustomButton *seletButton() const { return seletButton_; }
    QLabel *autoWhiteTitleL() const { return autoWhiteTitleL_; }
    uikit::CustomButton *autoWhiteBtn() const { return autoWhiteBtn_; }

    // What a click on an adjustment button does.
    void selectAdjustment(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void configureSlider(const devices::ImageFilterType &adjustment);
    void sliderEnded(double value);
    void toggleAutoWhite();

    const PageCamera &camera_;
    int selectedIndex_ = 0;
    QWidget *lineV_;
    uikit::SettingSliderCell *sliderView_;
    QList<uikit::CustomButton *> buttons_;
    QPointer<uikit::CustomButton> seletButton_;
    QLabel *autoWhiteTitleL_;
    uikit::CustomButton *autoWhiteBtn_;
};

} // namespace pravelo::camerasettings
