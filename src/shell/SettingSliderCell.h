#pragma once
// The slider row lives in uikit, where every screen's settings pages reach it; the shell's pages
// keep its name here.

#include "uikit/SettingSliderCell.h"

namespace pravelo::shell {

using uikit::SettingSliderCell;

} // namespace pravelo::shell
