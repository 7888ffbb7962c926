#pragma once
// Opens the recording settings: the stored local quality is first lowered to the pulled stream's
// when it is better (a recording never asks for a larger picture than the cameras send), then a
// new RecorderSettingView opens in the dialog "record" with a close button and no button row.
//
// Threads: main thread.

#include "screen/RecorderSettingView.h"

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::screen {

class RecorderSettingController {
public:
    // The dialog, or null when there is no window to show it in or no jobs are given.
    static uikit::AlertView *showRecorderSetting(RecorderSettingView::Options options);
};

} // namespace pravelo::screen
