#pragma once
// The recording page of the settings dialog: the folder local recordings are saved in (shown,
// opened in the file browser, changed through a folder chooser unless a recording runs) and the
// longest length of one recording file, after which a running recording goes on in a new file.

#include <QLabel>
#include <QPixmap>

#include "shell/RunningJobs.h"
#include "shell/SettingLanternCell.h"
#include "uikit/RectButton.h"

namespace pravelo::devices {
class StudioSettings;
}

namespace pravelo::uikit {
class PopoverView;
}

namespace pravelo::shell {

// A value box: a rounded border, the title at the left (cut in the middle when too long) and an
// image at the right edge.
class SettingBoxButton : public uikit::BaseButton {
    Q_OBJECT
public:
    SettingBoxButton(const QString &imageName, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap image_;
};

class SettingRecordView : public BaseSettingView {
    Q_OBJECT
public:
    // The file lengths offered, in minutes.
    static constexpr int kFileTimes[] = {10, 20, 30, 60, 120};

    SettingRecordView(devices::StudioSettings &settings, const RunningJobs &jobs, QWidget *parent = nullptr);

    QLabel *saveTitleL() const { return saveTitleL_; }
    SettingBoxButton *localPathSelectBtn() const { return localPathSelectBtn_; }
    uikit::BaseButton *changePathBtn() const { return changePathBtn_; }
    uikit::BaseButton *openPathBtn() const { return openPathBtn_; }
    QLabel *recordTimeTitleL() const { return recordTimeTitleL_; }
    SettingBoxButton *recordTimeSetBtn() const { return recordTimeSetBtn_; }

    // The text of the file-length menu's item for `minutes` ("60" and the unit).
    static QString fileTimeItem(int minutes);

protected:
    void setupUI() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void bindActions();
    void openFolder();
    void changeFolder();
    void chooseFileTime();
    void showFolder();
    void layoutParts();

    devices::StudioSettings &settings_;
    const RunningJobs &jobs_;
    QLabel *saveTitleL_;
    SettingBoxButton *localPathSelectBtn_;
    uikit::BaseButton *changePathBtn_;
    uikit::BaseButton *openPathBtn_;
    QWidget *separator_;
    QLabel *recordTimeTitleL_;
    SettingBoxButton *recordTimeSetBtn_;
};

} // namespace pravelo::shell
