#pragma once
// What a camera's info model asks of the studio: the global manager re-checks the recordings and
// the cards' remaining time, the connected-device service its live flag, and the card warnings
// show as toasts.

#include "devices/QVDeviceBaseInfo.h"

namespace pravelo::output {
class QVGlobalManger;
}

namespace pravelo::shell {

class StudioDeviceInfoHooks : public devices::QVDeviceInfoHooks {
public:
    // Over the studio's jobs, which outlive the hooks' use.
    explicit StudioDeviceInfoHooks(output::QVGlobalManger &jobs) : jobs_(jobs) {}

    void checkDevicesRecording() override;
    bool haveDeviceSdEnough() override;
    void haveDeviceLiving() override;
    void spaceUnEnoughTip() override;
    void recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName) override;

private:
    output::QVGlobalManger &jobs_;
};

} // namespace pravelo::shell
