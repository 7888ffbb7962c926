#pragma once
// The latency page of the settings dialog: three rows (high, standard, low) of which one is
// chosen. A click stores the level (1 to 3) and sends it at once to every listed camera with a
// control session (network cameras; USB cameras have none), the chosen row included; nothing
// waits for the cameras' answers. A stored level outside 1 to 3 shows no row chosen.

#include <QList>

#include "shell/SettingLanternCell.h"

namespace pravelo::devices {
class QVConnectedService;
class StudioSettings;
} // namespace pravelo::devices

namespace pravelo::shell {

class SettingLanternView : public BaseSettingView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 112;

    // `cameras` may be null: a click then only stores the level.
    SettingLanternView(devices::StudioSettings &settings, devices::QVConnectedService *cameras,
                       QWidget *parent = nullptr);

    const QList<SettingLanternCell *> &rows() const { return rows_; }
    SettingLanternCell *selecetedCell() const { return selecetedCell_; }

protected:
    void setupUI() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rowClicked(SettingLanternCell *row, int index);

    devices::StudioSettings &settings_;
    devices::QVConnectedService *cameras_;
    QList<SettingLanternCell *> rows_;
    SettingLanternCell *selecetedCell_ = nullptr;
    QWidget *bottomLine_ = nullptr;
};

// Gives a row of a one-choice list its radio images and shows them.
void setRadioImages(SettingLanternCell *row);

} // namespace pravelo::shell
