#pragma once
// The about page of a camera's settings: the camera's Wi-Fi and Bluetooth addresses, firmware
// version and serial number as they were when the page opened, and three actions: factory reset,
// restart and removal. Reset and restart need the control connection: for a USB camera the reset
// row and the restart button are disabled; removal works for every camera.
//
// Each action asks first. When the studio is live or records (or, for reset and restart, the
// camera streams or records by itself) and this is the only camera, the question warns more and a
// confirm stops the studio's live stream and recording first. Reset forgets the camera and restart
// disconnects it (telling the camera list it comes back) only once the camera has confirmed; any
// other answer, or none in time, keeps the camera and is told naming it (CameraFailureNotice.h). Removal needs no camera answer.
//
// Built for one camera, held weakly; without it, or once it has left, the actions are disabled.
//
// Threads: main thread.

#include "camerasettings/PageCamera.h"
#include "uikit/CustomButton.h"
#include "uikit/SettingLanternCell.h"

#include <QList>
#include <QStringList>

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::camerasettings {

class CameraSettingAboutView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    CameraSettingAboutView(CameraSettingManager &manager, const devices::EntityPtr &camera, QWidget *parent = nullptr);

    const QStringList &titles() const { return titles_; }
    const QList<uikit::SettingLanternCell *> &rows() const { return rows_; }
    uikit::SettingLanternCell *resetCell() const { return rows_.value(4); }
    uikit::CustomButton *rebootBtn() const { return rebootBtn_; }
    uikit::CustomButton *deleteBtn() const { return deleteBtn_; }

    enum class Action { Reset, Restart, Remove };
    // Whether the action would cut the studio's only camera out of what it is doing.
    bool stopsStudioFirst(Action action) const;
    // The confirm sheet of each action, or null (no camera, or a USB camera's reset and restart).
    uikit::AlertView *resetTapped();
    uikit::AlertView *rebootTapped();
    uikit::AlertView *deleteTapped();

protected:
    void setupUI() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void disableActions();
    uikit::AlertView *ask(Action action, const char *plain, const char *busy);
    void confirmed(Action action, bool stopFirst);
    void reset();
    void restart(bool stopped);
    void remove(bool stopped);

    PageCamera camera_;
    QStringList titles_;
    QList<uikit::SettingLanternCell *> rows_;
    uikit::CustomButton *rebootBtn_;
    uikit::CustomButton *deleteBtn_;
    QWidget *line_ = nullptr; // under the rows
};

} // namespace pravelo::camerasettings
