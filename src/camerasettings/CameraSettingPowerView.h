#pragma once
// The power page of a network camera's settings: when the camera turns itself off (a menu of 15,
// 30, 60 or 120 minutes, or never; 16003), whether it powers USB devices (16004) and whether a USB
// cable starts it (16005). Each change is stored in the camera's model and sent; nothing waits
// for an answer. Built for one camera; without it, or once it has left, the controls are disabled.
//
// Threads: main thread.

#include "camerasettings/PageCamera.h"
#include "uikit/PopoverView.h"
#include "uikit/SettingLanternCell.h"

#include <QList>
#include <QPointer>
#include <QStringList>

namespace pravelo::camerasettings {

class CameraSettingPowerView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    static constexpr int kMenuItemWidth = 120;

    // One entry of the auto turn-off menu.
    struct AutoOffChoice {
        int minutes; // 0: never
        int on;
        int standbyTime;
    };
    static constexpr AutoOffChoice kAutoOffChoices[] = {
        {15, 1, 900}, {30, 1, 1800}, {60, 1, 3600}, {120, 1, 7200}, {0, 0, 0},
    };

    CameraSettingPowerView(CameraSettingManager &manager, const devices::EntityPtr &camera,
                           QWidget *parent = nullptr);

    // The auto turn-off button's text for the stored values: the whole minutes and the unit while
    // the turn-off is on and shorter than 121 minutes, else "never".
    static QString autoOffText(int autoTurnOff, int standbyTime);
    // The menu's texts, in menu order.
    static QStringList autoOffMenuTexts();

    const QStringList &titles() const { return titles_; }
    const QList<uikit::SettingLanternCell *> &rows() const { return rows_; }
    // The auto turn-off menu while it is open.
    uikit::PopoverView *autoOffMenu() const { return autoOffMenu_; }
    void showAutoOffMenu();

protected:
    void setupUI() override;

private:
    void autoOffChosen(int index);
    void switchTapped(uikit::SettingLanternCell *cell, std::int32_t devices::QVDeviceBaseInfo::*field,
                      devices::QVMsgCode code);
    void disableControls();

    PageCamera camera_;
    QStringList titles_;
    QList<uikit::SettingLanternCell *> rows_;
    QPointer<uikit::PopoverView> autoOffMenu_;
};

} // namespace pravelo::camerasettings
