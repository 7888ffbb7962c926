/*
 * Forwards the requests of a camera's info model to the global manager, the connected-device
 * service or the toasts, keeping no result of its own.
 */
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
    // The getter is asked each time and may give null early on; the request is then dropped, not
    // kept for later.
    if (devices::QVConnectedService *cameras = cameras_())
        cameras->haveDeviceLiving();
}

void StudioDeviceInfoHooks::spaceUnEnoughTip()
{
    if (devices::QVConnectedService *cameras = cameras_())
        screen::RecordSaveToast::spaceUnEnoughTip(*cameras);
}

void StudioDeviceInfoHooks::recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName)
{
    screen::RecordSaveToast::recordWillEndTipWithRestTime(restMinutes, deviceName);
}

} // namespace pravelo::shell
