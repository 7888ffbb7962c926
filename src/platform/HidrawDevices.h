#pragma once
// The HID devices attached to this computer as Linux shows them: one /dev/hidrawN node per HID
// interface. For each node the walk goes from sysfs's class/hidraw/hidrawN to its HID device
// (whose "uevent" carries HID_ID=<bus>:<vendor>:<product>) and on up to the USB device that owns
// it ("idVendor", "idProduct", "bcdDevice", "product", "serial", "busnum", "devpath").
//
// The sysfs and /dev roots are parameters so that tests can walk a folder tree built like sysfs.
// Reading needs no privileges; opening a node read-write needs the udev rule of scripts/setup.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pravelo::platform {

struct HidrawNode {
    std::string node;          // "/dev/hidrawN" (under the given /dev root)
    std::string sysPath;       // the node's sysfs path (class/hidraw/hidrawN, links resolved)
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;   // 0 when the HID device is not on USB
    std::uint32_t locationId = 0;  // platform/UsbLocation.h; 0 when not on USB
    std::string product;           // the USB "product" string
    std::string serial;            // the USB "serial" string
    int maxInputReportSize = 0;    // bytes, report id included; 0 when the descriptor is unreadable
};

// A USB device as sysfs shows it (a folder with "idVendor", e.g. bus/usb/devices/1-2.3).
struct UsbDeviceInfo {
    std::string sysPath;   // links resolved
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;
    std::uint32_t locationId = 0;
    std::string product;
    std::string serial;
};

// Nothing when the folder is no USB device.
std::optional<UsbDeviceInfo> readUsbDevice(const std::string &sysPath);
// Every USB device under bus/usb/devices (interfaces left out), in name order.
std::vector<UsbDeviceInfo> findUsbDevices(const std::string &sysfsRoot = "/sys");

// Every hidraw node whose HID device names its ids, ordered by node number.
std::vector<HidrawNode> findHidrawNodes(const std::string &sysfsRoot = "/sys", const std::string &devRoot = "/dev");

// The largest Input report a HID report descriptor declares, in bytes, with its report id byte
// when the descriptor uses report ids. Malformed or truncated items end the walk; 0 when there is
// no Input item.
int maxInputReportSize(const unsigned char *descriptor, std::size_t size);

} // namespace pravelo::platform
