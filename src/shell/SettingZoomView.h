#pragma once
// The crop and zoom page of the settings dialog: the zoom factor of the zoom button and the two
// glide times of the crop tools, each on a slider row and stored when the user finishes a change.

#include <array>

#include "shell/SettingLanternCell.h"
#include "shell/SettingSliderCell.h"

namespace pravelo::devices {
class StudioSettings;
}

namespace pravelo::shell {


class SettingZoomView : public BaseSettingView {
    Q_OBJECT
public:
    explicit SettingZoomView(devices::StudioSettings &settings, QWidget *parent = nullptr);

    // Rows: zoom factor, zoom time, glide time.
    SettingSliderCell *row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

protected:
    void setupUI() override;

private:
    devices::StudioSettings &settings_;
    std::array<SettingSliderCell *, 3> rows_{};
};

} // namespace pravelo::shell
