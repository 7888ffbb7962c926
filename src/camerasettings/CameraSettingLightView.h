#pragma once
// The lights page of a camera's settings: the front light (index 0) and the back light (index 1),
// each with an on/off switch and a brightness slider. A switch stores 0 or 1 and sends 15003; a
// slider sends nothing while its handle is held and, once let go, stores the whole part of the
// brightness and sends 15005 with the brightness itself, in tenths. The model is written before
// the command goes: a USB camera's light report is built from it. Nothing waits for an answer.
// Built for one camera; without it, or once it has left, the controls are disabled. The blocks
// span the page's width, whatever the dialog gives it.
//
// Threads: main thread.

#include "camerasettings/PageCamera.h"
#include "uikit/SettingLanternCell.h"

#include <QSlider>

#include <array>

namespace pravelo::camerasettings {

class CameraSettingLightView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    static constexpr int kBlockHeight = 168;
    // Slider steps per brightness point: the slider moves in tenths.
    static constexpr int kSliderScale = 10;

    CameraSettingLightView(CameraSettingManager &manager, const devices::EntityPtr &camera,
                           QWidget *parent = nullptr);

    // By light index: 0 front, 1 back.
    uikit::SettingLanternCell *switchRow(int index) const { return lights_[index].switchRow; }
    uikit::SettingLanternCell *nameRow(int index) const { return lights_[index].nameRow; }
    QSlider *slider(int index) const { return lights_[index].slider; }

protected:
    void setupUI() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Light {
        QWidget *block = nullptr;
        uikit::SettingLanternCell *switchRow = nullptr;
        uikit::SettingLanternCell *nameRow = nullptr;
        QWidget *down = nullptr;
        QWidget *up = nullptr;
        QSlider *slider = nullptr;
    };

    void makeLightView(const QString &image, const QString &title, int index);
    void layoutLights();
    void lightSwitchTapped(int index);
    void sliderValueChanged(int index);
    void disableControls();

    PageCamera camera_;
    std::array<Light, 2> lights_;
    QWidget *separator_ = nullptr;
};

} // namespace pravelo::camerasettings
