#include "platform/HidrawDevices.h"
#include "platform/UsbLocation.h"

#include "support/SysfsTree.h"

#include <gtest/gtest.h>

#include <string>

using namespace pravelo::platform;
using pravelo::test::SysfsTree;

namespace {

// A vendor-defined collection: report id 7, 31 bytes in each direction.
const std::string kTk5Descriptor{"\x06\x00\xff\x09\x01\xa1\x01\x85\x07\x75\x08\x95\x1f\x15\x00\x26\xff\x00"
                                 "\x09\x01\x81\x02\x09\x01\x91\x02\xc0",
                                 27};

TEST(UsbLocationTest, PortsBecomeNibblesBelowTheBus)
{
    const struct {
        const char *name;
        std::uint32_t expected;
    } cases[] = {
        {"1-2.3", 0x01230000u},
        {"1-2", 0x01200000u},
        {"3-1.2.3.4.5.6", 0x03123456u},
        {"2-15", 0x02F00000u},
        {"255-1", 0xFF100000u},
        {"1-16", kUnknownUsbLocation},           // a port that does not fit a nibble
        {"1-1.2.3.4.5.6.7", kUnknownUsbLocation}, // seven levels
        {"256-1", kUnknownUsbLocation},
        {"1-2.", kUnknownUsbLocation},
        {"1-", kUnknownUsbLocation},
        {"usb1", kUnknownUsbLocation},
        {"1-2:1.0", kUnknownUsbLocation},         // an interface, not a device
    };
    for (const auto &c : cases)
        EXPECT_EQ(usbLocationIdFromName(c.name), c.expected) << c.name;
    EXPECT_EQ(usbLocationId(1, "2.3"), 0x01230000u);
}

TEST(HidrawDevicesTest, LargestInputReportComesFromTheDescriptor)
{
    const auto size = [](const std::string &d) {
        return maxInputReportSize(reinterpret_cast<const unsigned char *>(d.data()), d.size());
    };
    EXPECT_EQ(size(kTk5Descriptor), 32); // 31 bytes and the id
    // Two inputs in one report without ids: 8 bits x 4 + 16 bits x 2 = 8 bytes.
    EXPECT_EQ(size(std::string("\x75\x08\x95\x04\x81\x02\x75\x10\x95\x02\x81\x02", 12)), 8);
    // Push/pop restores the globals; the popped-to size applies to the second input.
    EXPECT_EQ(size(std::string("\x75\x08\x95\x02\xa4\x95\x10\x81\x02\xb4\x81\x02", 12)), 18);
    EXPECT_EQ(size(std::string("\x75\x08\x95\x04\x91\x02", 6)), 0); // output only
    EXPECT_EQ(size(std::string("\x75\x08\x95", 3)), 0);              // cut inside an item
    EXPECT_EQ(size(std::string("\xfe\x40\x00", 3)), 0);              // long item running past the end
    EXPECT_EQ(size(std::string()), 0);
}

TEST(HidrawDevicesTest, NodesCarryTheirUsbDevicesIdentity)
{
    SysfsTree tree;
    const auto camera = tree.usbInterface("1-2.3", "1-2.3:1.3", "328f", "0056");
    tree.usbAttributes("1-2.3", "0102", "Tk5 Camera", "SN0001", "1", "2.3");
    tree.hidraw(2, camera, "328F", "0056", kTk5Descriptor);
    // A keyboard with a missing descriptor and no USB strings.
    const auto keyboard = tree.usbInterface("3-1", "3-1:1.0", "046d", "c31c");
    tree.hidraw(0, keyboard, "046D", "C31C");
    // A node whose HID device names no ids is left out.
    const auto broken = tree.usbInterface("1-4", "1-4:1.0", "1234", "5678");
    const auto hid = tree.hidraw(5, broken, "1234", "5678");
    std::ofstream(hid / "uevent") << "DRIVER=hid-generic\n";

    const std::vector<HidrawNode> nodes = findHidrawNodes(tree.root(), "/devroot");
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].node, "/devroot/hidraw0");
    EXPECT_EQ(nodes[0].vendorId, 0x046d);
    EXPECT_EQ(nodes[0].maxInputReportSize, 0);
    EXPECT_EQ(nodes[0].product, "");
    EXPECT_EQ(nodes[0].locationId, 0x03100000u); // from the device's name when busnum is missing

    const HidrawNode &tk5 = nodes[1];
    EXPECT_EQ(tk5.node, "/devroot/hidraw2");
    EXPECT_EQ(tk5.vendorId, 0x328f);
    EXPECT_EQ(tk5.productId, 0x0056);
    EXPECT_EQ(tk5.bcdDevice, 0x0102);
    EXPECT_EQ(tk5.product, "Tk5 Camera");
    EXPECT_EQ(tk5.serial, "SN0001");
    EXPECT_EQ(tk5.locationId, 0x01230000u);
    EXPECT_EQ(tk5.maxInputReportSize, 32);
    EXPECT_NE(tk5.sysPath.find("hidraw/hidraw2"), std::string::npos);

    const auto usb = findUsbDevices(tree.root());
    ASSERT_EQ(usb.size(), 1u); // only the device with its bus entry
    EXPECT_EQ(usb[0].productId, 0x0056);
    EXPECT_TRUE(findHidrawNodes(tree.root() + "/missing").empty());
}

} // namespace
