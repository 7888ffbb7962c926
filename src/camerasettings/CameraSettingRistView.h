#pragma once
// The stream-address page of a network camera's settings: a switch that opens or closes the
// camera's own RIST stream address (11023), and, while it is open, the address in listener form
// ("rist://@host:port") with a button that copies it to the clipboard. Opening asks for the
// address in a dialog that proposes one (StreamAddressProposal).
//
// The page follows the camera's answer: an open or close the camera confirms is stored in the
// model and shown; one it refuses leaves the page as the camera still is (switch off and no
// address after a refused open; switch on and the address after a refused close) and says so
// naming the camera (CameraFailureNotice.h); no answer in time counts as a refusal. Built for one camera; without it, or once it has left, the switch is
// disabled and nothing is sent.
//
// Threads: main thread; the camera's answers arrive there.

#include "camerasettings/PageCamera.h"
#include "camerasettings/StreamAddressProposal.h"
#include "uikit/AlertView.h"
#include "uikit/SettingLanternCell.h"

#include <QLineEdit>
#include <QPointer>

namespace pravelo::camerasettings {

class CameraSettingRistView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    static constexpr int kSwitchRowHeight = 100;

    CameraSettingRistView(CameraSettingManager &manager, const devices::EntityPtr &camera,
                          QWidget *parent = nullptr);

    uikit::SettingLanternCell *ristCell() const { return ristCell_; }
    uikit::SettingLanternCell *urlCell() const { return urlCell_; }
    // The address dialog and its field while the dialog is open.
    uikit::AlertView *addressDialog() const { return addressDialog_; }
    QLineEdit *addressField() const { return addressField_; }

    // The port check of the proposals (tests); PortTool::isPortAvailable when empty.
    void setPortCheck(StreamAddressProposal::PortCheck check) { portCheck_ = std::move(check); }

    // Shows the switch and the address as the model holds them.
    void refreshAddress();
    // Opens the dialog that asks for the address to open, with a proposal.
    void showAddressInput();
    // Puts the shown address on the clipboard and says so.
    void copyAddress();

protected:
    void setupUI() override;

private:
    void switchTapped();
    void openAddress(const QString &address);
    void closeAddress();
    void disableControls();

    PageCamera camera_;
    uikit::SettingLanternCell *ristCell_ = nullptr;
    uikit::SettingLanternCell *urlCell_ = nullptr;
    QPointer<uikit::AlertView> addressDialog_;
    QPointer<QLineEdit> addressField_;
    StreamAddressProposal::PortCheck portCheck_;
};

} // namespace pravelo::camerasettings
