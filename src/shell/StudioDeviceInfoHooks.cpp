#include "shell/StudioDeviceInfoHooks.h"

#include "devices/QVConnectedService.h"
#include "devices/QVDeviceEntity.h"
#include "devices/QVGlobalManger.h"
#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

void StudioDeviceInfoHooks::checkDevicesRecording()
{
    devices::QVGlobalManger::shared().checkDevicesRecording();
}

bool StudioDeviceInfoHooks::haveDeviceSdEnough()
{
    return devices::QVGlobalManger::shared().haveDeviceSdEnough();
}

void StudioDeviceInfoHooks::haveDeviceLiving()
{
    if (devices::QVConnectedService *service = devices::QVConnectedService::shared())
        service->haveDeviceLiving();
}

void StudioDeviceInfoHooks::spaceUnEnoughTip()
{
    devices::QVConnectedService *service = devices::QVConnectedService::shared();
    if (!service)
        return;
    for (const devices::EntityPtr &entity : service->connectedDevices())
        if (entity && entity->baseInfo().sdRestTime < 600)
            uikit::ViewUtility::showToastFail(entity->deviceShortName() + uikit::localized("recordStopSuccess"));
}

void StudioDeviceInfoHooks::recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName)
{
    uikit::ViewUtility::showToastFail(deviceName + uikit::localized("recordPreditTime") + QString::number(restMinutes) +
                                      uikit::localized("globalSetRecordTimeUnit"));
}

} // namespace pravelo::shell
