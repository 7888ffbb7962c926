#pragma once
// The stream-input quality page of the settings dialog: four presets (1080p, 720p, 480p, 360p)
// with their bitrates, one chosen. A click stores the preset, makes every listed camera start its
// stream again at it and then announces the new resolution once. While a live stream or a
// recording runs a click is refused: every row stays as it was, nothing is stored or sent, and a
// notice says why. A preset without a bitrate shows "-" for it.

#include <QList>
#include <QStringList>

#include "shell/RunningJobs.h"
#include "shell/SettingLanternCell.h"

namespace pravelo::devices {
class QVConnectedService;
class StudioSettings;
} // namespace pravelo::devices

namespace pravelo::shell {

class SettingPullQualityView : public BaseSettingView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 112;

    // `cameras` may be null: a click then stores and announces only. No change while `jobs` run.
    SettingPullQualityView(devices::StudioSettings &settings, devices::QVConnectedService *cameras,
                           const RunningJobs &jobs, QWidget *parent = nullptr);

    static const QStringList &presetKeys();

    const QList<SettingLanternCell *> &rows() const { return rows_; }
    SettingLanternCell *selecetedCell() const { return selecetedCell_; }
    const QStringList &videoQualitys() const { return videoQualitys_; }
    const QStringList &audioQualitys() const { return audioQualitys_; }

protected:
    void setupUI() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rowClicked(SettingLanternCell *row, int index);

    devices::StudioSettings &settings_;
    devices::QVConnectedService *cameras_;
    const RunningJobs &jobs_;
    QList<SettingLanternCell *> rows_;
    SettingLanternCell *selecetedCell_ = nullptr;
    QStringList videoQualitys_;
    QStringList audioQualitys_;
};

} // namespace pravelo::shell
