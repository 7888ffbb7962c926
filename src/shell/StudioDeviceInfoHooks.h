#pragma once
// What a camera's info model asks of the studio: the global manager re-checks the recordings and
// the cards' remaining time, the connected-device service its live flag, and the card warnings
// show as toasts.

#include "devices/QVDeviceBaseInfo.h"

namespace pravelo::devices {
class QVConnectedService;
}
namespace pravelo::output {
class QVGlobalManger;
}

namespace pravelo::shell {

class StudioDeviceInfoHooks : public devices::QVDeviceInfoHooks {
public:
    // Over the studio's jobs and connected cameras, which outlive the hooks' use.
    StudioDeviceInfoHooks(output::QVGlobalManger &jobs, devices::QVConnectedService &cameras)
        : jobs_(jobs), cameras_(cameras)
    {
    }

    void checkDevicesRecording() override;
    bool haveDeviceSdEnough() override;
    void haveDeviceLiving() override;
    void spaceUnEnoughTip() override;
    void recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName) override;

private:
    output::QVGlobalManger &jobs_;
    devices::QVConnectedService &cameras_;
};

} // namespace pravelo::shell
