#include "camerasettings/CameraSettingController.h"

#include "camerasettings/CameraImageSetView.h"
#include "camerasettings/CameraSettingAboutView.h"
#include "camerasettings/CameraSettingBaseView.h"
#include "camerasettings/CameraSettingButtonView.h"
#include "camerasettings/CameraSettingLightView.h"
#include "camerasettings/CameraSettingPowerView.h"
#include "camerasettings/CameraSettingRistView.h"
#include "camerasettings/CameraSettingStatusView.h"
#include "camerasettings/SettingRows.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/SettingView.h"

namespace pravelo::camerasettings {

using namespace pravelo::devices;

const QStringList &CameraSettingController::itemTitleKeys()
{
    static const QStringList keys{"camSetState",         "camSetBasic", "camSetButton", "camSetLights", "camSetPower",
                                  "camSetStreamAddress", "camSetAbout"};
    return keys;
}

const QStringList &CameraSettingController::itemImages()
{
    static const QStringList images{"camera_set_state", "camera_set_base", "camera_set_button", "camera_set_light",
                                    "camera_set_power", "camera_set_rist", "camera_set_about"};
    return images;
}

const QStringList &CameraSettingController::itemSelImages()
{
    static const QStringList images = [] {
        QStringList selected;
        for (const QString &image : itemImages())
            selected << image + QStringLiteral("_sel");
        return selected;
    }();
    return images;
}

QList<bool> CameraSettingController::itemEnableSets(const QVDeviceEntity &camera)
{
    if (camera.connectType() == QVDeviceEntity::Usb)
        return {true, true, false, true, false, false, true};
    return {};
}

uikit::SettingView *CameraSettingController::makeCameraSettingView(CameraSettingManager &manager,
                                                                   const EntityPtr &camera)
{
    QStringList titles;
    for (const QString &key : itemTitleKeys())
        titles << uikit::localized(key);
    const QList<uikit::BaseSettingView *> pages{
        new CameraSettingStatusView(camera),         new CameraSettingBaseView(manager, camera),
        new CameraSettingButtonView(manager, camera), new CameraSettingLightView(manager, camera),
        new CameraSettingPowerView(manager, camera),  new CameraSettingRistView(manager, camera),
        new CameraSettingAboutView(manager, camera),
    };
    return new uikit::SettingView(titles, itemImages(), itemSelImages(),
                                  camera ? itemEnableSets(*camera) : QList<bool>{}, pages, 0);
}

uikit::AlertView *CameraSettingController::showCameraSettings(CameraSettingManager &manager)
{
    const EntityPtr camera = manager.currentDevice();
    if (!camera) {
        PV_LOG_INFO("Camera settings not opened: no camera is chosen");
        return nullptr;
    }
    return showPageDialog(uikit::localized("camCameraSet"), makeCameraSettingView(manager, camera));
}

uikit::AlertView *CameraSettingController::showImageSettings(CameraSettingManager &manager)
{
    const EntityPtr camera = manager.currentDevice();
    if (!camera) {
        PV_LOG_INFO("Image settings not opened: no camera is chosen");
        return nullptr;
    }
    return showPageDialog(uikit::localized("camImageSet"), new CameraImageSetView(manager, camera));
}

} // namespace pravelo::camerasettings
