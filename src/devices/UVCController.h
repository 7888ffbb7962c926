#pragma once
// One USB Video Class camera's image controls, by name. The controller finds the camera's
// video control interface (class 14, subclass 1) in sysfs, learns from its class-specific
// descriptors (UvcDescriptors.h) which controls the camera announces, and sends the class
// requests of the control table below through a transport (platform/UvcRequestTransport.h;
// on Linux the V4L2 one, opened at the first request and kept open).
//
// A request, as the USB Video Class defines it:
//   bmRequestType  0xA1 for GET, 0x21 for SET_CUR
//   bRequest       GET_CUR 0x81, GET_MIN 0x82, GET_MAX 0x83, GET_RES 0x84, GET_INFO 0x86,
//                  GET_DEF 0x87, SET_CUR 0x01
//   wValue         selector << 8
//   wIndex         unit id << 8 | video control interface number; terminal controls always go
//                  to unit 1, processing-unit controls to the processing unit's id (2 until the
//                  descriptors give another)
//   wLength        the byte size of the control's type; 1 for GET_INFO
//
// Availability: a control is offered when its unit's bmControls has its bit set; a camera
// without the bitmap (no VC_HEADER, no such descriptor, bControlSize 0) offers every known
// control, and GET_INFO decides. A name is probed on the camera at most once per controller;
// names are case-sensitive.
//
// Threads: none of these classes locks. The class maps and the control types are built once
// (std::call_once); a controller and its controls are used from their caller's thread only,
// and requests block it until the camera answers.

#include "devices/UVCControl.h"
#include "devices/UvcDescriptors.h"
#include "platform/UsbLocation.h"
#include "platform/UvcRequestTransport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pravelo::devices {

// A USB device as sysfs shows it (/sys/bus/usb/devices/<name>).
struct UvcUsbDevice {
    std::string sysfsPath;
    std::string deviceName; // the device's "product" string, else its sysfs name
    std::uint32_t locationId = platform::kUnknownUsbLocation;
    std::uint16_t vendorId = 0xFFFF;
    std::uint16_t productId = 0xFFFF;
};

// Where lookups search and how a controller reaches its camera; tests hand a sysfs tree of
// their own and a transport twin.
struct UvcSystem {
    using TransportFactory =
        std::function<std::unique_ptr<platform::UvcRequestTransport>(const std::string &videoNode)>;
    std::string sysfsRoot = "/sys";
    TransportFactory makeTransport; // empty: the V4L2 transport on the video node
};

// One row of the control table.
struct UVCControlRow {
    const char *name;
    int unitKind; // platform::kUvcInputTerminal or kUvcProcessingUnit
    const char *unitKey;
    int selector;
    const char *typeString;
    int bit; // in the unit's bmControls
};

inline constexpr const char *kUvcInputTerminalIdKey = "UVC_INPUT_TERMINAL_ID";
inline constexpr const char *kUvcProcessingUnitIdKey = "UVC_PROCESSING_UNIT_ID";

class UVCController {
public:
    // Every USB device with a video control interface; none when there is none.
    static std::optional<std::vector<std::unique_ptr<UVCController>>> uvcControllers(const UvcSystem &system = {});
    static std::unique_ptr<UVCController> uvcControllerWithService(const UvcUsbDevice &device,
                                                                  const UvcSystem &system = {});
    static std::unique_ptr<UVCController> uvcControllerWithLocationId(std::uint32_t locationId,
                                                                     const UvcSystem &system = {});
    static std::unique_ptr<UVCController> uvcControllerWithVendorId(std::uint16_t vendorId, std::uint16_t productId,
                                                                   const UvcSystem &system = {});
    // The USB devices under the sysfs root, in name order.
    static std::vector<UvcUsbDevice> usbDevices(const std::string &sysfsRoot);

    // The control table (39 rows) and its maps by name.
    static const std::vector<UVCControlRow> &controlTable();
    static const std::map<std::string, int, std::less<>> &controlMapping();
    static const std::map<std::string, int, std::less<>> &terminalControlEnableMapping();
    static const std::map<std::string, int, std::less<>> &processingUnitControlEnableMapping();
    static std::vector<std::string> controlStrings();
    static int controlIndexForString(std::string_view name);
    // The parsed type of a row; null for an index out of the table (or a type string that
    // does not parse, which a test rules out).
    static std::shared_ptr<const UVCType> typeForControlIndex(int index);

    // A controller for a device whose video control interface was found elsewhere.
    UVCController(UvcUsbDevice device, const UvcVideoControlInfo &interface,
                  std::unique_ptr<platform::UvcRequestTransport> transport);
    ~UVCController();
    UVCController(const UVCController &) = delete;
    UVCController &operator=(const UVCController &) = delete;

    // The control of that name, made once and kept (owned by this controller); null when the
    // name is unknown, the camera does not offer it or its capabilities cannot be read.
    UVCControl *controlWithName(std::string_view name);
    bool controlIsNotAvailable(std::string_view name) const;

    bool capabilities(std::uint32_t *capabilities, int controlIndex);
    // Reads the limits a caller asks for (a non-null pointer to a value): minimum and maximum
    // together, then the step, then the default, setting 0x100, 0x200 and 0x400 in
    // `capabilities`. A limit the camera does not report becomes none; a minimum without a
    // maximum (or the reverse) makes both none.
    void getLowValue(std::optional<UVCValue> *low, std::optional<UVCValue> *high, std::optional<UVCValue> *stepSize,
                     std::optional<UVCValue> *defaultValue, std::uint32_t *capabilities, int controlIndex);
    bool getValue(UVCValue &value, int controlIndex);
    bool setValue(UVCValue &value, int controlIndex);
    bool getData(std::uint8_t *data, std::uint8_t request, std::uint16_t length, int controlIndex);
    bool setData(std::uint8_t *data, std::uint16_t length, int controlIndex);
    bool sendControlRequest(const platform::UvcControlRequest &request, const platform::UvcControlRow &row);

    const std::string &deviceName() const { return device_.deviceName; }
    std::uint32_t locationId() const { return device_.locationId; }
    std::uint16_t vendorId() const { return device_.vendorId; }
    std::uint16_t productId() const { return device_.productId; }
    std::uint16_t uvcVersion() const { return uvcVersion_; }
    std::uint8_t videoInterfaceIndex() const { return videoInterfaceIndex_; }
    const std::map<std::string, int> &unitIds() const { return unitIds_; }
    bool isInterfaceOpen() const { return interfaceOpen_; }
    void setIsInterfaceOpen(bool open);
    std::string description() const;

private:
    bool requestForControl(std::uint8_t requestType, std::uint8_t request, std::uint8_t *data, std::uint16_t length,
                           int controlIndex);

    UvcUsbDevice device_;
    std::unique_ptr<platform::UvcRequestTransport> transport_;
    std::uint8_t videoInterfaceIndex_ = 0;
    bool interfaceOpen_ = false;
    std::uint16_t uvcVersion_ = 0;
    std::map<std::string, int> unitIds_;
    std::optional<std::vector<std::uint8_t>> terminalControlsAvailable_;
    std::optional<std::vector<std::uint8_t>> processingUnitControlsAvailable_;
    // Controls made so far; null marks a name whose control cannot exist.
    std::map<std::string, std::unique_ptr<UVCControl>, std::less<>> controls_;
};

} // namespace pravelo::devices
