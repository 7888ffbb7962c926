#pragma once
// The entry points that open a camera's dialogs for the manager's current camera: the settings
// dialog with its seven pages, and the image dialog (the microphone list opens through
// CameraMicListView::showInAlert). The assist panel's rows set the current camera and then call
// one of them. Every opening builds new pages for that camera, which keep working on it even when
// another camera becomes current while the dialog is open. Without a current camera nothing opens
// and a log line says why.
//
// Threads: main thread.

#include "camerasettings/CameraSettingManager.h"

#include <QList>
#include <QStringList>

namespace pravelo::uikit {
class AlertView;
class BaseSettingView;
class SettingView;
} // namespace pravelo::uikit

namespace pravelo::camerasettings {

class CameraSettingController {
public:
    // The seven tabs in menu order: title keys and menu images.
    static const QStringList &itemTitleKeys();
    static const QStringList &itemImages();
    static const QStringList &itemSelImages();
    // Which tabs a camera can use: all for a network camera (an empty list), for a USB camera all
    // but the button, power and stream-address tabs, which need the control connection.
    static QList<bool> itemEnableSets(const devices::QVDeviceEntity &camera);

    // The settings dialog's body for `camera`, first tab shown.
    static uikit::SettingView *makeCameraSettingView(CameraSettingManager &manager, const devices::EntityPtr &camera);

    static uikit::AlertView *showCameraSettings(CameraSettingManager &manager);
    static uikit::AlertView *showImageSettings(CameraSettingManager &manager);
};

} // namespace pravelo::camerasettings
