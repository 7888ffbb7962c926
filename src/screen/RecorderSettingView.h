#pragma once
// The panel a user fills in before recording (442 x 700, the content of the "record" dialog):
// record on this computer, on the cameras' SD cards, or both, each at its quality ("1080p" ...
// "360p"); the room of the recording folder's disk and of every connected network camera's card,
// with the recording time each holds; and the start button, enabled while either switch is on.
//
// A storage that holds less than ten minutes at its quality cannot record: the local switch is
// then shown off and disabled, a camera is marked unable to record (`canRecord`), and when no
// camera can, or one streams live on its own, the camera switch is shown off and disabled. The
// stored settings change only through the user's own toggles and choices. A quality preset
// without a positive "videoBitrate" cannot predict and counts the same as no room.
//
// Every network camera is sent its record preset (12003 "set_record_resolution", the whole
// preset of the camera quality) when the camera list is built, when a card's used space changes,
// and when the user picks another camera quality; USB cameras have no card and get nothing.
//
// The start: a local recording through the global manager, then its room watch
// (LocalRecordWatch.h); the cameras' card recordings, which close the dialog when the first camera
// confirms and leave it open when none does.
//
// Threads: main thread; card changes reported elsewhere are handled on the main thread.

#include "uikit/BaseView.h"

#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace pravelo::devices {
class QVConnectedService;
class QVDeviceEntity;
}
namespace pravelo::output {
class QVGlobalManger;
}

namespace pravelo::uikit {
class CustomButton;
class SettingLanternCell;
}

namespace pravelo::screen {

class RecorderSpaceView;

class RecorderSettingView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 700;
    static constexpr int kQualityMenuWidth = 120;
    static constexpr std::size_t kSetRecordResolution = 12003;

    // Used and total bytes of a file system.
    struct DiskSpace {
        std::int64_t used = 0;
        std::int64_t total = 0;
    };
    // The room of the file system holding a folder; none when it cannot be read.
    using DiskProbe = std::function<std::optional<DiskSpace>(const QString &folder)>;

    struct Options {
        output::QVGlobalManger *global = nullptr;      // the studio's jobs; required
        devices::QVConnectedService *cameras = nullptr; // the studio's cameras; none when null
        DiskProbe diskSpace;                            // the real file system's when empty
        std::chrono::milliseconds secondLength{1000};   // one second of the room watch
    };

    explicit RecorderSettingView(Options options, QWidget *parent = nullptr);

    // The four quality names, position i being quality index i, 0 the best.
    static const QStringList &recorderQuality();
    // The file system of `folder` as QStorageInfo sees it.
    static std::optional<DiskSpace> folderDiskSpace(const QString &folder);

    // What the quality menus' choice of row `index` does.
    void chooseLocalQuality(int index);
    void chooseDeviceQuality(int index);
    // What a click on a switch does.
    void toggleLocal();
    void toggleDevice();
    // What the start button does.
    void startButtonTapped();

    uikit::SettingLanternCell *recordLocalCell() const { return recordLocalCell_; }
    uikit::SettingLanternCell *recordQualityCell() const { return recordQualityCell_; }
    RecorderSpaceView *localSpaceCell() const { return localSpaceCell_; }
    uikit::SettingLanternCell *recordDeviceCell() const { return recordDeviceCell_; }
    uikit::SettingLanternCell *deviceQualityCell() const { return deviceQualityCell_; }
    QScrollArea *scrollView() const { return scrollView_; }
    uikit::CustomButton *startBtn() const { return startBtn_; }
    // The space views of the last rebuild, in the order of the connected cameras then.
    std::vector<RecorderSpaceView *> cameraSpaceViews() const;
    double localRecordRestTime() const { return localRecordRestTime_; }
    bool localSwitchOn() const;
    bool deviceSwitchOn() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct CameraRow {
        std::weak_ptr<devices::QVDeviceEntity> camera;
        RecorderSpaceView *space = nullptr;
    };

    void setupUI();
    void layoutBottom();
    void bindActions();
    void observeCameraSpace();
    void reloadCameras();
    // Reads the recording folder's room into the local space view, then refreshes as below.
    void readLocalRoom();
    void refreshLocalSpace();
    void refreshCameraSpace(bool sendToCameras);
    void refreshStartButton();
    void showQualityMenu(uikit::CustomButton *anchor, void (RecorderSettingView::*choose)(int));
    // "videoBitrate" of a quality's preset in `presets`; none (and a log line) when not positive.
    static std::optional<std::int64_t> presetBitrate(const QJsonObject &presets, std::uint64_t quality);

    Options options_;
    uikit::SettingLanternCell *recordLocalCell_;
    uikit::SettingLanternCell *recordQualityCell_;
    RecorderSpaceView *localSpaceCell_;
    QWidget *separator_;
    uikit::SettingLanternCell *recordDeviceCell_;
    uikit::SettingLanternCell *deviceQualityCell_;
    QScrollArea *scrollView_;
    QWidget *camerasView_;
    QVBoxLayout *camerasLayout_;
    uikit::CustomButton *startBtn_;
    std::vector<CameraRow> cameraRows_;
    double localRecordRestTime_ = 0;
};

} // namespace pravelo::screen
