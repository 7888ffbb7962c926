#pragma once
// The assist panel as the running studio shows it: its camera and audio pages connected to the
// studio's own screens and services (the camera search dialog, the camera the settings work on,
// the output hub's sound controls).
// Start-up installs it as the home screen's assist-panel factory; screens made without it, as in
// tests, keep the empty area and start no service.

class QWidget;

namespace pravelo::shell {

QWidget *makeStudioAssistPanel(QWidget *parent);

} // namespace pravelo::shell
