#pragma once
// Which of a camera's three microphone sources is in use: its internal microphones, wireless
// microphones or a corded microphone, one row each, the row of the camera's reported `mic` marked.
// The list follows every change the camera reports while it is open; a value outside 0..2 marks
// no row. Its one action, the wireless row's "+" button, opens the pairing dialog.
//
// Built for one camera, held weakly: the pairing dialog it opens is for that camera too, also
// when another camera has become current meanwhile. Without a camera nothing is marked and the
// "+" button does nothing.
//
// Threads: main thread; the model's change signal reaches the rows there.

#include "camerasettings/PageCamera.h"
#include "uikit/SettingLanternCell.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::camerasettings {

class CameraMicListView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 240;
    static constexpr int kRowHeight = 60;
    static constexpr int kWirelessRow = 1;

    CameraMicListView(CameraSettingManager &manager, const devices::EntityPtr &camera, QWidget *parent = nullptr);

    // The list for the manager's current camera in a dialog titled with the camera's name; null,
    // with a log line, when there is no current camera.
    static uikit::AlertView *showInAlert(CameraSettingManager &manager);

    const QStringList &titles() const { return titles_; }
    const QList<uikit::SettingLanternCell *> &rows() const { return rows_; }
    // The row whose marker is on, if any.
    std::optional<int> markedRow() const;

    // The wireless row's "+": the pairing dialog for this list's camera; null without one.
    uikit::AlertView *addMicTapped();

protected:
    void setupUI() override;

private:
    void showMic(std::optional<int> mic);

    PageCamera camera_;
    QStringList titles_;
    QList<uikit::SettingLanternCell *> rows_;
};

} // namespace pravelo::camerasettings
