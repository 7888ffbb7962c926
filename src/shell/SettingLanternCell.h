#pragma once
// The settings page and row live in uikit, where every screen's settings pages reach them; the
// shell's pages keep their names here.

#include "uikit/SettingLanternCell.h"

namespace pravelo::shell {

using uikit::BaseSettingView;
using uikit::SettingLanternCell;
using uikit::setLabelColor;
using uikit::settingLabel;
using uikit::settingSeparator;

} // namespace pravelo::shell
