#pragma once
// The studio a test program's windows and delegates run over, built as the program builds its own
// (shell/Studio.h) over the test's private settings store and the delivered presets. One for the
// whole program and never destroyed: the connected-camera service a delegate makes in it stays for
// the process, and its cameras read these settings.

#include "devices/DeviceServices.h"
#include "devices/StudioSettings.h"
#include "platform/UserDefaults.h"
#include "shell/Studio.h"

namespace pravelo::test {

inline shell::Studio &testStudio()
{
    static auto *studio = new shell::Studio(
        shell::Studio::Parts{platform::UserDefaults::standard(), devices::StudioSettings::deliveredPresets(), {}});
    return *studio;
}

} // namespace pravelo::test
