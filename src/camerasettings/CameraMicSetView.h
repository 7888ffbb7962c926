#pragma once
// Pairing a wireless microphone with a camera: three illustrated steps, a hint and a connect
// button, scrolling inside the dialog. Connect asks the camera to pair (11020, type 6, no values)
// behind the loading indicator. The camera's answer removes the indicator and says how it went
// ("audioMatchSuccess" for code 32, "audioMatchFailed" otherwise); with no answer in time an
// alert says "deviceNoWirelessMicTip" and what to do, unless the camera already reports its
// wireless microphones in use. A USB camera has no control connection: nothing is sent and the
// time-out decides.
//
// Built for one camera, held weakly; an answer that comes after the page is gone does nothing.
//
// Threads: main thread (the control connection answers there).

#include "camerasettings/PageCamera.h"
#include "uikit/CustomButton.h"
#include "uikit/SettingLanternCell.h"

#include <QStringList>

class QScrollArea;

namespace pravelo::camerasettings {

class CameraMicSetView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 678;
    static constexpr int kContentHeight = 760; // at least: the steps scroll inside the page
    static constexpr int kItemWidth = 392;
    static constexpr devices::QVMsgCode kPairMicrophone = 11020;

    CameraMicSetView(CameraSettingManager &manager, const devices::EntityPtr &camera, QWidget *parent = nullptr);

    const QStringList &steps() const { return steps_; }
    const QStringList &stepImgs() const { return stepImgs_; }
    QScrollArea *scrollView() const { return scrollView_; }
    QWidget *stackView() const { return stackView_; }
    uikit::CustomButton *connectButton() const { return connectBtn_; }

    // The connect button's action.
    void pairTapped();
    // The loading indicator's time-out.
    void pairTimedOut();

protected:
    void setupUI() override;

private:
    void showOutcome(const QString &camera, devices::CameraAnswer answer);

    PageCamera camera_;
    QStringList steps_;
    QStringList stepImgs_;
    QScrollArea *scrollView_ = nullptr;
    QWidget *stackView_ = nullptr;
    uikit::CustomButton *connectBtn_ = nullptr;
};

} // namespace pravelo::camerasettings
