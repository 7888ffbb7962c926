#pragma once
// What a camera's USB descriptors say about its video control interface, read from the bytes
// of the sysfs "descriptors" file:
//   the device descriptor (bLength bytes), then each configuration: a configuration descriptor
//   (byte 1 type 2, bytes 2-3 wTotalLength, byte 5 bConfigurationValue) and the interface,
//   endpoint and class-specific descriptors under it, each starting with bLength and type.
// In the active configuration the video control interface (an interface descriptor, type 4,
// with bInterfaceClass 14 and bInterfaceSubClass 1) is followed by its class-specific
// descriptors (type 0x24). The first of them must be the VC_HEADER (subtype 1: bcdUVC at bytes
// 3-4, wTotalLength of the class-specific block at bytes 5-6), then units and terminals:
//   VC_INPUT_TERMINAL (subtype 2): camera terminal bControlSize at byte 14, bmControls from 15
//   VC_PROCESSING_UNIT (subtype 5): bUnitID at byte 3, bControlSize at byte 7, bmControls from 8
// When several qualify, the last one wins.
//
// Every walk is bounded: it stops at a bLength below 2 or a descriptor that runs past its
// block or the data; a header whose wTotalLength exceeds the data is cut to the data; control
// bitmaps are cut to their descriptor.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pravelo::devices {

// bInterfaceClass and bInterfaceSubClass of a video control interface.
inline constexpr std::uint8_t kUvcVideoClass = 0x0e;
inline constexpr std::uint8_t kUvcVideoControlSubclass = 0x01;

struct UvcVideoControlInfo {
    bool hasInterface = false;            // a video control interface descriptor was found
    std::uint8_t interfaceNumber = 0;     // its bInterfaceNumber
    std::uint16_t uvcVersion = 0;         // bcdUVC; 0 without a VC_HEADER
    std::optional<std::uint8_t> processingUnitId;
    std::optional<std::vector<std::uint8_t>> terminalControls;       // camera terminal bmControls
    std::optional<std::vector<std::uint8_t>> processingUnitControls; // processing unit bmControls
};

// The video control interface of one configuration's descriptors (starting with the
// configuration descriptor). `interfaceNumber` picks the interface; -1 takes the first.
UvcVideoControlInfo parseVideoControlConfiguration(std::span<const std::uint8_t> configuration,
                                                   int interfaceNumber = -1);

// The same from the whole "descriptors" file, in the configuration whose bConfigurationValue
// is `activeConfiguration` (the first configuration when it is 0 or not found).
UvcVideoControlInfo parseUsbDescriptorsFile(std::span<const std::uint8_t> file, int activeConfiguration,
                                            int interfaceNumber = -1);

} // namespace pravelo::devices
