#pragma once
// The image settings of one camera: HDR, anti-flicker (50/60 Hz; the stream is started again),
// automatic flip, exposure metering, horizontal and vertical mirror, and the camera mode. In
// automatic mode the filter area holds the colour presets (SettingImageFilterCell), in manual mode
// the adjustments (SettingImageMajorFileterCell). Each change is stored in the camera's image model
// and sent to the camera the page was built for. "Apply to all" copies the image settings to every
// other connected camera after a confirmation.
//
// Switching to manual mode, and the apply flow, speak to a camera's control connection directly: a
// USB camera has no commands for the adjustments, so its manual mode is not offered, and in the
// apply flow it only takes the models and a restarted stream. Without a camera the page is empty
// and sends nothing.
//
// Threads: main thread; the delayed part of the apply flow runs there too.

#include "camerasettings/PageCamera.h"
#include "camerasettings/SettingButtonsCell.h"
#include "camerasettings/SettingImageFilterCell.h"
#include "camerasettings/SettingImageMajorFileterCell.h"
#include "uikit/AlertView.h"
#include "uikit/BaseView.h"

#include <QPointer>
#include <QStringList>

#include <chrono>

class QVBoxLayout;

namespace pravelo::camerasettings {

class CameraImageSetView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int pageWidth = 720;
    static constexpr int pageHeight = 700;
    static constexpr int kRowHeight = 60;
    // The pause before the apply flow sends the power-line frequency and restarts a stream.
    static constexpr std::chrono::milliseconds kFrequencyDelay{1000};
    // How long the apply flow's loading indicator stays up.
    static constexpr double kApplyLoadingSeconds = 5.0;

    CameraImageSetView(CameraSettingManager &manager, const devices::EntityPtr &camera, QWidget *parent = nullptr);

    const QStringList &titles() const { return titles_; }
    uikit::SettingLanternCell *hdrRow() const { return hdrRow_; }
    SettingButtonsCell *flickerRow() const { return flickerRow_; }
    uikit::SettingLanternCell *flipRow() const { return flipRow_; }
    SettingButtonsCell *meteringRow() const { return meteringRow_; }
    SettingButtonsCell *mirrorRow() const { return mirrorRow_; }
    SettingButtonsCell *modeRow() const { return modeRow_; }
    SettingImageFilterCell *filterCell() const { return filterCell_; }
    SettingImageMajorFileterCell *majorCell() const { return majorCell_; }
    QWidget *filterView() const { return filterView_; }
    uikit::CustomButton *outBtn() const { return outBtn_; }
    uikit::CustomButton *allSetBtn() const { return allSetBtn_; }
    // The apply-to-all question while it is open.
    uikit::AlertView *applyDialog() const { return applyDialog_; }

    // Puts the preset row (0) or the adjustment row (1) in the filter area; with `send` the camera
    // switches to that mode.
    void showFilterArea(int mode, bool send);
    void confirmApplyToAll();
    void applyToAllCameras();

private:
    void setupUI();
    void buildRows(devices::QVDeviceEntity &camera);
    void layoutButtons();
    uikit::SettingLanternCell *switchRow(const QString &title, bool on);
    void switchTapped(uikit::SettingLanternCell *row, std::intptr_t devices::QVDeviceImageInfo::*field,
                      devices::QVMsgCode code);
    void optionChosen(int row, int index);
    // The mode, preset and adjustments of this page's camera, into `target`'s model and onto its
    // control connection.
    void copyAdjustments(devices::QVDeviceEntity &target) const;
    // HDR, flip, metering, mirror and power-line frequency likewise; the frequency and a stream
    // restart follow after kFrequencyDelay.
    void copySwitches(const devices::EntityPtr &target) const;

    PageCamera camera_;
    QStringList titles_;
    QWidget *stackView_;
    QVBoxLayout *stack_;
    uikit::SettingLanternCell *hdrRow_ = nullptr;
    SettingButtonsCell *flickerRow_ = nullptr;
    uikit::SettingLanternCell *flipRow_ = nullptr;
    SettingButtonsCell *meteringRow_ = nullptr;
    SettingButtonsCell *mirrorRow_ = nullptr;
    SettingButtonsCell *modeRow_ = nullptr;
    SettingImageFilterCell *filterCell_ = nullptr;
    SettingImageMajorFileterCell *majorCell_ = nullptr;
    QWidget *filterView_;
    uikit::CustomButton *outBtn_;
    uikit::CustomButton *allSetBtn_;
    QPointer<uikit::AlertView> applyDialog_;
};

} // namespace pravelo::camerasettings
