#pragma once
// The basic page of a camera's settings: the camera's name, formatting its SD card and its access
// password on or off. Formatting and the password need the control connection: for a USB camera
// both controls are disabled.
//
// The password: a new one is asked twice (8 to 40 characters) and kept in the SecretStore under
// the camera's key only once the camera has confirmed it (code 32); turning it off removes the
// secret only on the camera's confirmation, else the switch goes back on. A refusal, or no answer
// in time, is told naming the camera (CameraFailureNotice.h). Formatting a card the camera records to or streams from stops that first
// and formats only once the stop is confirmed; the model changes only with the camera's word.
//
// Built for one camera, held weakly; without it, or once it has left, the controls are disabled
// and nothing is sent.
//
// Threads: main thread.

#include "camerasettings/PageCamera.h"
#include "uikit/SettingLanternCell.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::camerasettings {

class CameraSettingBaseView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    CameraSettingBaseView(CameraSettingManager &manager, const devices::EntityPtr &camera, QWidget *parent = nullptr);

    const QStringList &titles() const { return titles_; }
    const QList<uikit::SettingLanternCell *> &rows() const { return rows_; }
    uikit::SettingLanternCell *passwordCell() const { return passwordCell_; }
    uikit::CustomButton *formatButton() const { return rows_.value(1) ? rows_[1]->rightBtn() : nullptr; }
    uikit::CustomButton *passwordSwitch() const { return passwordCell_ ? passwordCell_->rightBtn() : nullptr; }

    static constexpr int kPasswordMinLength = 8;
    static constexpr int kPasswordMaxLength = 40;
    static constexpr double kFormatLoadingSeconds = 30;

    // The switch's action: turns the password off, or opens the dialog for a new one (returned).
    uikit::AlertView *passwordTapped();
    // The format button's action: the confirm sheet it opens, or null (no card, no camera).
    uikit::AlertView *formatTapped();

protected:
    void setupUI() override;

private:
    void disableActions();
    void turnPasswordOff();
    uikit::AlertView *askNewPassword();
    void setPassword(const QString &password, uikit::AlertView *dialog);
    // The card is formatted after `stopCode` (when given) has been confirmed.
    void stopThenFormat(std::optional<devices::QVMsgCode> stopCode);
    void format();

    PageCamera camera_;
    QStringList titles_;
    QList<uikit::SettingLanternCell *> rows_;
    QPointer<uikit::SettingLanternCell> passwordCell_;
};

} // namespace pravelo::camerasettings
