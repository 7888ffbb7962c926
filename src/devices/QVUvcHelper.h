#pragma once
// Plain-integer access to one USB camera's UVC controls by name ("brightness",
// "power-line-frequency", ... the names of UVCController's table), for the UVC test page:
// read range, default and current value, write a value, reset to the default, ask whether a
// control can be read or written. A missing camera or control gives NO or four zeros; nothing
// is logged. Used from its page's thread; requests block it until the camera answers.
//
// Reading: each of maximum, minimum, default and a fresh current value is taken in its text
// form and becomes the text's leading decimal integer (0 without one, saturated to 32 bits);
// "true" and "false" give 1 and 0 for the default and current value. Multi-field controls
// (pan-tilt-abs) have braced text forms and so read as zeros.
// Writing: the value is scanned as decimal text into the control's current value (range,
// step and default applied; INFO lines only) and then written; YES only when both the scan
// and the camera's write succeed.

#include "devices/QVBaseDevice.h"
#include "devices/QVUvcValue.h"
#include "devices/UVCController.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace pravelo::devices {

class QVUvcHelper {
public:
    explicit QVUvcHelper(std::unique_ptr<UVCController> controller = nullptr);

    // The helper for a USB device: its controller is the one at the device's locationID
    // (platform/UsbLocation.h), and stays none when no device there has a video control
    // interface; the helper is made all the same.
    static std::unique_ptr<QVUvcHelper> UvcHelperWithDevice(const QVBaseDevice &device, const UvcSystem &system = {});
    static std::unique_ptr<QVUvcHelper> UvcHelperWithLocationId(std::uint32_t locationId,
                                                                const UvcSystem &system = {});

    UVCController *uvcController() const { return uvcController_.get(); }
    void setUvcController(std::unique_ptr<UVCController> controller) { uvcController_ = std::move(controller); }

    QVUvcValue getValueWithName(std::string_view name);
    bool setValueWithName(std::string_view name, std::int32_t value);
    bool resetWithName(std::string_view name);
    bool supportsGetValueWithName(std::string_view name);
    bool supportsSetValueWithName(std::string_view name);
    static QVUvcValue controlGetValue(UVCControl *control);

private:
    UVCControl *control(std::string_view name);

    std::unique_ptr<UVCController> uvcController_;
};

} // namespace pravelo::devices
