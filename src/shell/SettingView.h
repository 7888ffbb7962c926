#pragma once
// The settings container lives in uikit, where the camera settings reach it too; the shell's
// settings dialog keeps its name here.

#include "uikit/SettingView.h"

namespace pravelo::shell {

using uikit::SettingView;

} // namespace pravelo::shell
