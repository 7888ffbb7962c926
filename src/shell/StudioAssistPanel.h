#pragma once
// The assist panel as the running studio shows it: its camera and audio pages connected to the
// studio's own screens and services (the camera search dialog, the camera the settings work on,
// the output hub's sound controls).
// The main window gives it to the home screen as its assist panel; screens made without it, as in
// tests, keep the empty area and start no service.

#include "assist/AudioListEnvironment.h"

#include <functional>

class QWidget;

namespace pravelo::output {
class MediaOutputService;
}

namespace pravelo::shell {

class Studio;

QWidget *makeStudioAssistPanel(Studio &studio, QWidget *parent);

// The audio page's total-output row on a hub: its gain in dB, mute and level. The hub is asked
// for at each use, so the studio's own is made on first use, not with the panel.
void connectOutputSound(assist::AudioListEnvironment &audio, std::function<output::MediaOutputService &()> hub);

} // namespace pravelo::shell
