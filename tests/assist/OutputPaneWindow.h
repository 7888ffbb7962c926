#pragma once
// The edit tab's real output pane in a window of its own, its picture 640 x 360 above the room of
// the live strip, holding the views of `service`'s materials.

#include "screen/OutputVideoViewController.h"

#include <QWidget>

namespace pravelo::test {

inline screen::OutputVideoViewController *showOutputPane(QWidget &window, output::MaterialService &service,
                                                         devices::QVConnectedService *cameras = nullptr)
{
    window.resize(640, 360 + screen::OutputVideoViewController::kBottomSpace);
    screen::ScreenServices services;
    services.materials = &service;
    services.cameras = cameras;
    auto *pane = new screen::OutputVideoViewController(services, &window);
    pane->setGeometry(window.rect());
    window.show();
    return pane;
}

} // namespace pravelo::test
