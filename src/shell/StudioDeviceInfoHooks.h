#pragma once
// What a camera's info model asks of the studio: the global manager re-checks the recordings and
// the cards' remaining time, the connected-device service its live flag, and the card warnings
// show as toasts.

#include "devices/QVDeviceBaseInfo.h"

#include <functional>

namespace pravelo::devices {
class QVConnectedService;
}
namespace pravelo::output {
class QVGlobalManger;
}

namespace pravelo::shell {

class StudioDeviceInfoHooks : public devices::QVDeviceInfoHooks {
public:
    // The studio's connected cameras when made, else null: the cameras are made after the hooks.
    using Cameras = std::function<devices::QVConnectedService *()>;

    // Over the studio's jobs, which outlive the hooks' use, and its cameras.
    StudioDeviceInfoHooks(output::QVGlobalManger &jobs, Cameras cameras) : jobs_(jobs), cameras_(std::move(cameras)) {}

    void checkDevicesRecording() override;
    bool haveDeviceSdEnough() override;
    void haveDeviceLiving() override;
    void spaceUnEnoughTip() override;
    void recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName) override;

private:
    output::QVGlobalManger &jobs_;
    Cameras cameras_;
};

} // namespace pravelo::shell
