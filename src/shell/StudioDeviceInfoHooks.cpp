#include "shell/StudioDeviceInfoHooks.h"

#include "devices/QVConnectedService.h"
#include "output/jobs/QVGlobalManger.h"
#include "screen/RecordSaveToast.h"

namespace pravelo::shell {

void StudioDeviceInfoHooks::checkDevicesRecording()
{
    jobs_.checkDevicesRecording();
}

bool StudioDeviceInfoHooks::haveDeviceSdEnough()
{
    return jobs_.haveDeviceSdEnough();
}

void StudioDeviceInfoHooks::haveDeviceLiving()
{
    cameras_.haveDeviceLiving();
}

void StudioDeviceInfoHooks::spaceUnEnoughTip()
{
    screen::RecordSaveToast::spaceUnEnoughTip(cameras_);
}

void StudioDeviceInfoHooks::recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName)
{
    screen::RecordSaveToast::recordWillEndTipWithRestTime(restMinutes, deviceName);
}

} // namespace pravelo::shell
