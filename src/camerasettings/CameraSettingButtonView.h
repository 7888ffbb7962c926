#pragma once
// The camera-button page of a network camera's settings: what the camera's power button does,
// recording, Wi-Fi or nothing, as a single-choice list under a drawing of the camera's back. Each
// pick is stored in the camera's model and sent to it (11007), also a pick of the row already
// chosen; nothing waits for the camera's answer. Built for one camera; without it, or once it has
// left, the rows are disabled and nothing is sent.
//
// Threads: main thread.

#include "camerasettings/PageCamera.h"
#include "uikit/SettingLanternCell.h"

#include <QList>
#include <QPointer>
#include <QStringList>

namespace pravelo::camerasettings {

class CameraSettingButtonView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    CameraSettingButtonView(CameraSettingManager &manager, const devices::EntityPtr &camera,
                            QWidget *parent = nullptr);

    // The row shown for a stored action: Wi-Fi for 3, none for 0, recording for any other value.
    static int rowForAction(int action);
    // The action a row stands for: 1, 3, 0.
    static int actionOfRow(int row);

    const QStringList &titles() const { return titles_; }
    const QList<uikit::SettingLanternCell *> &rows() const { return rows_; }
    uikit::SettingLanternCell *selecetedCell() const { return selecetedCell_; }

protected:
    void setupUI() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutIllustration();
    void actionChosen(uikit::SettingLanternCell *cell, int index);
    void disableRows();

    PageCamera camera_;
    QWidget *illustration_ = nullptr;
    QWidget *tip_ = nullptr;
    QStringList titles_;
    QList<uikit::SettingLanternCell *> rows_;
    QPointer<uikit::SettingLanternCell> selecetedCell_;
};

} // namespace pravelo::camerasettings
